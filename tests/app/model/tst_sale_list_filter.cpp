/*
 * Checks how sales become list rows, which rows a filter passes, and what the figures and reports
 * add up to. Most tests fill the local Sale builder, pass the models to saleListRows, add the
 * search words, then ask a SaleListFilter. Adding words is a step of its own after the rows are
 * built, so that lines kept as text can stay unread until then. Several tests hold a quicker path,
 * such as the byte search, packed words or the scan of a long list, against a plain way to the
 * same answer. The reports take indexes into the list of sales, while passingRows takes indexes
 * into the rows.
 */
#include "core/util/dates.h"
#include "core/util/json.h"
#include "core/util/text_fold.h"
#include "model/sale_list_filter.h"

#include <QDateTime>
#include <QTest>
#include <ctime>

using namespace tindrel;

namespace {

// A null name leaves productName absent, while an empty one sets it to an empty text. The product
// report must fall back to the code in both cases, so the two are kept apart here.
AddToCartModel line(const QString& name, qint64 quantity, const Json& subTotal, const Json& purchase = Json(0),
                    const Json& code = Json("")) {
    AddToCartModel l;
    if (!name.isNull())
        l.productName = name;
    l.productId = code;
    l.quantity = quantity;
    l.subTotal = subTotal;
    l.productPurchasePrice = purchase;
    return l;
}

// The defaults make a paid sale inside the March scope with a result of 0, so a test sets just the
// fields it is about. The seller starts absent, which is not the same as empty, and a profit of
// nullopt stands for a sale stored without its result.
struct Sale {
    QString invoice = "1";
    QString date = "2026-03-10 10:00:00.000";
    QString customer = "Awa";
    QString phone;
    std::optional<QString> seller;
    double total = 1000;
    double due = 0;
    std::optional<double> profit = 0.0;
    double discount = 0;
    bool pending = false;
    bool canceled = false;
    QList<AddToCartModel> lines;

    // Each call builds a new model. The line list is assigned even when empty, so the model has a
    // list with no lines; tests that need absent fields start from a bare SaleTransactionModel
    // instead.
    SaleTransactionModel make() const {
        SaleTransactionModel s;
        s.invoiceNumber = invoice;
        s.purchaseDate = date;
        s.customerName = customer;
        s.customerPhone = phone;
        s.sellerName = seller;
        s.totalAmount = total;
        s.dueAmount = due;
        s.lossProfit = profit;
        s.discountAmount = discount;
        s.pending = pending;
        s.isCanceled = canceled;
        s.productList = lines;
        return s;
    }
};

// Both ends belong to the period, and the last one is the final millisecond of the month. Without
// a seller the scope takes every seller.
SaleScope wholeMarch(std::optional<QString> seller = std::nullopt) {
    return SaleScope::of(QDateTime(QDate(2026, 3, 1), QTime(0, 0)),
                         QDateTime(QDate(2026, 3, 31), QTime(23, 59, 59, 999)), seller);
}

// The rows of `sales` passing `filter`, as their invoice numbers in displayed order.
QStringList shown(const QList<SaleTransactionModel>& sales, const SaleListFilter& filter) {
    QList<SaleListRow> rows = saleListRows(sales);
    QStringList out;
    // Rows come in displayed order, not in the order of the sales. The field r.sale leads back to
    // the sale, so its words and invoice number are fetched through it and not by row position.
    for (SaleListRow& r : rows) {
        // Has to come before matches(): a search is looked up in the row's words, and these are
        // not there yet when saleListRows returns.
        addSearchWords(r, sales.at(r.sale));
        if (filter.matches(r))
            out << *sales.at(r.sale).invoiceNumber;
    }
    return out;
}

} // namespace

class TestSaleListFilter : public QObject {
    Q_OBJECT

private slots:
    // The order of precedence is canceled, pending, due, paid. The last row has both flags set and
    // 300 due, and canceled wins. A due amount counts from above 0, so 0.5 is due while -5 is
    // paid.
    void status_data() {
        QTest::addColumn<bool>("canceled");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<double>("due");
        QTest::addColumn<int>("status");
        QTest::newRow("paid") << false << false << 0.0 << int(SaleStatus::paid);
        QTest::newRow("negative due is paid") << false << false << -5.0 << int(SaleStatus::paid);
        QTest::newRow("due") << false << false << 0.5 << int(SaleStatus::due);
        QTest::newRow("pending before due") << false << true << 300.0 << int(SaleStatus::pending);
        QTest::newRow("cancelled before pending") << true << true << 300.0 << int(SaleStatus::canceled);
    }
    void status() {
        QFETCH(bool, canceled);
        QFETCH(bool, pending);
        QFETCH(double, due);
        QFETCH(int, status);
        Sale s;
        s.canceled = canceled;
        s.pending = pending;
        s.due = due;
        QCOMPARE(int(saleStatus(s.make())), status);
        SaleTransactionModel bare; // flags and amounts absent
        QCOMPARE(saleStatus(bare), SaleStatus::paid);
    }

    // Period bounds included, unreadable dates never listed, the seller filter.
    void scope_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("seller"); // "<none>": absent
        QTest::addColumn<QString>("filter"); // "<none>": every seller
        QTest::addColumn<bool>("listed");
        const QString none = "<none>";
        QTest::newRow("first moment") << "2026-03-01 00:00:00.000" << none << none << true;
        QTest::newRow("last moment") << "2026-03-31 23:59:59.999" << none << none << true;
        QTest::newRow("a millisecond before") << "2026-02-28 23:59:59.999" << none << none << false;
        QTest::newRow("after") << "2026-04-01 00:00:00.000" << none << none << false;
        // Read to the microsecond, this moment is later than the bound at .999. It must still be
        // listed, so the digits after the millisecond may not push it out of the period.
        QTest::newRow("last moment, microseconds") << "2026-03-31 23:59:59.999999" << none << none << true;
        // A lenient calendar would roll 30 February over to 2 March, inside the period, and the
        // sale would be listed. The same goes for 24:00 on 5 March in the next row, which would
        // become 6 March. Such dates must be refused, not moved.
        QTest::newRow("no such day") << "2026-02-30 10:00:00.000" << none << none << false;
        QTest::newRow("no such hour") << "2026-03-05 24:00:00.000" << none << none << false;
        QTest::newRow("letters in the digits") << "2026-03-05 1a:00:00.000" << none << none << false;
        QTest::newRow("ISO with T") << "2026-03-05T08:00:00" << none << none << true;
        QTest::newRow("date only") << "2026-03-05" << none << none << true;
        QTest::newRow("unreadable date") << "hier" << none << none << false;
        QTest::newRow("empty date") << "" << none << none << false;
        QTest::newRow("seller equal") << "2026-03-05 08:00:00.000"
                                      << "Moussa"
                                      << "Moussa" << true;
        QTest::newRow("seller differs") << "2026-03-05 08:00:00.000"
                                        << "Admin"
                                        << "Moussa" << false;
        QTest::newRow("seller case differs") << "2026-03-05 08:00:00.000"
                                             << "moussa"
                                             << "Moussa" << false;
        QTest::newRow("absent seller, filter set") << "2026-03-05 08:00:00.000" << none << "Admin" << false;
        // The empty filter is passed as a set value and matches an empty seller. Asking for every
        // seller is done with no value at all.
        QTest::newRow("empty seller, empty filter") << "2026-03-05 08:00:00.000"
                                                    << ""
                                                    << "" << true;
    }
    void scope() {
        QFETCH(QString, date);
        QFETCH(QString, seller);
        QFETCH(QString, filter);
        QFETCH(bool, listed);
        Sale s;
        s.date = date;
        if (seller != "<none>")
            s.seller = seller;
        const auto chosen = filter == "<none>" ? std::nullopt : std::optional<QString>(filter);
        const SaleListFilter f = SaleListFilter::of(wholeMarch(chosen), SaleStatus::all, "");
        QCOMPARE(shown({s.make()}, f), listed ? QStringList{"1"} : QStringList{});
        const SaleListFigures figures = saleListFigures(saleListRows({s.make()}), f.scope);
        // The first chip counts the sales in scope, while `sales` leaves out the cancelled ones.
        // This sale is not cancelled, so both give the same number.
        QCOMPARE(figures.chips[0], listed ? 1 : 0);
        QCOMPARE(figures.sales, listed ? 1 : 0);
    }

    // A sub-user is held to its own title, whatever the owner's filter says.
    void sellerOfTheScope_data() {
        QTest::addColumn<bool>("subUser");
        QTest::addColumn<QString>("chosen"); // "<none>": every seller
        QTest::addColumn<QString>("seller"); // "<none>": every seller
        QTest::newRow("owner, no filter") << false << "<none>"
                                          << "<none>";
        QTest::newRow("owner, a seller") << false << "Moussa"
                                         << "Moussa";
        QTest::newRow("sub-user, no filter") << true << "<none>"
                                             << "Awa";
        QTest::newRow("sub-user asking another seller") << true << "Moussa"
                                                        << "Awa";
    }
    void sellerOfTheScope() {
        QFETCH(bool, subUser);
        QFETCH(QString, chosen);
        QFETCH(QString, seller);
        const auto asked = chosen == "<none>" ? std::nullopt : std::optional<QString>(chosen);
        // With subUser true the second argument comes back whatever was asked: "Awa" both for no
        // filter and for "Moussa". With false the asked value passes through, absent included.
        const auto got = scopedSeller(subUser, "Awa", asked);
        QCOMPARE(got.value_or("<none>"), seller);
    }

    // The expected invoices are in displayed order. The three sales are dated 10, 11 and 12 March,
    // so newest first gives 3, 2, 1.
    void search_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("invoices");
        QTest::newRow("empty passes all") << "" << QStringList{"3", "2", "1"};
        QTest::newRow("blanks only pass all") << "   " << QStringList{"3", "2", "1"};
        QTest::newRow("customer, any case") << "AWA" << QStringList{"1"};
        QTest::newRow("accents do not count") << "zoe" << QStringList{"2"};
        // Sale 2 has a line priced 300 and all three dates hold a 3, yet only invoice 3 is
        // expected. Prices and dates are not part of the searched words.
        QTest::newRow("invoice number") << "3" << QStringList{"3"};
        QTest::newRow("phone part") << "0102" << QStringList{"2"};
        QTest::newRow("seller") << "moussa" << QStringList{"3"};
        QTest::newRow("part of a product name") << "savon" << QStringList{"3", "1"};
        QTest::newRow("a product of one sale") << "riz" << QStringList{"2"};
        // Sales 1 and 3 hold an "a" in a customer, seller or product name. Sale 2, with Zoé, Riz
        // and a phone number, has none.
        QTest::newRow("one letter") << "a" << QStringList{"3", "1"};
        QTest::newRow("one accented letter") << QString::fromUtf8("é") << QStringList{"2"};
        QTest::newRow("with a blank") << "savon noir" << QStringList{"1"};
        // The letters n, o, v and a are all in "savon noir", but not side by side. A search must
        // be found as one unbroken run, and in the next row that run may not go from the customer
        // into the invoice number.
        QTest::newRow("letters all there, not in order") << "nova" << QStringList{};
        QTest::newRow("no field spans two") << "awa1" << QStringList{};
        QTest::newRow("nothing") << "xyz" << QStringList{};
    }
    void search() {
        QFETCH(QString, search);
        QFETCH(QStringList, invoices);
        Sale a;
        a.lines = {line("Savon noir", 1, Json("500"))};
        Sale b;
        b.invoice = "2";
        b.customer = QString::fromUtf8("Zoé");
        b.phone = "07 0102 55";
        b.date = "2026-03-11 10:00:00.000";
        // The nameless line stands before "Riz", so a missing name must not stop the lines after
        // it from being searched.
        b.lines = {line(QString(), 1, Json("5")), line("Riz", 2, Json("300"))};
        Sale c;
        c.invoice = "3";
        c.customer = "Koffi";
        c.seller = "Moussa";
        c.date = "2026-03-12 10:00:00.000";
        c.lines = {line("SAVON", 1, Json("100"))};
        QCOMPARE(shown({a.make(), b.make(), c.make()}, SaleListFilter::of(wholeMarch(), SaleStatus::all, search)),
                 invoices);
    }

    // The bytes of a search are found where QByteArray finds them.
    void holdsBytes_data() {
        QTest::addColumn<QByteArray>("words");
        QTest::addColumn<QByteArray>("part");
        QTest::newRow("at the start") << QByteArray("savon noir") << QByteArray("sav");
        QTest::newRow("at the very end") << QByteArray("savon noir") << QByteArray("oir");
        QTest::newRow("the whole words") << QByteArray("riz") << QByteArray("riz");
        // At place 0 the first two bytes fit and the third does not; the match starts at place 1.
        // A search that skipped the bytes already compared would miss it.
        QTest::newRow("after a false start") << QByteArray("aaab") << QByteArray("aab");
        QTest::newRow("first byte only") << QByteArray("savon") << QByteArray("sx");
        // The last two bytes, "no", begin a match that the words are too short to finish. The
        // comparison has to stop at their end.
        QTest::newRow("cut by the end") << QByteArray("savon no") << QByteArray("noir");
        QTest::newRow("longer than the words") << QByteArray("ab") << QByteArray("abc");
        QTest::newRow("no words") << QByteArray() << QByteArray("a");
        QTest::newRow("one byte") << QByteArray("koffi") << QByteArray("f");
        QTest::newRow("accented") << QString::fromUtf8("café moulu").toUtf8() << QString::fromUtf8("é m").toUtf8();
        // In UTF-8 è is c3 a8 and é is c3 a9. They share their first byte, so a match may not be
        // declared on that byte alone.
        QTest::newRow("accent differs") << QString::fromUtf8("caffè").toUtf8() << QString::fromUtf8("é").toUtf8();
        // The literals are split after \x1f because C++ takes every hex digit that follows into
        // the same escape: written together, \x1f and 1 would be read as \x1f1. The longer text
        // below needs the splits before "fac", "awa" and "cafe" for the same reason.
        QTest::newRow("across a field") << QByteArray("awa\x1f"
                                                      "1")
                                        << QByteArray("a\x1f"
                                                      "1");
        // Long words are scanned sixteen places at a time: matches on and across the edges.
        const QByteArray line("client 1234\x1f"
                              "fac-0042\x1f"
                              "awa\x1f"
                              "cafe moulu 250g\x1f"
                              "the vert");
        QTest::newRow("long, at the start") << line << QByteArray("cl");
        // A match at place 15 has its first byte at the end of the first sixteen places and the
        // rest in the next sixteen. In the following row it starts exactly on the new block.
        QTest::newRow("long, at place 15") << QByteArray("aaaaaaaaaaaaaaaxyzaaaa") << QByteArray("xyz");
        QTest::newRow("long, at place 16") << QByteArray("aaaaaaaaaaaaaaaaxyzaaa") << QByteArray("xyz");
        QTest::newRow("long, two bytes on the edge") << QByteArray("aaaaaaaaaaaaaaaxyaaaaa") << QByteArray("xy");
        QTest::newRow("long, at the very end") << line << QByteArray("vert");
        QTest::newRow("long, last two bytes") << line << QByteArray("rt");
        // "caca" fits at every second place, but the fifth byte is a "c" until the very end. Each
        // false start must be given up without losing the real match, which begins four bytes
        // before the last.
        QTest::newRow("long, false starts") << QByteArray("cacacacacacacacacacacacacacab") << QByteArray("cacab");
        QTest::newRow("long, rest differs") << QByteArray("cafe cafe cafe cafe cafe cafe") << QByteArray("cafes");
        QTest::newRow("long, absent") << line << QByteArray("zz");
        QTest::newRow("long, accented") << QString::fromUtf8("savon de marseille crème brûlée").toUtf8()
                                        << QString::fromUtf8("brûl").toUtf8();
        // The byte search knows nothing of accents: û is two bytes and does not equal u. Searches
        // without accents work because both texts are folded before they get here.
        QTest::newRow("long, accent differs")
            << QString::fromUtf8("savon de marseille crème brûlée").toUtf8() << QString::fromUtf8("brul").toUtf8();
    }
    void holdsBytes() {
        QFETCH(QByteArray, words);
        QFETCH(QByteArray, part);
        // QByteArray::contains is the reference, so the table needs no expected column. The
        // namespace has to be written out, because inside the class the plain name means this test
        // slot.
        QCOMPARE(tindrel::holdsBytes(words, part), words.contains(part));
    }

    // A row's words lie among the others' (packed side by side): what follows them is never read.
    void holdsBytesStaysInItsWords() {
        const QByteArray all("abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz");
        // Each view ends a little later in the same buffer, with more bytes behind it. "yz0" lies
        // at places 24 to 26: with end at 26 the view stops after z, and the 0 that follows in
        // memory must not complete the match. From 27 on it is found.
        for (qsizetype end = 0; end <= all.size(); ++end) {
            const QByteArrayView words(all.constData(), end);
            for (const QByteArray& part : {QByteArray("yz0"), QByteArray("9a"), QByteArray("st"), QByteArray("z0123")})
                QCOMPARE(tindrel::holdsBytes(words, part), words.contains(part));
        }
    }

    // Lines stored as text are read only when their words are asked for.
    void lineWordsFromStoredText() {
        SaleTransactionModel s = Sale().make();
        Json stored = Json::array();
        stored.push_back(line("Huile", 2, Json("100")).toJson().toStdString());
        // The list is given its text together with the function that can read it. The check after
        // saleListRows shows that building rows does not set off that reading.
        s.productList = LazyLines<AddToCartModel>::fromText(dumpJson(stored), &AddToCartModel::readList);
        QList<SaleListRow> rows = saleListRows({s});
        QVERIFY(!s.productList.isRead());
        addSearchWords(rows[0], s);
        QVERIFY(SaleListFilter::of(wholeMarch(), SaleStatus::all, "huile").matches(rows[0]));
    }

    // Names found in the stored text without reading the lines, or, when a
    // name holds an escape, by reading them: the same words either way.
    void lineWordsOfStoredLines_data() {
        QTest::addColumn<QStringList>("names"); // one line each
        QTest::addColumn<QString>("tweak");     // how the stored text differs from ours
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("readLines");
        const QString e = QString::fromUtf8("é");
        // The stored name ends in é and the search in a plain e, so a name taken straight from the
        // text must be folded like any other.
        QTest::newRow("plain names") << QStringList{"Riz parfum" + e, "Huile"} << ""
                                     << "parfume" << true << false;
        QTest::newRow("second line") << QStringList{"Riz", "Huile"} << ""
                                     << "huile" << true << false;
        QTest::newRow("blanks around the colon") << QStringList{"Savon noir"} << "blanks"
                                                 << "savon" << true << false;
        // The marker becomes a null QString, so the line has no name. Searching "null" must find
        // nothing, or the JSON word would have been taken for a name.
        QTest::newRow("null name") << QStringList{"<null>"} << ""
                                   << "null" << false << false;
        // JSON stores the quotes as \", so the bytes in the text are not those of the name. This
        // is a case where the lines have to be read, and the last column expects it.
        QTest::newRow("a quote in the name") << QStringList{"Riz \"extra\""} << ""
                                             << "riz \"extra" << true << true;
        QTest::newRow("an escaped letter") << QStringList{"Caf" + e} << "escape"
                                           << "cafe" << true << true;
        // The product details hold a text that looks like a product_name entry, its quotes escaped
        // by the JSON around it. "Poivre" must not be taken for a name, and the lines must still
        // stay unread.
        QTest::newRow("the key inside another field") << QStringList{"Sel"} << "details"
                                                      << "poivre" << false << false;
    }
    void lineWordsOfStoredLines() {
        QFETCH(QStringList, names);
        QFETCH(QString, tweak);
        QFETCH(QString, search);
        QFETCH(bool, found);
        QFETCH(bool, readLines);
        Json array = Json::array();
        for (const QString& name : names) {
            AddToCartModel l = line(name == "<null>" ? QString() : name, 1, Json("100"));
            if (tweak == "details")
                l.productDetails = Json("\"product_name\":\"Poivre\"");
            QString text = l.toJson();
            if (tweak == "blanks")
                text.replace("\"product_name\":", "\"product_name\" : ");
            if (tweak == "escape")
                text.replace(QString::fromUtf8("é"), "\\u00e9");
            array.push_back(text.toStdString());
        }
        // As the text was stored, and as a sale read from the database keeps it.
        for (const bool readFromStore : {false, true}) {
            SaleTransactionModel s = Sale().make();
            if (readFromStore) {
                // The changed texts are put into the sale's JSON directly. Setting them as models
                // and writing those out again would lose the blanks and escapes under test.
                Json stored = s.toJson();
                stored["productList"] = array;
                s = SaleTransactionModel::fromJson(stored);
            } else {
                s.productList = LazyLines<AddToCartModel>::fromText(dumpJson(array), &AddToCartModel::readList);
            }
            // Checked before the rows are built, so that the same check after the search tells
            // whether adding the words caused the reading.
            QVERIFY(!s.productList.isRead());
            QList<SaleListRow> rows = saleListRows({s});
            addSearchWords(rows[0], s);
            QCOMPARE(SaleListFilter::of(wholeMarch(), SaleStatus::all, search).matches(rows[0]), found);
            QCOMPARE(s.productList.isRead(), readLines);
        }
    }

    // The quick folding gives what foldForSearch gives, asked once or again.
    void folder_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << "Client 12 ABC";
        QTest::newRow("accents") << QString::fromUtf8("Éric Côté Pâtes");
        QTest::newRow("ligature") << QString::fromUtf8("Bœuf");
        QTest::newRow("apostrophe") << QString::fromUtf8("Huile d’arachide");
        QTest::newRow("empty") << "";
    }
    void folder() {
        QFETCH(QString, text);
        // One folder serves both calls, so the second meets whatever state the first one left in
        // it.
        SearchFolder f;
        QCOMPARE(f.fold(text), foldForSearch(text));
        QCOMPARE(f.fold(text), foldForSearch(text));
    }

    // A long list, scanned in parts, gives the rows a plain scan gives, in order.
    void passingRowsOfALongList() {
        QList<SaleTransactionModel> sales;
        for (int i = 0; i < 50000; ++i) {
            Sale s;
            s.invoice = QString::number(i);
            s.customer = i % 7 == 0 ? "Awa" : "Koffi";
            s.date = QStringLiteral("2026-03-%1 10:00:00.000").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
            s.due = i % 3 == 0 ? 10 : 0;
            sales << s.make();
        }
        QList<SaleListRow> rows = saleListRows(sales);
        QList<int> all;
        for (int i = 0; i < rows.size(); ++i)
            all << i;
        // The words of a long list, added in parts, are those added one by one.
        QList<SaleListRow> oneByOne = rows;
        addSearchWordsOf(rows, all, sales);
        // A step of 997 checks 51 of the 50000 rows, spread from start to end, instead of
        // repeating the whole work one row at a time.
        for (int i = 0; i < rows.size(); i += 997) {
            addSearchWords(oneByOne[i], sales.at(oneByOne[i].sale));
            QCOMPARE(rows[i].words, oneByOne[i].words);
            QVERIFY(rows[i].wordsRead);
        }
        // These give a customer's name, a single byte, a text that no row holds, and a null search
        // that lets every due sale through. For each, the indexes must match the plain loop in
        // content and in order.
        for (const QString& search : {QString("awa"), QString("1"), QString("zzz"), QString()}) {
            const auto filter = SaleListFilter::of(wholeMarch(), SaleStatus::due, search);
            QList<int> plain;
            for (int i : all) {
                if (filter.matches(rows.at(i)))
                    plain << i;
            }
            QCOMPARE(passingRows(rows, all, filter), plain);
        }
    }

    // Words packed side by side pass the rows the rows' own words pass, also once more rows got
    // their words after a first packing (a wider scope) and were packed in turn.
    void packedWords_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("status");
        QTest::newRow("no search") << "" << int(SaleStatus::all);
        QTest::newRow("one letter") << "k" << int(SaleStatus::all);
        QTest::newRow("one digit, dues") << "7" << int(SaleStatus::due);
        QTest::newRow("a customer") << "awa" << int(SaleStatus::all);
        QTest::newRow("accented, any case") << QString::fromUtf8("ZOÉ") << int(SaleStatus::all);
        QTest::newRow("a product") << "savon noir" << int(SaleStatus::all);
        // The blank is part of the search. It finds the customers "Koffi 12" and "Koffi 121", but
        // not sale 120, whose customer is Zoé because 120 is a multiple of 5.
        QTest::newRow("invoice and blank") << "koffi 12" << int(SaleStatus::all);
        QTest::newRow("two letters, dues") << "ri" << int(SaleStatus::due);
        QTest::newRow("nothing") << "xyz" << int(SaleStatus::all);
    }
    void packedWords() {
        QFETCH(QString, search);
        QFETCH(int, status);
        QList<SaleTransactionModel> sales;
        for (int i = 0; i < 3000; ++i) {
            Sale s;
            s.invoice = QString::number(i);
            // The test for 5 comes first, so sale 35, a multiple of both 5 and 7, belongs to Zoé.
            // The remaining customers carry their number, which gives those rows words of
            // different lengths.
            s.customer = i % 5 == 0 ? QString::fromUtf8("Zoé") : i % 7 == 0 ? "Awa" : "Koffi " + QString::number(i);
            s.date = QStringLiteral("2026-03-%1 10:00:00.000").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
            s.due = i % 3 == 0 ? 10 : 0;
            s.lines = {line(i % 2 ? "Savon noir" : "Riz", 1, Json("500"))};
            sales << s.make();
        }
        QList<SaleListRow> rows = saleListRows(sales);
        // The reference rows keep their own words. They have to be a copy, since packing empties
        // the words of the rows it is given.
        QList<SaleListRow> own = rows;
        QList<int> all;
        QList<int> firstHalf;
        for (int i = 0; i < rows.size(); ++i) {
            all << i;
            if (i < rows.size() / 2)
                firstHalf << i;
        }
        PackedWords packed;
        // The first packing takes the words of the first 1500 rows. The second round then meets
        // rows that have been given words but no longer hold them, and what was packed for them
        // must come through it unchanged.
        addSearchWordsOf(rows, firstHalf, sales);
        packed.pack(rows);
        addSearchWordsOf(rows, all, sales);
        packed.pack(rows);
        addSearchWordsOf(own, all, sales);
        QCOMPARE(packed.size(), rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            QVERIFY(rows.at(i).words.isEmpty());
            QCOMPARE(packed.of(i), QByteArrayView(own.at(i).words));
        }
        const auto filter = SaleListFilter::of(wholeMarch(), SaleStatus(status), search);
        // Same indexes and same filter, once with the words in the packed store and once with the
        // words in the rows.
        QCOMPARE(passingRows(rows, packed, all, filter), passingRows(own, all, filter));
    }

    // On the day the clock moves, each stored time reads as the lenient reader reads it.
    void momentsAcrossAClockChange_data() {
        QTest::addColumn<QString>("date");
        QTest::newRow("before the change") << "2026-03-29 01:30:00.000";
        // In Paris the clock goes from 02:00 to 03:00 that night, so 02:30 does not exist. On 25
        // October 02:30 comes twice. The table does not say which moment is right; the row must
        // agree with parseDateTime.
        QTest::newRow("the hour skipped") << "2026-03-29 02:30:00.000";
        QTest::newRow("after the change") << "2026-03-29 03:30:00.000";
        QTest::newRow("evening") << "2026-03-29 22:15:10.500";
        QTest::newRow("next day") << "2026-03-30 08:00:00.000";
        QTest::newRow("the hour twice") << "2026-10-25 02:30:00.000";
    }
    void momentsAcrossAClockChange() {
        QFETCH(QString, date);
        const QByteArray before = qgetenv("TZ");
        qputenv("TZ", "Europe/Paris");
        // Makes the C library take up the changed TZ; setting the variable alone may leave the
        // former zone in use. The rows and the expected moment are then both worked out in the
        // same zone.
        tzset();
        Sale s;
        s.date = date;
        const QList<SaleListRow> rows = saleListRows({s.make()});
        const auto expected = parseDateTime(date);
        // A date that the lenient reader refuses or finds invalid must give no row at all, rather
        // than a row with a made-up moment.
        if (expected && expected->isValid()) {
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows[0].at, expected->toMSecsSinceEpoch());
        } else {
            QCOMPARE(rows.size(), 0);
        }
        // A null value means TZ was not set, which differs from set but empty: without the
        // variable the system's zone applies. Hence the two ways of putting it back.
        if (before.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", before);
        tzset();
    }

    // Newest date text first; equal texts keep the loaded order.
    void order() {
        // Sales a and c share the same date text and stay in loaded order behind the newer b. Sale
        // d has a date that cannot be read and drops out.
        Sale a, b, c, d;
        a.invoice = "a";
        a.date = "2026-03-02 09:00:00.000";
        b.invoice = "b";
        b.date = "2026-03-20 09:00:00.000";
        c.invoice = "c";
        c.date = "2026-03-02 09:00:00.000";
        d.invoice = "d";
        d.date = "nope";
        QCOMPARE(shown({a.make(), b.make(), c.make(), d.make()}, SaleListFilter::of(wholeMarch(), SaleStatus::all, "")),
                 (QStringList{"b", "a", "c"}));
    }

    void statusChip_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("invoices");
        QTest::newRow("all") << int(SaleStatus::all) << QStringList{"5", "4", "3", "2", "1"};
        QTest::newRow("paid") << int(SaleStatus::paid) << QStringList{"1"};
        QTest::newRow("due") << int(SaleStatus::due) << QStringList{"2"};
        QTest::newRow("pending") << int(SaleStatus::pending) << QStringList{"3"};
        QTest::newRow("canceled") << int(SaleStatus::canceled) << QStringList{"5", "4"};
    }
    void statusChip() {
        QFETCH(int, status);
        QFETCH(QStringList, invoices);
        QList<SaleTransactionModel> sales;
        for (int i = 1; i <= 5; ++i) {
            Sale s;
            s.invoice = QString::number(i);
            s.date = QStringLiteral("2026-03-1%1 10:00:00.000").arg(i);
            // Sale 2 is due and sale 3 pending. Sale 4 is due and sale 5 pending as well, but both
            // are cancelled and count as that. Sale 1 is the one left as paid.
            s.due = i == 2 || i == 4 ? 100 : 0;
            s.pending = i == 3 || i == 5;
            s.canceled = i >= 4;
            sales << s.make();
        }
        QCOMPARE(shown(sales, SaleListFilter::of(wholeMarch(), SaleStatus(status), "")), invoices);
        const SaleListFigures f = saleListFigures(saleListRows(sales), wholeMarch());
        // The chips follow the order all, paid, due, pending, canceled. The last four add up to
        // the first, 1 + 1 + 1 + 2 = 5, as each sale has one status. The count below is 3 because
        // the two cancelled sales are left out.
        QCOMPARE(f.chips, (std::array<int, 5>{5, 1, 1, 1, 2}));
        QCOMPARE(f.sales, 3);
    }

    // Tiles over the scoped sales that are not cancelled.
    void tiles_data() {
        QTest::addColumn<double>("profit");
        QTest::addColumn<double>("due");
        QTest::addColumn<bool>("canceled");
        QTest::addColumn<double>("profitTile");
        QTest::addColumn<double>("lossTile");
        QTest::addColumn<double>("dueTile");
        QTest::newRow("paid profit") << 500.0 << 0.0 << false << 500.0 << 0.0 << 0.0;
        QTest::newRow("zero profit, paid") << 0.0 << 0.0 << false << 0.0 << 0.0 << 0.0;
        // A profit counts once nothing is due, so 500 with 200 due adds 0 to the profit tile. A
        // loss is counted even with a due amount, as the row "loss, due" shows, and its tile is a
        // positive number.
        QTest::newRow("profit with a due adds to neither") << 500.0 << 200.0 << false << 0.0 << 0.0 << 200.0;
        QTest::newRow("loss, paid") << -300.0 << 0.0 << false << 0.0 << 300.0 << 0.0;
        QTest::newRow("loss, due") << -300.0 << 200.0 << false << 0.0 << 300.0 << 200.0;
        QTest::newRow("cancelled adds nothing") << 500.0 << 200.0 << true << 0.0 << 0.0 << 0.0;
    }
    void tiles() {
        QFETCH(double, profit);
        QFETCH(double, due);
        QFETCH(bool, canceled);
        QFETCH(double, profitTile);
        QFETCH(double, lossTile);
        QFETCH(double, dueTile);
        Sale s;
        s.profit = profit;
        s.due = due;
        s.canceled = canceled;
        s.total = 2000;
        Sale other; // another seller's paid sale, outside a seller filter
        other.seller = "Moussa";
        other.total = 700;
        other.profit = 50;
        const SaleListFigures f = saleListFigures(saleListRows({s.make(), other.make()}), wholeMarch());
        QCOMPARE(f.sales, canceled ? 1 : 2);
        QCOMPARE(f.turnover, canceled ? 700.0 : 2700.0);
        QCOMPARE(f.due, dueTile);
        // The other sale adds its own 50 in each row, so the expected tile is the first sale's
        // part plus 50. Likewise the turnover is 2000 + 700, or 700 alone when the first sale is
        // cancelled.
        QCOMPARE(f.profit, profitTile + 50);
        QCOMPARE(f.loss, lossTile);
        QCOMPARE(f.chips[0], 2);
        QCOMPARE(f.base.size(), f.sales);
        // The first sale has no seller, so this scope keeps the other one alone, both in the
        // turnover and in the first chip.
        const SaleListFigures mine = saleListFigures(saleListRows({s.make(), other.make()}), wholeMarch("Moussa"));
        QCOMPARE(mine.turnover, 700.0);
        QCOMPARE(mine.chips[0], 1);
    }

    // A row that holds "sav" also holds "sa", so typing on can only shorten the list, while
    // erasing can bring rows back. The status must stay the same too: going from all to due gives
    // false, although every due sale is among all.
    void narrows_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("sameStatus");
        QTest::addColumn<bool>("narrows");
        QTest::newRow("typed on") << "sa"
                                  << "sav" << true << true;
        QTest::newRow("from nothing") << ""
                                      << "s" << true << true;
        QTest::newRow("erased") << "sav"
                                << "sa" << true << false;
        QTest::newRow("other status") << "sa"
                                      << "sav" << false << false;
    }
    void narrows() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, sameStatus);
        QFETCH(bool, narrows);
        const auto a = SaleListFilter::of(wholeMarch(), SaleStatus::all, before);
        const auto b = SaleListFilter::of(wholeMarch(), sameStatus ? SaleStatus::all : SaleStatus::due, after);
        QCOMPARE(b.narrows(a), narrows);
        // The scope counts as well. With a seller added the answer is false in every row, even
        // those where the search and the status would allow true.
        QVERIFY(!SaleListFilter::of(wholeMarch("X"), SaleStatus::all, after).narrows(a));
    }

    void sellers() {
        Sale a; // Moussa, paid 1000
        a.seller = "Moussa";
        Sale b; // Moussa, due
        b.seller = "Moussa";
        b.total = 3000;
        b.due = 1;
        Sale c; // no seller
        c.total = 500;
        Sale d; // "null"-less empty seller groups with the absent one
        d.seller = "";
        d.total = 0;
        Sale e; // a seller whose sales are all due
        e.seller = "Awa";
        e.total = 2000;
        e.due = 2000;
        Sale f; // Awa, a pending sale finished by an edit: 2500 now, 500 still due
        f.seller = "Awa";
        f.total = 2500;
        f.due = 500;
        const QList<SaleTransactionModel> sales{a.make(), b.make(), c.make(), d.make(), e.make(), f.make()};
        // The second argument lists which sales to count, as indexes into the first; an empty list
        // gives no group. The three groups come out with falling totals: 4500, 4000 and 500.
        const QList<SellerGroup> g = sellersReport(sales, {0, 1, 2, 3, 4, 5});
        QCOMPARE(g.size(), 3);
        QCOMPARE(g[0].seller, QString("Awa"));
        QCOMPARE(g[0].count, 2);
        QCOMPARE(g[0].total, 4500.0);
        // What was received is worked out sale by sale as the total less the due amount: 2000 -
        // 2000 = 0, then 2500 - 500 = 2000.
        QCOMPARE(g[0].paid, 2000.0); // what was received: nothing, then 2000 of 2500
        QCOMPARE(g[1].seller, QString("Moussa"));
        QCOMPARE(g[1].count, 2);
        QCOMPARE(g[1].total, 4000.0);
        QCOMPARE(g[1].paid, 3999.0); // 1000, and 2999 of 3000
        // The absent seller and the empty one share a single group, shown as a dash, with 500 + 0
        // received.
        QCOMPARE(g[2].seller, QString::fromUtf8("—"));
        QCOMPARE(g[2].count, 2);
        QCOMPARE(g[2].paid, 500.0);
        QCOMPARE(sellersPaidTotal(g), 6499.0);
        // A due above the total (an edit lowered it) receives nothing, never less.
        Sale over;
        over.total = 1000;
        over.due = 1500;
        QCOMPARE(sellersReport({over.make()}, {0}).first().paid, 0.0);
        QCOMPARE(sellerShare(g, 0), 1.0);
        // A share is the group's total over that of the first group, which therefore gets 1. When
        // that total is 0 the share is 0 as well, so nothing is divided by zero.
        QCOMPARE(sellerShare(g, 1), 4000.0 / 4500.0);
        QVERIFY(sellersReport(sales, {}).isEmpty());
        // Every total 0: each bar is empty.
        Sale z;
        z.total = 0;
        const auto zeros = sellersReport({z.make()}, {0});
        QCOMPARE(sellerShare(zeros, 0), 0.0);
    }

    // Each amount is for a quantity of 3, so subTotal acts as the price of one unit: 1500 gives
    // 4500, and "1,5" gives 4.5. A price that cannot be read gives 0, but the quantity of 3 still
    // counts.
    void products_data() {
        QTest::addColumn<QString>("subTotal");
        QTest::addColumn<double>("amount");
        QTest::newRow("plain") << "1500" << 4500.0;
        QTest::newRow("blank between thousands") << "1 500" << 4500.0;
        QTest::newRow("comma decimal") << "1,5" << 4.5;
        QTest::newRow("unreadable") << "abc" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
    }
    void products() {
        QFETCH(QString, subTotal);
        QFETCH(double, amount);
        Sale a;
        a.lines = {line("Savon", 3, Json(subTotal.toStdString()))};
        const auto g = productsReport({a.make()}, {0});
        QCOMPARE(g.size(), 1);
        QCOMPARE(g[0].quantity, 3);
        QCOMPARE(g[0].amount, amount);
    }

    void productsGroupedAndRanked() {
        Sale a;
        // "Riz" is sold in both sales and its quantities add up to 3. The line without a name goes
        // under its code, 77, and the empty name in the second sale under P-9.
        a.lines = {line("Riz", 2, Json(100)), line("Savon", 5, Json(10)),
                   line(QString(), 5, Json(1), Json(0), Json(77))};
        Sale b;
        b.lines = {line("Riz", 1, Json(100)), line("", 1, Json(1), Json(0), Json("P-9"))};
        Sale none; // no line
        const auto g = productsReport({a.make(), b.make(), none.make()}, {0, 1, 2});
        QStringList keys;
        for (const auto& p : g)
            keys << p.product + ":" + QString::number(p.quantity);

        // The largest quantity comes first. Savon and 77 tie at 5, and Savon, which was met first
        // and has the larger amount, stands before 77.
        QCOMPARE(keys, (QStringList{"Savon:5", "77:5", "Riz:3", "P-9:1"}));
        QCOMPARE(productsQuantity(g), 14);
        QCOMPARE(productsAmount(g), 300.0 + 50 + 5 + 1);
    }

    // Prices as texts (a number when it reads as one, as lines store them).
    void details_data() {
        QTest::addColumn<QString>("sale");
        QTest::addColumn<QString>("purchase");
        QTest::addColumn<qint64>("quantity");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("margin");
        QTest::addColumn<double>("profit");
        QTest::addColumn<double>("loss");
        // The margin is the sale price less the purchase price, times the quantity: (1500 - 1000)
        // * 2 = 1000. A negative margin goes to the loss as a positive number. A price that is
        // empty or cannot be read counts as 0, so "x" against 100 gives a margin of -100.
        QTest::newRow("above purchase") << "1500"
                                        << "1000" << qint64(2) << 3000.0 << 1000.0 << 1000.0 << 0.0;
        QTest::newRow("below purchase") << "1200"
                                        << "1500" << qint64(2) << 2400.0 << -600.0 << 0.0 << 600.0;
        QTest::newRow("purchase with a blank") << "1200"
                                               << "1 000" << qint64(1) << 1200.0 << 200.0 << 200.0 << 0.0;
        QTest::newRow("unreadable sale price") << "x"
                                               << "100" << qint64(1) << 0.0 << -100.0 << 0.0 << 100.0;
        QTest::newRow("empty purchase price") << "300"
                                              << "" << qint64(1) << 300.0 << 300.0 << 300.0 << 0.0;
    }
    void details() {
        QFETCH(QString, sale);
        QFETCH(QString, purchase);
        QFETCH(qint64, quantity);
        QFETCH(double, total);
        QFETCH(double, margin);
        QFETCH(double, profit);
        QFETCH(double, loss);
        Sale s;
        // The purchase price as a JSON number when it is one, as the point of sale stores it.
        bool isNumber = false;
        const double purchaseNumber = purchase.toDouble(&isNumber);
        const Json purchaseJson = isNumber ? Json(purchaseNumber) : Json(purchase.toStdString());
        // Line B is sold at its purchase price. It adds a second line with a margin of 0, so the
        // profit and loss come from line A alone.
        s.lines = {line("A", quantity, Json(sale.toStdString()), purchaseJson), line("B", 1, Json("100"), Json(100))};
        s.profit = std::nullopt; // a record stored without its result: worked out from the lines
        const SaleDetails d = saleDetails(s.make());
        QCOMPARE(d.lines.size(), 2);
        QCOMPARE(d.lines[0].total, total);
        QCOMPARE(d.lines[0].margin, margin);
        QCOMPARE(d.profit, profit);
        QCOMPARE(d.loss, loss);
        QCOMPARE(saleDetails(SaleTransactionModel()).lines.size(), 0);
    }

    // The details' "Bénéfice" and "Perte" are the sale's stored result, the
    // figure the tiles add up; without one, the lines' margins less the discount.
    void detailsResult_data() {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<double>("lossProfit");
        QTest::addColumn<double>("discount");
        QTest::addColumn<double>("profit");
        QTest::addColumn<double>("loss");
        // Lines: 2 x 1500 bought 1000 (margin 1000) and 1 x 100 bought 100 (margin 0).
        QTest::newRow("stored profit, discount in it") << true << 900.0 << 100.0 << 900.0 << 0.0;
        // The margins of 1000 less the discount of 1250 also give -250. The row after tells the
        // two sources apart: 1600 is stored while the lines give 1000, and the stored figure must
        // win.
        QTest::newRow("stored loss") << true << -250.0 << 1250.0 << 0.0 << 250.0;
        QTest::newRow("stored result after an edit") << true << 1600.0 << 0.0 << 1600.0 << 0.0;
        QTest::newRow("none stored, discount taken off") << false << 0.0 << 100.0 << 900.0 << 0.0;
        // 1000 of margins less 1300 of discount is -300, so the result moves from the profit to a
        // loss of 300.
        QTest::newRow("none stored, discount above margins") << false << 0.0 << 1300.0 << 0.0 << 300.0;
    }
    void detailsResult() {
        QFETCH(bool, stored);
        QFETCH(double, lossProfit);
        QFETCH(double, discount);
        QFETCH(double, profit);
        QFETCH(double, loss);
        Sale s;
        s.lines = {line("A", 2, Json("1500"), Json(1000)), line("B", 1, Json("100"), Json(100))};
        s.discount = discount;
        s.profit = stored ? std::optional<double>(lossProfit) : std::nullopt;
        const SaleDetails d = saleDetails(s.make());
        QCOMPARE(d.profit, profit);
        QCOMPARE(d.loss, loss);
        QCOMPARE(d.lines.size(), 2);
        // The margin of a line stays 1000 in every row. Neither the discount nor the stored result
        // is spread over the lines.
        QCOMPARE(d.lines[0].margin, 1000.0);
    }

    void sellerFilterOptions_data() {
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("no roles") << QStringList{} << true << QStringList{"Tous les vendeurs", "Mes ventes (Admin)"};
        QTest::newRow("roles in order") << QStringList{"Moussa", "Awa"} << true
                                        << QStringList{"Tous les vendeurs", "Mes ventes (Admin)", "Moussa", "Awa"};
        QTest::newRow("a title twice") << QStringList{"Awa", "Awa"} << true
                                       << QStringList{"Tous les vendeurs", "Mes ventes (Admin)", "Awa"};
        // A role titled "Admin" does not add a third entry with the same value. The second option
        // stays in its place and takes the plain title as its label.
        QTest::newRow("a role titled Admin")
            << QStringList{"Admin", "Awa"} << true << QStringList{"Tous les vendeurs", "Admin", "Awa"};
        // Roles that are not loaded yet are left out even when the list already holds some, so the
        // two fixed options stand alone.
        QTest::newRow("roles not loaded")
            << QStringList{"Awa"} << false << QStringList{"Tous les vendeurs", "Mes ventes (Admin)"};
    }
    void sellerFilterOptions() {
        QFETCH(QStringList, titles);
        QFETCH(bool, loaded);
        QFETCH(QStringList, labels);
        QList<UserRoleModel> roles;
        for (const QString& t : titles) {
            UserRoleModel r;
            r.userTitle = t;
            roles << r;
        }
        const auto options = sellerOptions(roles, loaded);
        QStringList got;
        for (const auto& o : options)
            got << o.label;
        QCOMPARE(got, labels);
        // The first option has no value, which the scope takes as every seller. The second has the
        // value "Admin" whatever its label says.
        QVERIFY(!options[0].value);
        QCOMPARE(*options[1].value, QString("Admin"));
    }
};

// No application object is created, so a test added here cannot count on an event loop. The moc
// file is included because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_APPLESS_MAIN(TestSaleListFilter)
#include "tst_sale_list_filter.moc"
