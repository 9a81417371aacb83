/*
 * Gathers the conversions and checks of the party forms and the arithmetic of a due collection, as
 * functions that share no changing state. Amount texts all end in readDecimal, but a typed opening
 * balance must first fit a strict pattern. The phone checks bring both sides to phoneStoredForm
 * before comparing, and answer with a message on refusal or nullopt when the phone passes.
 * dueFigures splits one payment into the part settled, the part left and the change.
 */
#include "model/party_rules.h"

#include "core/util/numbers.h"

#include <QRegularExpression>
#include <cmath>

namespace tindrel {

std::optional<double> readStoredAmount(QStringView text) {
    const std::optional<double> value = readDecimal(text);
    // An infinity or NaN would spoil each sum it entered, so it is answered like text that holds
    // no number.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

std::optional<double> readStoredAmount(const Json& value) {
    if (value.is_number()) {
        const double n = value.get<double>();
        return std::isfinite(n) ? std::optional<double>(n) : std::nullopt;
    }
    // Null, booleans, lists and objects all end here as none.
    if (!value.is_string())
        return std::nullopt;
    return readStoredAmount(stringValue(value));
}

// For example "1 500,5" is cleaned to "1500.5" and accepted, while "1,500.5" becomes "1.500.5" and
// is refused, because the pattern allows a single point.
OpeningBalanceText normaliseOpeningBalance(QStringView typed) {
    // Trimming first makes a field of blanks count as empty, so it stores "0" instead of failing
    // the pattern.
    if (isEmptyField(typed.trimmed()))
        return {QStringLiteral("0"), {}};
    QString cleaned;
    for (const QChar c : typed) {
        if (c.isSpace())
            continue; // group separators and blanks around
        cleaned.append(c == u',' ? QChar(u'.') : c);
    }
    static const QRegularExpression plain(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    if (!plain.match(cleaned).hasMatch())
        return {std::nullopt, kInvalidBalanceText};
    // The pattern settles the shape only; the value still comes from readDecimal, which may give
    // none.
    const std::optional<double> value = readDecimal(cleaned);
    if (!value)
        return {std::nullopt, kInvalidBalanceText};
    return {plainNumberText(*value), {}};
}

bool isEmptyField(QStringView text) {
    return text.isEmpty() || text == u"null";
}

bool readsAsNumber(QStringView text) {
    return readDecimal(text).has_value();
}

QString phoneCompareKey(QStringView phone) {
    // Not each blank goes: "77 555" becomes "77555", but of two blanks after the last digit one
    // stays, since no word boundary touches it. phoneStoredForm drops both, so the results of the
    // two functions are not interchangeable.
    static const QRegularExpression blanks(QStringLiteral("\\s+\\b|\\b\\s"));
    QString key = phone.toString();
    key.remove(blanks);
    return key.toLower();
}

QStringList knownPhoneKeys(const QList<CustomerModel>& parties) {
    QStringList out;
    out.reserve(parties.size());
    for (const CustomerModel& c : parties)
        out << phoneCompareKey(c.phoneNumber);
    return out;
}

QString phoneStoredForm(QStringView phone) {
    QString out;
    out.reserve(phone.size());
    for (const QChar c : phone) {
        if (!c.isSpace() && c != QChar(0x202F))
            out.append(c);
    }
    return out;
}

QString emailStoredForm(QStringView email) {
    return email.trimmed().toString().toLower();
}

// Any word other than kSupplierWord, not just kCustomerWord, gets the three customer types.
QStringList partyTypes(QStringView kindWord) {
    if (kindWord == kSupplierWord)
        return {kSupplierWord};
    return {QStringLiteral("Détaillant"), QStringLiteral("Grossiste"), QStringLiteral("Marchand")};
}

ValidationResult checkNewPartyName(QStringView name, QStringView kindWord) {
    if (isEmptyField(name))
        return QStringLiteral("Le nom du ") + kindWord.toString().toLower() + QStringLiteral(" est obligatoire.");
    return std::nullopt;
}

ValidationResult checkNewPartyPhone(QStringView phone, const QStringList& knownPhones) {
    if (isEmptyField(phone))
        return QStringLiteral("Le numéro de téléphone est requis.");
    // Known phones come from several screens, each with its own blank rule: both sides are compared blank-free.
    const QString typed = phoneStoredForm(phone).toLower();
    // The duplicate test runs before the number test, so a phone that fails both is reported as
    // already existing.
    for (const QString& known : knownPhones) {
        if (phoneStoredForm(known).toLower() == typed)
            return QStringLiteral("Le numéro de téléphone existe déjà");
    }
    if (!readsAsNumber(typed))
        return QStringLiteral("S'il vous plait entrez un numéro de téléphone valide.");
    return std::nullopt;
}

ValidationResult checkEditedPartyPhone(QStringView phone, QStringView formerPhone,
                                       const QList<CustomerModel>& parties) {
    if (isEmptyField(phone))
        return QStringLiteral("Veuillez entrer un numéro de téléphone.");
    const QString typed = phoneStoredForm(phone);
    if (!readsAsNumber(typed))
        return QStringLiteral("Entrez un numéro de téléphone valide");
    // Both sides are blank-free, so respacing the party's own "77 555" to "77555" counts as no
    // change and skips the search through the parties.
    if (typed != phoneStoredForm(formerPhone)) {
        for (const CustomerModel& party : parties) {
            if (phoneStoredForm(party.phoneNumber) == typed)
                return QStringLiteral("Numéro de téléphone déjà utilisé");
        }
    }
    return std::nullopt;
}

QString whatsAppLink(QStringView phone) {
    QString digits;
    for (const QChar c : phone) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    if (digits.isEmpty())
        return QString();
    // "01 02 03 04 05" gives ten digits starting with 0 and becomes "2250102030405", with the 0
    // kept. Other lengths pass unchanged, such as a number that already has its country code.
    if (digits.size() == 10 && digits.front() == u'0')
        digits.prepend(QStringLiteral("225"));
    return QStringLiteral("https://wa.me/") + digits;
}

// With 1000 due and 400 received, 600 is left, 400 is settled and nothing goes back. With 1500
// received, nothing is left, 1000 is settled, 500 goes back and isPaid is true. In both cases the
// settled and remaining parts add up to totalDue.
DueFigures dueFigures(double totalDue, double received) {
    DueFigures f;
    const double remaining = received > totalDue ? 0.0 : std::fabs(totalDue - received);
    f.returnAmount = received > totalDue ? received - totalDue : 0.0;
    f.dueAmountAfterPay = remaining > 0 ? remaining : 0.0;
    f.payDueAmount = remaining > 0 ? totalDue - remaining : totalDue;
    f.isPaid = !(remaining > 0);
    return f;
}

qint64 wholePart(double amount) {
    // Casting infinity or NaN to an integer is undefined in C++, so these give 0 before the cast
    // is reached.
    if (!std::isfinite(amount))
        return 0;
    return qint64(std::trunc(amount));
}

} // namespace tindrel
