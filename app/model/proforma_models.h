#pragma once

// A proforma: a numbered quotation made from a point-of-sale cart, kept in the
// shop's "Proforma" node and numbered "PRO-" + the shop's
// "proformaInvoiceCounter". Also the pure rules of its screens: numbering,
// the list's search, the money and date texts, the shared file's name.

#include "core/util/json.h"
#include "model/trade_models.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

namespace tindrel {

inline const QString kProformaDraft = QStringLiteral("draft");
inline const QString kProformaConfirmed = QStringLiteral("confirmed");
inline const QString kUnsavedProformaNumber = QStringLiteral("PRO-???");

struct ProformaModel {
    std::optional<QString> key; // the entry's key; none until stored
    QString proformaNumber;
    QString customerName;
    QString customerPhone;
    QString customerType;
    QString purchaseDate; // local date-time text of the last save
    double totalAmount = 0;
    double discountAmount = 0;
    double serviceCharge = 0;
    double vat = 0;
    QString status = kProformaDraft;
    qint64 proformaCounter = 0;
    qint64 time = 0; // ms since the epoch of the last write
    QList<AddToCartModel> productList;

    bool confirmed() const { return status == kProformaConfirmed; }

    // Throws RecordReadError when the entry is not an object or its lines do not read.
    static ProformaModel fromJson(const QString& key, const Json& json);
    // The 13 stored keys in their order; "time" is the clock's current moment.
    Json toJson() const;
};

// The "Proforma" node as the list reads it: the records newest first (by
// "time", a missing one counting as 0). A record that does not read is left
// out and counted, so one bad entry never hides the others.
struct ProformaList {
    bool ok = false; // false: the body is not an object of records (nor empty or "null")
    QList<ProformaModel> records;
    int skipped = 0;
};
ProformaList readProformaList(QByteArrayView body);
// What the list says of the records it left out: "1 proforma illisible",
// "3 proformas illisibles"; empty when none was.
QString unreadableProformasText(int skipped);

// The counter value of a save, from the counter node's body: absent ("null"
// or empty) gives 1 whatever the save; an integer gives it plus 1 for a new
// proforma, itself for a stored one. None when the body holds anything else.
std::optional<qint64> proformaCounterFor(QByteArrayView counterBody, bool stored);
// "PRO-" and the counter, at least three digits (1 -> PRO-001, 1000 -> PRO-1000).
QString proformaNumberText(qint64 counter);

// Money on the proforma screens: the application's one money text
// (1234567.4 -> "1 234 567.4"); not finite: "0".
QString proformaAmountText(double amount);
// "05/03/2025" for a stored date-time text; the text unchanged when it is no date.
QString proformaDateText(const QString& purchaseDate);
// The positions in `records` whose number or customer name holds `search`
// (case ignored); every position when the search is empty.
QList<int> filterProformas(const QList<ProformaModel>& records, const QString& search);
// The file a proforma is shared as: "Proforma_" + the number with every
// character other than A-Z, a-z, 0-9, "_" and "-" replaced by "_", + ".pdf".
QString proformaFileName(const QString& number);

// A text of a sale record: "Indéfini" when absent, empty or "null".
QString proformaCustomerText(const std::optional<QString>& text);
// The customer type stored with a proforma: "Détaillant" when absent, empty or "null".
QString proformaCustomerType(const std::optional<QString>& type);

} // namespace tindrel
