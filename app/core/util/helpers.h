#pragma once

// Small shared helpers of the screens that need no platform service.

#include <QMap>
#include <QString>
#include <QStringView>

namespace tindrel {

// Whole numbers in the French form "#,###": digits grouped by three with the
// locale's group separator (U+202F, narrow no-break space), no decimals (the
// value rounded to the nearest whole number, halves away from zero), zero
// written "0". Used for invoice rows.
class GroupedNumberFormat {
public:
    QString format(double value) const;
    QChar groupSeparator() const { return m_separator; }

private:
    friend const GroupedNumberFormat& formatter();
    GroupedNumberFormat();
    QChar m_separator;
};

const GroupedNumberFormat& formatter();

namespace PriceParsing {
// Reads the text as a decimal number (0 when it is none) and writes it with
// formatter(): "1234567.8" -> "1 234 568" (narrow no-break spaces).
QString displayPrice(QStringView text);
} // namespace PriceParsing

// Month number (1 to 12) to French month name; no entry for other numbers.
const QMap<int, QString>& months();

// The name of the firm whose credit is removed from the sidebar's credit line
// (a deployment setting; empty removes nothing).
QString creditFirmName();
void setCreditFirmName(const QString& name);

// Removes, in any letter case, each mention of `firmName` together with the
// blanks and the joining word ("et", "and", "&" or ",") before it and the
// rest of its clause up to the next "," or ";"; then trims the text.
// "Conçu par Alpha et Acme Services, Abidjan" -> "Conçu par Alpha, Abidjan".
QString cleanPoweredBy(const QString& credit, const QString& firmName);
QString cleanPoweredBy(const QString& credit);

} // namespace tindrel
