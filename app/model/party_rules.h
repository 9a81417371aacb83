#pragma once

// The pure rules of the party forms and of the due collection: how a stored
// due reads, how a typed opening balance is stored, the field checks, and the
// figures of one collection.

#include "core/util/field_check.h"
#include "core/util/json.h"
#include "model/party_models.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace tindrel {

// A stored due or balance (text as the forms write it, or a number): signed
// and lenient ("-500", "1500.5", " 1500 " keep their value). None when the
// value is absent or holds no finite number, so no change is ever computed
// from it.
std::optional<double> readStoredAmount(const Json& value);
std::optional<double> readStoredAmount(QStringView text);

// A typed opening balance made ready to store: blanks around and between
// groups dropped, a comma read as the decimal point, then only digits, at most
// one decimal point and an optional leading minus are accepted ("1e3" is not).
// Empty (or "null") stores "0". The stored text is the plain number ("1500",
// "1500.5", "-200").
struct OpeningBalanceText {
    std::optional<QString> stored;
    QString error; // the French refusal when `stored` is none
};
OpeningBalanceText normaliseOpeningBalance(QStringView typed);
inline const QString kInvalidBalanceText = QStringLiteral("Veuillez entrer un solde valide.");

// A form field counts as empty when its text is empty or exactly "null".
bool isEmptyField(QStringView text);
// Whether the whole text (blanks around allowed) reads as a decimal number.
bool readsAsNumber(QStringView text);

// A phone made comparable with the known phones of the point of sale and the
// purchase screen: the blank runs that end at a word boundary and single
// blanks that start at one removed, then lower case.
QString phoneCompareKey(QStringView phone);
// The phones of `parties` as a form compares them, in list order (suppliers included).
QStringList knownPhoneKeys(const QList<CustomerModel>& parties);

// The one form a phone is compared and stored in: every blank removed (spaces,
// no-break and narrow no-break spaces, tabs), so "77 555 12 34" and
// "775551234" are the same phone.
QString phoneStoredForm(QStringView phone);

// The one form an e-mail address is stored in: blanks around removed, lower case.
QString emailStoredForm(QStringView email);

// "Acheteur" (customer) or "Fournisseur" (supplier).
inline const QString kCustomerWord = QStringLiteral("Acheteur");
inline const QString kSupplierWord = QStringLiteral("Fournisseur");

// The type options of a form, the first being the default of the add form.
QStringList partyTypes(QStringView kindWord);

// Add form checks.
ValidationResult checkNewPartyName(QStringView name, QStringView kindWord);
ValidationResult checkNewPartyPhone(QStringView phone, const QStringList& knownPhones);
// Edit form check: the party's own phone passes; another party's is refused.
ValidationResult checkEditedPartyPhone(QStringView phone, QStringView formerPhone, const QList<CustomerModel>& parties);

// The address of a WhatsApp conversation with a party: the phone's digits
// only (a ten-digit local number starting with 0 gets the country code 225),
// over https. Empty when the phone holds no digit.
QString whatsAppLink(QStringView phone);

// The figures of one collection: what is settled, what is left, what goes back.
struct DueFigures {
    double payDueAmount = 0;      // the part of the total that this payment settles
    double dueAmountAfterPay = 0; // what is still owed after it
    double returnAmount = 0;      // change given back
    bool isPaid = false;
};
DueFigures dueFigures(double totalDue, double received);

// The whole-number part of an amount as the dues move by (1500.5 -> 1500, -2.5 -> -2).
qint64 wholePart(double amount);

} // namespace tindrel
