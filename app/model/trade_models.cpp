/*
 * Turns sales, product purchases and article purchases into models and back into JSON. The
 * fromJson functions of the three records wrap the parsed object in JsonMembers and hand it to
 * read, so there is one path from stored fields to model. The line list is not parsed there:
 * readLazyLines copies its text into a LazyLines along with the reader to run on it later, packing
 * the texts of sale lines on the way. When a record is written, lines that could not be read go
 * back as stored, and the others are built anew from their models.
 */
#include "model/trade_models.h"

#include "model/record_reading.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace tindrel {

namespace {

// The stored array of line objects of a purchase.
template <typename Line> QList<Line> readLineObjects(QByteArrayView text) {
    // Runs as the reader that read hands to LazyLines, so a fault inside a purchase's lines shows
    // when the lines are used, not when the record is read.
    const auto value = parseJson(text);
    if (!value || !value->is_array())
        throw RecordReadError("productList");
    QList<Line> lines;
    lines.reserve(qsizetype(value->size()));
    for (const Json& item : *value) {
        // One item of another kind refuses the whole list; skipping it would return a purchase
        // with fewer lines than were stored.
        if (!item.is_object())
            throw RecordReadError("productList");
        lines.append(Line::fromJson(item));
    }
    return lines;
}

// A sale stores each line as a JSON text inside its array, so every quote of
// a line is escaped once more. Such an array is kept in the packed form
// (kPackedTexts): a tenth of the bytes less, the same value.

void appendUtf8(std::string& out, std::uint32_t code) {
    // Writes one code point as one to four UTF-8 bytes: the first byte tells the length, each
    // later one carries six bits. 0xE9 becomes 0xC3 0xA9, since 0xE9 >> 6 is 3 and 0xE9 & 0x3F is
    // 0x29. Halves of surrogate pairs do not get here: unescapeString joins or refuses them first.
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        // 0x20AC, for example, gives 0xE2 0x82 0xAC.
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// Reads four hex digits of either case into `code` and leaves `p` past them, so "00e9" gives 0xE9.
// On a wrong digit it returns false with `p` and `code` part of the way, so the caller has to give
// up and not go on from there.
bool hex4(const char*& p, const char* end, std::uint32_t& code) {
    if (end - p < 4)
        return false;
    code = 0;
    for (int i = 0; i < 4; ++i, ++p) {
        const char c = *p;
        code <<= 4;
        if (c >= '0' && c <= '9')
            code |= std::uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            code |= std::uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            code |= std::uint32_t(c - 'A' + 10);
        else
            return false;
    }
    return true;
}

// The string whose opening quote `p` is past, unescaped onto `out`; the
// position after its closing quote, or nullptr for anything the JSON reader
// would refuse (the array is then kept as stored, and read as before).
const char* unescapeString(const char* p, const char* end, std::string& out) {
    while (p < end) {
        // Plain bytes are copied in one run up to the next quote, backslash or control character.
        // The cast to std::uint8_t matters where char is signed: the bytes of a UTF-8 character
        // from 0x80 up would count as negative and be taken for control characters.
        const char* run = p;
        while (p < end && *p != '"' && *p != '\\' && std::uint8_t(*p) >= 0x20)
            ++p;
        out.append(run, size_t(p - run));
        if (p == end)
            return nullptr;
        const char c = *p++;
        if (c == '"')
            return p;
        if (c != '\\')
            return nullptr; // a control character
        // A backslash as the last byte has no escape letter to read after it.
        if (p == end)
            return nullptr;
        switch (*p++) {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case '/':
            out += '/';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            std::uint32_t code = 0;
            // A low surrogate is valid only as the second half of a pair, so one that comes first
            // is refused along with bad digits.
            if (!hex4(p, end, code) || (code >= 0xDC00 && code <= 0xDFFF))
                return nullptr;
            if (code >= 0xD800 && code <= 0xDBFF) {
                std::uint32_t low = 0;
                if (end - p < 2 || p[0] != '\\' || p[1] != 'u')
                    return nullptr;
                p += 2;
                if (!hex4(p, end, low) || low < 0xDC00 || low > 0xDFFF)
                    return nullptr;
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            }
            appendUtf8(out, code);
            break;
        }
        default:
            return nullptr;
        }
    }
    // Reached when the text ends right after an escape, or before its first byte: there was no
    // closing quote.
    return nullptr;
}

// Adds one entry of the packed form: the size as four raw bytes in the machine's own order, then
// the text with no end mark. "ab" takes six bytes. forEachPacked reads the size back the same way,
// so the two must change together.
void appendPacked(std::string& out, std::string_view text) {
    const auto size = std::uint32_t(text.size());
    out.append(reinterpret_cast<const char*>(&size), sizeof size);
    out.append(text);
}

// The four characters JSON allows between its tokens. Any other white space there makes packTexts
// give up.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The packed form of an array of texts, or empty when the array holds
// anything else (or anything the JSON reader would refuse).
QByteArray packTexts(std::string_view array) {
    // The marker byte goes in first, so even an empty array packs to one byte. The caller can then
    // tell it from the empty result that means the array was refused.
    std::string out(1, kPackedTexts);
    const char* p = array.data();
    const char* end = p + array.size();
    const auto skipBlanks = [&] {
        while (p < end && isBlank(*p))
            ++p;
    };
    skipBlanks();
    if (p == end || *p++ != '[')
        return {};
    skipBlanks();
    // The empty array is handled apart because the loop below demands a text on each turn. That
    // demand is also what refuses a comma right before the closing bracket.
    if (p < end && *p == ']') {
        ++p;
    } else {
        for (;;) {
            if (p == end || *p++ != '"')
                return {};
            // The size is known only after unescaping, so four bytes are held free here and filled
            // in below. `at` is an offset and not a pointer because `out` may move as it grows.
            // For ["ab"], `at` is 1 and `out` ends at 7 bytes, so the size is 7 - 1 - 4 = 2.
            const size_t at = out.size();
            out.append(sizeof(std::uint32_t), '\0');
            p = unescapeString(p, end, out);
            if (!p)
                return {};
            const auto size = std::uint32_t(out.size() - at - sizeof(std::uint32_t));
            // memcpy, because `at` can be any offset and need not be aligned for a 32-bit write.
            std::memcpy(out.data() + at, &size, sizeof size);
            skipBlanks();
            if (p == end)
                return {};
            if (*p == ']') {
                ++p;
                break;
            }
            if (*p++ != ',')
                return {};
            skipBlanks();
        }
    }
    // Only blanks may follow the closing bracket; with anything else the text is not a single
    // array and is left unpacked.
    skipBlanks();
    if (p != end)
        return {};
    return QByteArray(out.data(), qsizetype(out.size()));
}

// The same packing for an array already parsed, whose texts are unescaped by then. One item that
// is not a text gives the empty result; readLazyLines then keeps the array as JSON text, and
// readList refuses it when the lines are read.
QByteArray packTexts(const Json& array) {
    std::string out(1, kPackedTexts);
    for (const Json& item : array) {
        if (!item.is_string())
            return {};
        appendPacked(out, item.get_ref<const std::string&>());
    }
    return QByteArray(out.data(), qsizetype(out.size()));
}

// Calls `visit` with each text of a packed array; false when it is not one.
template <typename Visit> bool forEachPacked(QByteArrayView packed, Visit visit) {
    // The first byte alone tells the packed form from a stored JSON array, so callers can pass
    // either and fall back to parsing on false.
    if (packed.isEmpty() || packed.front() != kPackedTexts)
        return false;
    const char* p = packed.data() + 1;
    const char* end = packed.data() + packed.size();
    while (p < end) {
        std::uint32_t size = 0;
        // False can also come here or below after some texts have been visited. Callers must
        // therefore drop what they gathered, as readList and unreadableLines do.
        if (end - p < qsizetype(sizeof size))
            return false;
        std::memcpy(&size, p, sizeof size);
        p += sizeof size;
        // The size is compared with the bytes left before the view is made, so a cut entry ends
        // the walk instead of reaching past the end.
        if (std::uint32_t(end - p) < size)
            return false;
        // The view points into `packed` and has no terminating zero; a visitor that keeps the text
        // has to copy it.
        visit(std::string_view(p, size));
        p += size;
    }
    return true;
}

} // namespace

// Lets other code walk a sale's lines without building an AddToCartModel for each. The views are
// good only as long as the bytes behind `stored`.
bool forEachStoredLine(QByteArrayView stored, const std::function<void(std::string_view line)>& visit) {
    return forEachPacked(stored, visit);
}

namespace {

// Keeps the stored lines as text; only their being a list is checked now.
template <typename Line> LazyLines<Line> readLazyLines(const Members& o, typename LazyLines<Line>::Reader reader) {
    const MemberView list = o.member("productList");
    // A sale or purchase without the list leaves the lines absent, which toJson writes as null; an
    // empty array stays an empty array.
    if (!list.present())
        return std::nullopt;
    if (list.kind != MemberView::Kind::Array)
        throw RecordReadError("productList");
    QByteArray text;
    // Only cart lines are stored as texts, so only they can be packed; purchase lines are objects
    // and skip this. The array may come parsed, packed already or as raw text, and each case has
    // its own way in. QByteArray copies the bytes, so the lines do not depend on the source
    // staying alive.
    if constexpr (std::is_same_v<Line, AddToCartModel>) {
        if (list.json)
            text = packTexts(*list.json);
        else if (!list.packedTexts.empty())
            text = QByteArray(list.packedTexts.data(), qsizetype(list.packedTexts.size()));
        else
            text = packTexts(list.text);
    }
    // Still empty means that nothing was packed: purchase lines, or an array packTexts refused.
    // The JSON text is then kept, and any fault in it comes up when `reader` runs.
    if (text.isEmpty())
        text = list.json ? dumpJson(*list.json) : QByteArray(list.text.data(), qsizetype(list.text.size()));
    return LazyLines<Line>::fromText(std::move(text), reader);
}

// Lines that could not be read are written back as they were stored.
template <typename Line> std::optional<Json> unreadableLines(const LazyLines<Line>& lines) {
    // No value tells the caller to write the lines from their models, or null when there are none.
    if (!lines.unreadable())
        return std::nullopt;
    const QByteArray stored = lines.unreadableText();
    Json texts = Json::array();
    // Packed texts become an array of strings again, since the packed form is not JSON and must
    // not get into a record. Each text is copied because its view ends with `stored`.
    if (forEachPacked(QByteArrayView(stored), [&texts](std::string_view text) { texts.push_back(std::string(text)); }))
        return texts;
    return parseJson(QByteArrayView(stored));
}

// Writes purchase lines as objects inside the array, where a sale writes texts. Unreadable lines
// are asked for first, so that they go back as stored before the code below walks the models.
template <typename Line> Json writeLineObjects(const LazyLines<Line>& lines) {
    if (auto stored = unreadableLines(lines))
        return std::move(*stored);
    if (!lines)
        return nullptr;
    Json array = Json::array();
    for (const Line& line : *lines)
        array.push_back(line.toJson());
    return array;
}

} // namespace

// ---- AddToCartModel

QStringList AddToCartModel::serialNumbers() const {
    QStringList serials;
    // The field is public and holds any JSON value, so its kind is checked here again. Absent or
    // not an array gives an empty list.
    if (serialNumber && serialNumber->is_array()) {
        for (const Json& item : *serialNumber)
            serials.append(textualForm(item));
    }
    return serials;
}

// Replaces the whole array. Passing back what serialNumbers() returned turns items that were not
// texts into texts.
void AddToCartModel::setSerialNumbers(const QStringList& serials) {
    serialNumber = write::stringArray(serials);
}

// Builds a line from its parsed object. The keys mix two spellings, such as product_id and
// productPurchasePrice; they are the stored names and have to match those in toMap, or a value is
// lost on the next write.
AddToCartModel AddToCartModel::fromMap(const Json& map) {
    const Json& o = fields::object(map);
    AddToCartModel line;
    line.uuid = fields::anyValue(o, "uuid");
    line.productId = fields::anyValue(o, "product_id");
    line.productName = fields::optionalText(o, "product_name");
    line.productBrandName = fields::anyValue(o, "product_brand_name");
    line.unitPrice = fields::anyValue(o, "unit_price");
    line.subTotal = fields::anyValue(o, "sub_total");
    line.uniqueCheck = fields::anyValue(o, "unique_check");
    line.quantity = fields::requiredInteger(o, "quantity");
    line.itemCartIndex = fields::requiredInteger(o, "item_cart_index");
    line.stock = fields::optionalInteger(o, "stock");
    line.productPurchasePrice = fields::anyValue(o, "productPurchasePrice");
    line.productContext = fields::optionalInteger(o, "productContext");
    line.productDetails = fields::anyValue(o, "product_details");
    line.serialNumber = fields::anyValue(o, "serialNumber");
    // Refusing other kinds here lets a line that was read count on an array whenever serialNumber
    // is present.
    if (line.serialNumber && !line.serialNumber->is_array())
        throw RecordReadError("serialNumber");
    return line;
}

AddToCartModel AddToCartModel::fromJson(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return fromUtf8(QByteArrayView(utf8));
}

// Both the packed and the JSON path of readList end here, once per line. The error names
// "productList" because the text is one item of that list.
AddToCartModel AddToCartModel::fromUtf8(QByteArrayView text) {
    const auto map = parseJson(text);
    if (!map || !map->is_object())
        throw RecordReadError("productList");
    return fromMap(*map);
}

// Writes the full set of keys whatever the line holds, passing optional values through orNull
// instead of leaving their keys out.
Json AddToCartModel::toMap() const {
    Json j = Json::object();
    j["uuid"] = write::orNull(uuid);
    j["product_id"] = write::orNull(productId);
    j["product_name"] = write::orNull(productName);
    j["product_brand_name"] = write::orNull(productBrandName);
    j["unit_price"] = write::orNull(unitPrice);
    j["sub_total"] = write::orNull(subTotal);
    j["unique_check"] = write::orNull(uniqueCheck);
    j["quantity"] = std::int64_t(quantity);
    j["item_cart_index"] = std::int64_t(itemCartIndex);
    j["stock"] = write::orNull(stock);
    j["productPurchasePrice"] = write::orNull(productPurchasePrice);
    j["productContext"] = write::orNull(productContext);
    j["product_details"] = write::orNull(productDetails);
    j["serialNumber"] = write::orNull(serialNumber);
    return j;
}

// The result is a text and not a Json value: SaleTransactionModel::toJson puts it into the array
// as a string, which is why stored sale lines are escaped twice.
QString AddToCartModel::toJson() const {
    return dumpJsonText(toMap());
}

// ---- SaleTransactionModel

QList<AddToCartModel> AddToCartModel::readList(QByteArrayView arrayText) {
    QList<AddToCartModel> packed;
    // The packed form is tried first. Should it fail partway, the lines gathered in `packed` are
    // left behind and the bytes are parsed as JSON into a fresh list.
    if (forEachPacked(arrayText, [&packed](std::string_view text) {
            packed.append(AddToCartModel::fromUtf8(QByteArrayView(text.data(), qsizetype(text.size()))));
        }))
        return packed;
    const auto list = parseJson(arrayText);
    if (!list || !list->is_array())
        throw RecordReadError("productList");
    QList<AddToCartModel> lines;
    lines.reserve(qsizetype(list->size()));
    for (const Json& item : *list) {
        // Sale lines are texts that hold JSON, so an object placed directly in the array is
        // refused, unlike in readLineObjects.
        if (!item.is_string())
            throw RecordReadError("productList");
        const std::string& text = item.get_ref<const std::string&>();
        lines.append(AddToCartModel::fromUtf8(QByteArrayView(text.data(), qsizetype(text.size()))));
    }
    return lines;
}

SaleTransactionModel SaleTransactionModel::fromJson(const Json& json) {
    return read(JsonMembers(fields::object(json)));
}

// Fills a sale from any Members source. keyId is not among the fields read here or written by
// toJson, so whoever needs it sets it separately.
SaleTransactionModel SaleTransactionModel::read(const Members& o) {
    SaleTransactionModel s;
    // The value read is dropped: the model has no field for it, and toJson writes a new stamp.
    fields::integerOrAbsent(o, "time");
    s.customerName = fields::textOr(o, "customerName", QString());
    s.customerPhone = fields::textual(o, "customerPhone");
    s.invoiceNumber = fields::textual(o, "invoiceNumber");
    s.customerType = fields::textual(o, "customerType");
    s.purchaseDate = fields::textual(o, "purchaseDate");
    s.paymentType = fields::textual(o, "paymentType");
    // Sales take these five amounts through lenientAmount, purchases take theirs through
    // strictAmount. Keep the helper with its field when moving lines between the two readers.
    s.lossProfit = fields::lenientAmount(o, "lossProfit");
    s.totalAmount = fields::lenientAmount(o, "totalAmount");
    s.discountAmount = fields::lenientAmount(o, "discountAmount");
    s.dueAmount = fields::lenientAmount(o, "dueAmount");
    s.returnAmount = fields::lenientAmount(o, "returnAmount");
    s.amountReceipt = fields::plainAmount(o, "amountReceipt");
    s.serviceCharge = fields::plainAmount(o, "serviceCharge");
    s.vat = fields::plainAmount(o, "vat");
    s.totalQuantity = fields::optionalInteger(o, "totalQuantity");
    s.isPaid = fields::optionalFlag(o, "isPaid");
    // pending and canceled fall back to false, while isPaid may stay absent, so its users have to
    // handle a third state.
    s.pending = fields::flagOr(o, "pending", false);
    s.isCanceled = fields::flagOr(o, "canceled", false);
    s.sellerName = fields::optionalText(o, "sellerName");

    // A productList of the wrong kind throws here and fails the whole sale; a fault within a line
    // waits until readList runs.
    s.productList = readLazyLines<AddToCartModel>(o, &AddToCartModel::readList);
    return s;
}

Json SaleTransactionModel::toJson() const {
    Json j = Json::object();
    j["customerName"] = write::orNull(customerName);
    j["customerPhone"] = write::orNull(customerPhone);
    j["customerType"] = write::orNull(customerType);
    j["invoiceNumber"] = write::orNull(invoiceNumber);
    j["purchaseDate"] = write::orNull(purchaseDate);
    j["discountAmount"] = write::orNull(discountAmount);
    j["vat"] = write::orNull(vat);
    j["serviceCharge"] = write::orNull(serviceCharge);
    j["totalAmount"] = write::orNull(totalAmount);
    j["amountReceipt"] = write::orNull(amountReceipt);
    j["dueAmount"] = write::orNull(dueAmount);
    j["returnAmount"] = write::orNull(returnAmount);
    j["lossProfit"] = write::orNull(lossProfit);
    j["totalQuantity"] = write::orNull(totalQuantity);
    j["sellerName"] = write::orNull(sellerName);
    j["isPaid"] = write::orNull(isPaid);
    j["pending"] = write::orNull(pending);
    j["canceled"] = write::orNull(isCanceled);
    j["paymentType"] = write::orNull(paymentType);
    // The order of the three cases matters: unreadable lines go back as stored, then lines that
    // can be read are rebuilt, and what remains is an absent list, written as null.
    if (auto stored = unreadableLines(productList)) {
        j["productList"] = std::move(*stored);
    } else if (productList) {
        Json lines = Json::array();
        for (const AddToCartModel& line : *productList)
            lines.push_back(toStdString(line.toJson()));
        j["productList"] = std::move(lines);
    } else {
        j["productList"] = nullptr;
    }
    // Stamped at each write, so writing an unchanged sale again can still give a different record.
    j["time"] = write::timeStamp();
    return j;
}

// ---- PurchaseTransactionModel

PurchaseTransactionModel::PurchaseTransactionModel(
    std::optional<QString> customerName, std::optional<QString> customerPhone, std::optional<QString> customerType,
    std::optional<double> discountAmount, std::optional<QString> invoiceNumber, std::optional<QString> purchaseDate)
    : customerName(std::move(customerName))
    , customerPhone(std::move(customerPhone))
    , customerType(std::move(customerType))
    , invoiceNumber(std::move(invoiceNumber))
    , purchaseDate(std::move(purchaseDate))
    , discountAmount(discountAmount) {}

PurchaseTransactionModel PurchaseTransactionModel::fromJson(const Json& json) {
    return read(JsonMembers(fields::object(json)));
}

// Follows the sale's reader, but customerName goes through requiredText, where a sale falls back
// to an empty text. As with sales, keyId is left for the caller to set.
PurchaseTransactionModel PurchaseTransactionModel::read(const Members& o) {
    PurchaseTransactionModel p;
    fields::integerOrAbsent(o, "time");
    p.customerName = fields::requiredText(o, "customerName");
    p.customerPhone = fields::textual(o, "customerPhone");
    p.invoiceNumber = fields::textual(o, "invoiceNumber");
    p.customerType = fields::textual(o, "customerType");
    p.purchaseDate = fields::textual(o, "purchaseDate");
    p.paymentType = fields::textual(o, "paymentType");
    p.totalAmount = fields::strictAmount(o, "totalAmount");
    p.discountAmount = fields::strictAmount(o, "discountAmount");
    p.dueAmount = fields::strictAmount(o, "dueAmount");
    p.returnAmount = fields::strictAmount(o, "returnAmount");
    p.amountReceipt = fields::plainAmount(o, "amountReceipt");
    p.sellerName = fields::optionalText(o, "sellerName");
    p.isPaid = fields::optionalFlag(o, "isPaid");
    p.isCanceled = fields::flagOr(o, "canceled", false);
    // The reader given here expects an array of objects. That fits what readLazyLines keeps for
    // ProductModel, which is JSON text and not the packed form.
    p.productList = readLazyLines<ProductModel>(o, &readLineObjects<ProductModel>);
    return p;
}

// Amounts and flags that are absent keep their keys. The lines go through writeLineObjects, so
// reading the result again with readLineObjects finds the objects it expects.
Json PurchaseTransactionModel::toJson() const {
    Json j = Json::object();
    j["customerName"] = write::orNull(customerName);
    j["customerPhone"] = write::orNull(customerPhone);
    j["customerType"] = write::orNull(customerType);
    j["invoiceNumber"] = write::orNull(invoiceNumber);
    j["purchaseDate"] = write::orNull(purchaseDate);
    j["discountAmount"] = write::orNull(discountAmount);
    j["totalAmount"] = write::orNull(totalAmount);
    j["amountReceipt"] = write::orNull(amountReceipt);
    j["dueAmount"] = write::orNull(dueAmount);
    j["returnAmount"] = write::orNull(returnAmount);
    j["sellerName"] = write::orNull(sellerName);
    j["isPaid"] = write::orNull(isPaid);
    j["canceled"] = write::orNull(isCanceled);
    j["paymentType"] = write::orNull(paymentType);
    j["productList"] = writeLineObjects(productList);
    j["time"] = write::timeStamp();
    return j;
}

// ---- PurchaseArticleTransactionModel

PurchaseArticleTransactionModel::PurchaseArticleTransactionModel(
    std::optional<QString> customerName, std::optional<QString> customerPhone, std::optional<QString> customerType,
    std::optional<double> discountAmount, std::optional<QString> invoiceNumber, std::optional<QString> purchaseDate)
    : customerName(std::move(customerName))
    , customerPhone(std::move(customerPhone))
    , customerType(std::move(customerType))
    , invoiceNumber(std::move(invoiceNumber))
    , purchaseDate(std::move(purchaseDate))
    , discountAmount(discountAmount) {}

PurchaseArticleTransactionModel PurchaseArticleTransactionModel::fromJson(const Json& json) {
    return read(JsonMembers(fields::object(json)));
}

// Differs from the product purchase in two fields: "canceled" is not read, as the model has no
// such flag, and sellerName goes through textual instead of optionalText.
PurchaseArticleTransactionModel PurchaseArticleTransactionModel::read(const Members& o) {
    PurchaseArticleTransactionModel p;
    fields::integerOrAbsent(o, "time");
    p.customerName = fields::requiredText(o, "customerName");
    p.customerPhone = fields::textual(o, "customerPhone");
    p.invoiceNumber = fields::textual(o, "invoiceNumber");
    p.customerType = fields::textual(o, "customerType");
    p.purchaseDate = fields::textual(o, "purchaseDate");
    p.paymentType = fields::textual(o, "paymentType");
    p.totalAmount = fields::strictAmount(o, "totalAmount");
    p.discountAmount = fields::strictAmount(o, "discountAmount");
    p.dueAmount = fields::strictAmount(o, "dueAmount");
    p.returnAmount = fields::strictAmount(o, "returnAmount");
    p.amountReceipt = fields::plainAmount(o, "amountReceipt");
    p.sellerName = fields::textual(o, "sellerName");
    p.isPaid = fields::optionalFlag(o, "isPaid");
    p.productList = readLazyLines<ArticleModel>(o, &readLineObjects<ArticleModel>);
    return p;
}

// Writes no "canceled" key, in line with read above; a flag found in a stored record would not
// survive being read and written again.
Json PurchaseArticleTransactionModel::toJson() const {
    Json j = Json::object();
    j["customerName"] = write::orNull(customerName);
    j["customerPhone"] = write::orNull(customerPhone);
    j["customerType"] = write::orNull(customerType);
    j["invoiceNumber"] = write::orNull(invoiceNumber);
    j["purchaseDate"] = write::orNull(purchaseDate);
    j["discountAmount"] = write::orNull(discountAmount);
    j["totalAmount"] = write::orNull(totalAmount);
    j["amountReceipt"] = write::orNull(amountReceipt);
    j["dueAmount"] = write::orNull(dueAmount);
    j["returnAmount"] = write::orNull(returnAmount);
    j["sellerName"] = write::orNull(sellerName);
    j["isPaid"] = write::orNull(isPaid);
    j["paymentType"] = write::orNull(paymentType);
    j["productList"] = writeLineObjects(productList);
    j["time"] = write::timeStamp();
    return j;
}

} // namespace tindrel
