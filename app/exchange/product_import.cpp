/*
 * Imports products from a workbook into the shop's catalogue. runImport does the work: it reads
 * the sheets, sets aside those that are catalogue exports, fetches the products already known,
 * then takes the rows one by one, checking stock and prices before it updates a product or creates
 * one. A bad row costs only itself and leaves a French line in the result's errors, while a lost
 * answer or a changed session ends the whole run; what was written before then stays. The map of
 * known products is shared by all the rows and grows with each creation, so the rows must be
 * written in order and not side by side.
 */
#include "product_import.h"

#include "core/http/cloud_request.h"
#include "core/http/db_paths.h"
#include "core/session.h"
#include "core/util/dates.h"
#include "core/util/json.h"
#include "core/util/numbers.h"
#include "exchange/table_export.h"
#include "model/product_models.h"
#include "provider/providers.h"
#include "repository/catalogue_writes.h"
#include "repository/node_reader.h"

#include <QCryptographicHash>
#include <cmath>
#include <exception>

namespace tindrel {

namespace {

// Columns of the import layout.
constexpr int kNameColumn = 0;
// Columns count from 0, so 6 is G and 7 is H. Columns 1 to 4, B to E, hold the stock figures that
// readStock combines.
constexpr int kPurchaseColumn = 6; // also the wholesale price
constexpr int kSaleColumn = 7;

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QString noPermissionText() {
    return text("Vous n'avez pas cette permission.");
}
QString productListText() {
    return text("La liste des produits n'a pas pu être lue ; rien n'a été importé.");
}

// "Feuille « Stock », ligne 12 : ..." with the line number the spreadsheet shows.
QString rowText(const QString& sheet, int rowIndex, const QString& what) {
    // `rowIndex` counts from 0 with the header at 0, so index 11 is shown as "ligne 12". The three
    // values go into a single arg call, which fills all the places in one pass: a sheet name that
    // itself contains "%2" is left as it is.
    return text("Feuille « %1 », ligne %2 : %3").arg(sheet, QString::number(rowIndex + 1), what);
}

// "colonne B : « abc » n'est pas un nombre ; ligne ignorée."
QString cellText(int column, const QString& problem) {
    // Turns the index into a letter by counting from A: 1 gives B, 6 gives G. It holds for a
    // single letter only, up to index 25; the callers here pass 1 to 7.
    return text("colonne %1 : %2 ; ligne ignorée.").arg(QChar(char16_t(u'A' + column)), problem);
}

// Stocks are counted in doubles: past 2^53 a count is no longer kept exactly.
constexpr double kLargestStock = 9007199254740992.0;

// Stock cells whose text is a formula count as 0 instead of failing the row. The test is by prefix
// and ignores case for SUM, so "sum(B2:B9)" matches too. readPrice does not use it.
bool isFormulaText(const QString& t) {
    return t.startsWith(QLatin1Char('=')) || t.toUpper().startsWith(QLatin1String("SUM"));
}

// A text cell as the product forms read a typed figure: none, with the French
// reason in *problem, when it is no number (or one too large to be finite).
std::optional<double> typedFigure(const QString& shown, QString* problem, const QString& tooLarge) {
    // The accepted value is the one readTypedNumber returns. What follows only chooses which
    // message to give for a text it refused.
    const std::optional<double> read = readTypedNumber(shown);
    if (read)
        return read;
    // 1e309 is a number, only too large for a double.
    QString t = shown;
    // Spaces go and a comma becomes a point, so "1 250,5" is parsed as "1250.5".
    t.removeIf([](QChar c) { return c.isSpace(); });
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    const std::optional<double> raw = parseNumberText(t);
    // An infinite result means overflow only when the digits led to it; the word "Infinity" typed
    // in a cell is reported as no number.
    const bool overflow = raw && std::isinf(*raw) && !t.contains(QLatin1String("Infinity"));
    *problem = overflow ? tooLarge : text("« %1 » n'est pas un nombre").arg(shown.left(40));
    return std::nullopt;
}

// One stock cell as a whole count, or the French reason it is not one.
std::optional<double> stockCell(const WorkbookRow& row, int column, QString* problem) {
    // A row may end before this column, since short rows are not padded; a missing or empty cell
    // counts as 0, so the row is still imported.
    if (column >= row.size() || row.at(column).isEmpty())
        return 0.0;
    const WorkbookCell& cell = row.at(column);
    const QString tooLarge = text("nombre trop grand pour un stock");
    double value = 0;
    QString shown;
    // A number cell is taken as stored; its text serves only for the messages. Any other kind goes
    // through the parser as typed text.
    if (cell.kind == WorkbookCell::Kind::Number) {
        value = cell.number;
        shown = cell.toString();
    } else {
        shown = cell.text.trimmed();
        QString t = shown;
        t.removeIf([](QChar c) { return c.isSpace(); });
        if (t.isEmpty() || isFormulaText(t))
            return 0.0;
        const std::optional<double> read = typedFigure(shown, problem, tooLarge);
        if (!read)
            return std::nullopt;
        value = *read;
    }
    // Tested first, so that NaN and infinity never reach the sign and whole-number tests below.
    // The bound itself, 2^53, is still accepted.
    if (!std::isfinite(value) || std::fabs(value) > kLargestStock) {
        *problem = tooLarge;
        return std::nullopt;
    }
    if (value < 0) {
        *problem = text("« %1 » : un stock ne peut pas être négatif").arg(shown.left(40));
        return std::nullopt;
    }
    // 12.0 equals its truncated value and passes; 12.5 is refused and not rounded, so no stock is
    // changed silently.
    if (value != std::trunc(value)) {
        *problem = text("« %1 » : un stock est un nombre entier").arg(shown.left(40));
        return std::nullopt;
    }
    return value;
}

// A short reason for a refused write; the reply's body is never shown (it may
// echo the request).
QString statusReason(int status) {
    // The named codes come before the ranges, or 404 would fall under the general text for 400 and
    // above. Anything under 400 that still was not a success ends in the last line.
    if (status == 401 || status == 403)
        return text("accès refusé");
    if (status == 404)
        return text("introuvable");
    if (status == 413)
        return text("données trop volumineuses");
    if (status == 429)
        return text("trop de requêtes");
    if (status >= 500)
        return text("erreur du serveur");
    if (status >= 400)
        return text("requête refusée");
    return text("réponse inattendue du serveur");
}

// Gives, for example, "PATCH [Riz] → 403: accès refusé". The parts are joined with + and not with
// arg, so a percent sign in a product name stays plain text.
QString writeErrorText(const char* verb, const QString& name, int status, const QString& reason) {
    return QString::fromLatin1(verb) + text(" [") + name + text("] → ") + QString::number(status) + text(": ") + reason;
}

// The body of an update carries these four fields and nothing else, so the name, category and
// codes of the existing product are not sent. The caller passes the purchase price for the
// wholesale one as well.
Json stockAndPrices(const QString& stock, const QString& wholesale, const QString& sale, const QString& purchase) {
    Json fields = Json::object();
    fields["productStock"] = jsonString(stock);
    fields["productWholeSalePrice"] = jsonString(wholesale);
    fields["productSalePrice"] = jsonString(sale);
    fields["productPurchasePrice"] = jsonString(purchase);
    return fields;
}

// The generated code goes into both productCode and itemCode. fetchKnownProducts reads itemCode,
// which is how the next import of the same list finds this product by its code. The one purchase
// figure also fills the wholesale price.
ProductModel newProduct(const QString& name, const QString& code, const QString& stock, const QString& purchase,
                        const QString& sale) {
    ProductModel p;
    p.productName = name;
    p.productCategory = text("General");
    p.createAt = storedDateTextNow();
    p.productCode = code;
    p.productStock = stock;
    p.productSalePrice = sale;
    p.productPurchasePrice = purchase;
    p.productDiscount = text("0");
    p.productWholeSalePrice = purchase;
    p.itemCode = code;
    return p;
}

// A name as the product forms compare names for duplicates (their taken-name
// key): every white space removed, lower case.
QString nameKey(const QString& name) {
    // "Riz Long" and "rizlong" both give "rizlong". This is looser than generateItemCode, which
    // keeps a mark between words, so a name can match here when its code does not.
    QString out;
    out.reserve(name.size());
    for (const QChar c : name)
        if (!c.isSpace())
            out.append(c);
    return out.toLower();
}

// The products already in the catalogue, by item code and by name.
struct KnownProducts {
    // The values in both maps are the keys of the product records, the ones patchProduct takes.
    QHash<QString, QString> byCode;
    QHash<QString, QString> byName;
};

// Throws when the server answers with an error, and does not return an empty list: with no known
// products every row would look new and be created a second time.
QCoro::Task<KnownProducts> fetchKnownProducts() {
    const QString node = text("Products");
    const QUrl url = DbPath::shop(QStringList(node));
    const HttpResponse response = co_await CloudRequest::get(url);
    if (!response.ok())
        throw NodeReadError(NodeReadError::Kind::ErrorAnswer, node);
    KnownProducts known;
    repository::WalkCount count;
    repository::walkEntries(
        node, QByteArrayView(response.body), false,
        [&known](const std::string& key, Json&& record) {
            const QString id = fromStdString(key);
            const Json* code = findMember(record, "itemCode");
            // Inserting replaces an earlier entry, so when two records share an item code the last
            // one read is kept, unlike the names below. A record whose code is not text can still
            // be found by its name.
            if (code && code->is_string())
                known.byCode.insert(stringValue(*code), id);
            const Json* name = findMember(record, "productName");
            if (name && name->is_string()) {
                const QString k = nameKey(stringValue(*name));
                // The first product of a name wins, as the forms refuse a second one.
                if (!k.isEmpty() && !known.byName.contains(k))
                    known.byName.insert(k, id);
            }
            return true;
        },
        count);
    co_return known;
}

// The first price cell of a row that does not read, as "colonne G : ... ; ligne
// ignorée."; empty when both read.
QString priceProblem(const WorkbookRow& row) {
    // runImport relies on an empty answer here before it dereferences the two prices, so both
    // columns it uses must stay in this list.
    for (const int column : {kPurchaseColumn, kSaleColumn}) {
        const ExcelImportService::PriceReading reading = ExcelImportService::readPrice(row, column);
        if (!reading.price)
            return cellText(column, reading.problem);
    }
    return {};
}

// Counts with the same test the import loop uses to skip a row: start under the header and need a
// name. The two must stay alike, or the progress would not end on the total.
int rowsToWrite(const QList<const WorkbookSheet*>& sheets) {
    int total = 0;
    for (const WorkbookSheet* sheet : sheets)
        for (qsizetype r = 1; r < sheet->rows.size(); ++r)
            if (!ExcelImportService::cellStr(sheet->rows.at(r), kNameColumn).isEmpty())
                ++total;
    return total;
}

// A coroutine, so it takes its arguments by value: they have to live across each co_await, when
// the caller's own variables may be gone. Failures are reported in the result's errors, with the
// counts of what was done until then.
QCoro::Task<ImportResult> runImport(QString fileName, QByteArray bytes, ExcelImportService::Progress progress) {
    ImportResult result;
    if (session().isSubUser) {
        result.errors.append(noPermissionText());
        co_return result;
    }

    // `book` has to stay alive and unchanged to the end, as `sheets` below keeps pointers into it.
    // The raw bytes are not needed once it is read, and clearing them spares holding them through
    // the whole import.
    Workbook book = readWorkbook(bytes, fileName);
    bytes.clear();
    if (!book.ok()) {
        result.errors.append(book.error);
        co_return result;
    }

    // Sheets read; the catalogue export's layout is refused before anything is written.
    QList<const WorkbookSheet*> sheets;
    // A refused sheet is reported and the others go on. An empty sheet is dropped without a
    // message, and is not counted in the result.
    for (const WorkbookSheet& sheet : book.sheets) {
        if (ExcelImportService::isCatalogueExportSheet(sheet))
            result.errors.append(text("Feuille « %1 » : c'est un export du catalogue, pas une liste à importer "
                                      "(nom en colonne A, stock en B à E, prix en G et H) ; feuille ignorée.")
                                     .arg(sheet.name));
        else if (!sheet.rows.isEmpty())
            sheets.append(&sheet);
    }
    const int total = rowsToWrite(sheets);
    if (total == 0) {
        // No row will be written, so the sheets that were read are counted here; the loop that
        // normally counts them is not reached.
        result.sheets = int(sheets.size());
        // A refused sheet already says why nothing was imported.
        if (result.errors.isEmpty())
            result.errors.append(text("Aucune ligne trouvée : le classeur n'a aucun produit sous la ligne d'en-tête."));
        co_return result;
    }
    int done = 0;
    if (progress)
        progress(done, total);

    // Every write goes to the shop that started the import, or not at all.
    const QString shop = session().userKey;
    KnownProducts existing;
    try {
        existing = co_await fetchKnownProducts();
    } catch (const std::exception&) {
        // Nothing has been written at this point, which is what the message tells the user. Going
        // on without the list would create products that already exist.
        result.errors.append(productListText());
        co_return result;
    }

    bool stopped = false;
    for (const WorkbookSheet* sheet : sheets) {
        // Row 0 is the header. `stopped` ends this loop, and the test after it ends the outer one.
        for (qsizetype r = 1; r < sheet->rows.size() && !stopped; ++r) {
            const WorkbookRow& row = sheet->rows.at(r);
            const QString name = ExcelImportService::cellStr(row, kNameColumn);
            if (name.isEmpty())
                continue;
            const int rowIndex = int(r);
            // Checked again for each row because the session can change while a co_await waits.
            // The keys in `existing` belong to the first shop, so writing on after a change would
            // put its rows into another one.
            if (session().userKey != shop) {
                result.errors.append(rowText(sheet->name, rowIndex, text("la session a changé ; import interrompu.")));
                stopped = true;
                break;
            }
            const ExcelImportService::StockReading reading = ExcelImportService::readStock(row);
            const std::optional<QString>& stock = reading.stock;
            if (!stock) {
                // A column means that one cell is at fault and gets named by its letter; a
                // negative one means that the cells were fine but their combined stock was not.
                result.errors.append(rowText(sheet->name, rowIndex,
                                             reading.column >= 0 ? cellText(reading.column, reading.problem)
                                                                 : reading.problem + text(" ; ligne ignorée.")));
            } else if (const QString bad = priceProblem(row); !bad.isEmpty()) {
                result.errors.append(rowText(sheet->name, rowIndex, bad));
            } else {
                // Both optionals hold a value here, as priceProblem found nothing wrong; an empty
                // cell gives an empty text, not a missing one.
                const QString purchase = *ExcelImportService::readPrice(row, kPurchaseColumn).price;
                const QString sale = *ExcelImportService::readPrice(row, kSaleColumn).price;
                const QString code = ExcelImportService::generateItemCode(name);
                try {
                    // A product made in the form has its own code: its name finds it.
                    QString key = existing.byCode.value(code);
                    // An absent code gives an empty key, which leads to the name, and an empty key
                    // after both lookups means a new product.
                    if (key.isEmpty())
                        key = existing.byName.value(nameKey(name));
                    if (!key.isEmpty()) {
                        const Json fields = stockAndPrices(*stock, purchase, sale, purchase);
                        const WriteResult written = co_await CatalogueWrites::patchProduct(key, fields);
                        if (written.ok()) {
                            ++result.updated;
                        } else if (written.outcome == WriteResult::Outcome::NoAnswer) {
                            // With no answer it is unknown whether the write took effect, so the
                            // import stops. A refusal with a status, in the branch below, costs
                            // only this row.
                            result.errors.append(rowText(sheet->name, rowIndex,
                                                         text("le serveur n'a pas répondu ; import interrompu.")));
                            stopped = true;
                        } else {
                            result.errors.append(
                                writeErrorText("PATCH", name, written.status, statusReason(written.status)));
                        }
                    } else {
                        const ProductModel product = newProduct(name, code, *stock, purchase, sale);
                        const WriteResult written = co_await CatalogueWrites::postProduct(product);
                        if (written.ok()) {
                            // A later row with the same name, on any sheet, updates this product.
                            existing.byCode.insert(code, written.key);
                            // Both maps are filled, as a lookup by code and one by name must find
                            // the new product. Without this, "Riz" on two sheets would be created
                            // twice; as it is, the second row updates the first, and its stock and
                            // prices are the ones that remain.
                            existing.byName.insert(nameKey(name), written.key);
                            ++result.created;
                        } else if (written.outcome == WriteResult::Outcome::NoAnswer) {
                            result.errors.append(rowText(sheet->name, rowIndex,
                                                         text("le serveur n'a pas répondu ; import interrompu.")));
                            stopped = true;
                        } else {
                            result.errors.append(
                                writeErrorText("POST", name, written.status, statusReason(written.status)));
                        }
                    }
                } catch (const RequestError&) {
                    // RequestError has its own handler ahead of the general one, so a failed
                    // request gets the text about the server and other exceptions the one about
                    // saving. Either way the import stops with an ordinary result, and the
                    // exception goes no further.
                    result.errors.append(
                        rowText(sheet->name, rowIndex, text("le serveur n'a pas répondu ; import interrompu.")));
                    stopped = true;
                } catch (const std::exception&) {
                    result.errors.append(
                        rowText(sheet->name, rowIndex, text("l'enregistrement a échoué ; import interrompu.")));
                    stopped = true;
                }
            }
            // Counts the rows dealt with, not the ones written: a row refused for its figures
            // moves the progress on too.
            ++done;
            if (progress)
                progress(done, total);
        }
        if (stopped)
            break;
        // Reached only when the sheet was worked through to its last row, so the sheet on which an
        // import stops is not counted.
        ++result.sheets;
    }

    // Also runs after an import that stopped midway, since the rows written before the stop have
    // already changed the catalogue.
    if (result.created > 0 || result.updated > 0)
        productProvider().invalidate();
    co_return result;
}

} // namespace

QString ImportResult::toString() const {
    return text("✅ %1 créés | 🔄 %2 mis à jour | 📄 %3 feuilles | ❌ %4 erreurs")
        .arg(created)
        .arg(updated)
        .arg(sheets)
        .arg(errors.size());
}

// Not a coroutine itself: it hands its arguments to runImport, which does not use this object, so
// the task does not depend on the service staying alive.
QCoro::Task<ImportResult> ExcelImportService::importFromExcel(QString fileName, QByteArray bytes,
                                                              Progress progress) const {
    return runImport(std::move(fileName), std::move(bytes), std::move(progress));
}

// Gives only the map by item code. It catches nothing, so a failed read reaches the caller as an
// exception, unlike in importFromExcel.
QCoro::Task<QHash<QString, QString>> ExcelImportService::fetchExistingProducts() {
    const KnownProducts known = co_await fetchKnownProducts();
    co_return known.byCode;
}

// The code depends on the name alone, so the same list imported again finds its products. Case and
// spacing do not count: "  Riz   Long " and "riz long" both become "riz_long" before hashing. The
// first 8 hex digits are kept, in capitals. A change to any step would give new codes, and
// products imported earlier would then be found by name only.
QString ExcelImportService::generateItemCode(const QString& name) {
    const QString normal = name.toLower().simplified().replace(QLatin1Char(' '), QLatin1Char('_'));
    const QByteArray digest = QCryptographicHash::hash(normal.toUtf8(), QCryptographicHash::Md5).toHex();
    return QString::fromLatin1(digest.left(8)).toUpper();
}

// A column outside the row gives an empty text, so callers can ask for any column of a short row
// without checking its length.
QString ExcelImportService::cellStr(const WorkbookRow& row, int column) {
    if (column < 0 || column >= row.size())
        return {};
    return row.at(column).toString().trimmed();
}

// Three outcomes: a price with digits, an empty price when the cell is blank, and no price at all
// with the reason in `problem`. The caller must tell the last two apart by the optional, not by
// the text. Decimals are accepted here, unlike in stock cells.
ExcelImportService::PriceReading ExcelImportService::readPrice(const WorkbookRow& row, int column) {
    PriceReading reading;
    if (column < 0 || column >= row.size() || row.at(column).isEmpty()) {
        reading.price = QString();
        return reading;
    }
    const WorkbookCell& cell = row.at(column);
    const QString tooLarge = text("nombre trop grand pour un prix");
    double value = 0;
    QString shown;
    if (cell.kind == WorkbookCell::Kind::Number) {
        value = cell.number;
        shown = cell.toString();
    } else {
        shown = cell.text.trimmed();
        if (shown.isEmpty()) {
            reading.price = QString();
            return reading;
        }
        const std::optional<double> read = typedFigure(shown, &reading.problem, tooLarge);
        if (!read)
            return reading;
        value = *read;
    }
    if (!std::isfinite(value)) {
        reading.problem = tooLarge;
        return reading;
    }
    if (value < 0) {
        reading.problem = text("« %1 » : un prix ne peut pas être négatif").arg(shown.left(40));
        return reading;
    }
    reading.price = plainNumberText(value);
    return reading;
}

// Adds columns B and C and takes away D and E: 10, 5, 3 and 2 give "10". The first cell that does
// not read ends the work, with its column noted for the message. The result is written in fixed
// notation with no decimals, so a million is "1000000" and not "1e+06".
ExcelImportService::StockReading ExcelImportService::readStock(const WorkbookRow& row) {
    StockReading reading;
    double figure = 0;
    for (int column = 1; column <= 4; ++column) {
        const std::optional<double> value = stockCell(row, column, &reading.problem);
        if (!value) {
            reading.column = column;
            return reading;
        }
        figure += column <= 2 ? *value : -*value;
    }
    // The cells were each within the limit, but their sum may not be: B and C both at 2^53 give
    // 2^54.
    if (!std::isfinite(figure) || std::fabs(figure) > kLargestStock) {
        reading.problem = text("le stock calculé est trop grand");
        return reading;
    }
    reading.problem.clear();
    // + 0.0 writes a -0 (0 - 0) as 0.
    reading.stock = QString::number(figure + 0.0, 'f', 0);
    return reading;
}

// Each export header must be found in its own place in the first row, with the same case; spaces
// around it are ignored, and so are further columns to the right. One difference is enough for the
// sheet to be treated as a list to import.
bool ExcelImportService::isCatalogueExportSheet(const WorkbookSheet& sheet) {
    if (sheet.rows.isEmpty())
        return false;
    const QStringList headers = ExcelExporter::productHeaders();
    for (int c = 0; c < headers.size(); ++c)
        if (sheet.cell(0, c).toString().trimmed() != headers.at(c))
            return false;
    return true;
}

} // namespace tindrel
