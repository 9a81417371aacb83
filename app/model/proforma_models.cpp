/*
 * Converts stored proforma entries to records and back, and holds the small rules for their
 * numbers, dates, search and file names. readProformaList parses a whole node body and hands each
 * entry to ProformaModel::fromJson. Plain fields go through lenient readers that fall back to
 * empty text or 0, while a malformed product list throws, which drops that entry alone and raises
 * the skipped count. The remaining functions share no state and work only from their arguments.
 */
#include "model/proforma_models.h"

#include "core/util/dates.h"
#include "core/util/format.h"
#include "core/util/numbers.h"
#include "model/record_reading.h"

#include <algorithm>
#include <cmath>

namespace tindrel {

namespace {

// The value turned into text; empty when missing or null.
QString textOf(const Json& o, const char* key) {
    const Json* v = findMember(o, key);
    if (!v || v->is_null())
        return {};
    return textualForm(*v);
}

// Goes through the text form, so an amount stored as a number and one stored as text take the same
// path. Text that is no number, or that reads as infinite or NaN, gives 0 and so cannot spoil a
// later sum.
double amountOf(const Json& o, const char* key) {
    const Json* v = findMember(o, key);
    if (!v || v->is_null())
        return 0;
    const std::optional<double> n = readDecimal(textualForm(*v));
    return n && std::isfinite(*n) ? *n : 0;
}

qint64 integerOf(const Json& o, const char* key) {
    const Json* v = findMember(o, key);
    if (!v || v->is_null())
        return 0;
    const QString text = textualForm(*v);
    bool ok = false;
    // A whole decimal number is required: "12" gives 12, while "12.5" or a value beyond 64 bits
    // fails the conversion and gives 0.
    const qint64 n = text.toLongLong(&ok, 10);
    return ok ? n : 0;
}

} // namespace

ProformaModel ProformaModel::fromJson(const QString& key, const Json& json) {
    const Json& o = fields::object(json);
    ProformaModel p;
    p.key = key;
    p.proformaNumber = textOf(o, "proformaNumber");
    p.customerName = textOf(o, "customerName");
    p.customerPhone = textOf(o, "customerPhone");
    p.customerType = textOf(o, "customerType");
    p.purchaseDate = textOf(o, "purchaseDate");
    p.totalAmount = amountOf(o, "totalAmount");
    p.discountAmount = amountOf(o, "discountAmount");
    p.serviceCharge = amountOf(o, "serviceCharge");
    p.vat = amountOf(o, "vat");
    // Not read with textOf, because that would replace the model's default draft status with an
    // empty text when the entry has none.
    if (const Json* s = findMember(o, "status"); s && !s->is_null())
        p.status = textualForm(*s);
    p.proformaCounter = integerOf(o, "proformaCounter");
    p.time = integerOf(o, "time");
    if (const Json* lines = findMember(o, "productList"); lines && !lines->is_null()) {
        if (!lines->is_array())
            throw RecordReadError("productList");
        for (const Json& item : *lines) {
            // Each cart line is stored as a string that itself holds JSON, matching what toJson
            // writes. One entry of another kind rejects the whole record, so a proforma is not
            // listed with a line silently missing.
            if (!item.is_string())
                throw RecordReadError("productList");
            const std::string& text = item.get_ref<const std::string&>();
            // The view borrows the string's bytes without copying them; they stay valid during the
            // call because the parsed JSON owns them.
            p.productList.append(AddToCartModel::fromUtf8(QByteArrayView(text.data(), qsizetype(text.size()))));
        }
    }
    return p;
}

Json ProformaModel::toJson() const {
    Json j = Json::object();
    j["proformaNumber"] = jsonString(proformaNumber);
    j["customerName"] = jsonString(customerName);
    j["customerPhone"] = jsonString(customerPhone);
    j["customerType"] = jsonString(customerType);
    j["purchaseDate"] = jsonString(purchaseDate);
    j["totalAmount"] = totalAmount;
    j["discountAmount"] = discountAmount;
    j["serviceCharge"] = serviceCharge;
    j["vat"] = vat;
    j["status"] = jsonString(status);
    j["proformaCounter"] = std::int64_t(proformaCounter);
    // The record's own time field is ignored here, so saving an old proforma again moves it to the
    // top of the list at the next read. The entry's key is not written either.
    j["time"] = write::timeStamp();
    Json lines = Json::array();
    for (const AddToCartModel& line : productList)
        lines.push_back(jsonString(line.toJson()));
    j["productList"] = lines;
    return j;
}

ProformaList readProformaList(QByteArrayView body) {
    ProformaList out;
    const QByteArray trimmed = body.toByteArray().trimmed();
    // A shop without proformas is a valid empty list. Without this test the body would fail the
    // object check below and be reported as unreadable.
    if (trimmed.isEmpty() || trimmed == "null") {
        out.ok = true;
        return out;
    }
    const std::optional<Json> node = parseJson(QByteArrayView(trimmed));
    if (!node || !node->is_object())
        return out;
    for (auto it = node->begin(); it != node->end(); ++it) {
        // The try sits inside the loop so that a failure costs one entry. Both exception types are
        // needed: the model's own read error and those the JSON library throws on a wrong type.
        try {
            out.records.append(ProformaModel::fromJson(fromStdString(it.key()), it.value()));
        } catch (const RecordReadError&) {
            ++out.skipped;
        } catch (const nlohmann::json::exception&) {
            ++out.skipped;
        }
    }
    // Entries with equal times, such as several without one, keep the order in which the object
    // gave them.
    std::stable_sort(out.records.begin(), out.records.end(),
                     [](const ProformaModel& a, const ProformaModel& b) { return a.time > b.time; });
    out.ok = true;
    return out;
}

QString unreadableProformasText(int skipped) {
    if (skipped <= 0)
        return QString();
    if (skipped == 1)
        return QStringLiteral("1 proforma illisible");
    return QStringLiteral("%1 proformas illisibles").arg(skipped);
}

std::optional<qint64> proformaCounterFor(QByteArrayView counterBody, bool stored) {
    const QByteArray trimmed = counterBody.toByteArray().trimmed();
    if (trimmed.isEmpty() || trimmed == "null")
        return 1;
    const std::optional<Json> value = parseJson(QByteArrayView(trimmed));
    if (!value || !isInteger(*value))
        return std::nullopt;
    const qint64 n = value->get<qint64>();
    if (stored)
        return n;
    // Adding 1 to the largest 64-bit value would overflow, which is undefined for signed integers,
    // so no number is given.
    if (n == std::numeric_limits<qint64>::max())
        return std::nullopt;
    return n + 1;
}

QString proformaNumberText(qint64 counter) {
    // The width is a minimum: 7 becomes 007, while 1234 is longer than three digits and stays
    // whole.
    return QStringLiteral("PRO-") + QString::number(counter).rightJustified(3, QLatin1Char('0'));
}

QString proformaAmountText(double amount) {
    return moneyText(std::isfinite(amount) ? amount : 0.0);
}

QString proformaDateText(const QString& purchaseDate) {
    const std::optional<QDateTime> moment = parseDateTime(purchaseDate);
    if (!moment)
        return purchaseDate;
    return moment->toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
}

// Returns positions instead of copies, so they hold only as long as the list they were computed
// from keeps its order.
QList<int> filterProformas(const QList<ProformaModel>& records, const QString& search) {
    QList<int> shown;
    const QString s = search.toLower();
    for (int i = 0; i < records.size(); ++i) {
        if (s.isEmpty() || records[i].proformaNumber.toLower().contains(s) ||
            records[i].customerName.toLower().contains(s))
            shown.append(i);
    }
    return shown;
}

QString proformaFileName(const QString& number) {
    QString safe = number;
    for (QChar& c : safe) {
        const char16_t u = c.unicode();
        const bool kept =
            (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
        if (!kept)
            c = QLatin1Char('_');
    }
    return QStringLiteral("Proforma_") + safe + QStringLiteral(".pdf");
}

QString proformaCustomerText(const std::optional<QString>& text) {
    // The stored word "null" counts as absent, but the match is exact: a text of spaces is
    // returned as it is.
    if (!text || text->isEmpty() || *text == QLatin1String("null"))
        return QStringLiteral("Indéfini");
    return *text;
}

QString proformaCustomerType(const std::optional<QString>& type) {
    if (!type || type->isEmpty() || *type == QLatin1String("null"))
        return QStringLiteral("Détaillant");
    return *type;
}

} // namespace tindrel
