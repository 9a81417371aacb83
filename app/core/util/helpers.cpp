#include "core/util/helpers.h"

#include "core/util/format.h"
#include "core/util/numbers.h"

#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <cmath>

namespace tindrel {

namespace {

struct CreditSetting {
    QMutex mutex;
    QString firmName;
};

CreditSetting& creditSetting() {
    static CreditSetting s;
    return s;
}

} // namespace

GroupedNumberFormat::GroupedNumberFormat() {
    const QString separator = QLocale(QLocale::French, QLocale::France).groupSeparator();
    // CLDR's French grouping; older locale data used U+00A0.
    m_separator = separator.size() == 1 ? separator.front() : QChar(0x202F);
}

QString GroupedNumberFormat::format(double value) const {
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("NaN") : (value > 0 ? QStringLiteral("∞") : QStringLiteral("-∞"));
    const double rounded = roundHalfAwayFromZero(value);
    if (rounded == 0)
        return QStringLiteral("0");
    return groupWholeNumber(rounded, m_separator);
}

const GroupedNumberFormat& formatter() {
    static const GroupedNumberFormat instance;
    return instance;
}

namespace PriceParsing {
QString displayPrice(QStringView text) {
    return formatter().format(readDecimalOrZero(text));
}
} // namespace PriceParsing

const QMap<int, QString>& months() {
    static const QMap<int, QString> names = {
        {1, QStringLiteral("Janvier")},  {2, QStringLiteral("Février")},   {3, QStringLiteral("Mars")},
        {4, QStringLiteral("Avril")},    {5, QStringLiteral("Mai")},       {6, QStringLiteral("Juin")},
        {7, QStringLiteral("Juillet")},  {8, QStringLiteral("Août")},      {9, QStringLiteral("Septembre")},
        {10, QStringLiteral("Octobre")}, {11, QStringLiteral("Novembre")}, {12, QStringLiteral("Décembre")},
    };
    return names;
}

QString creditFirmName() {
    CreditSetting& s = creditSetting();
    QMutexLocker lock(&s.mutex);
    return s.firmName;
}

void setCreditFirmName(const QString& name) {
    CreditSetting& s = creditSetting();
    QMutexLocker lock(&s.mutex);
    s.firmName = name;
}

QString cleanPoweredBy(const QString& credit, const QString& firmName) {
    if (firmName.trimmed().isEmpty())
        return credit.trimmed();
    // "et" and "and" only as whole words, so "Budget Acme" keeps "Budget".
    const QRegularExpression mention(QStringLiteral("\\s*(?:(?:\\b(?:et|and)\\b|&|,)\\s*)?") +
                                         QRegularExpression::escape(firmName) + QStringLiteral("[^,;]*"),
                                     QRegularExpression::CaseInsensitiveOption |
                                         QRegularExpression::UseUnicodePropertiesOption);
    QString cleaned = credit;
    cleaned.remove(mention);
    return cleaned.trimmed();
}

QString cleanPoweredBy(const QString& credit) {
    return cleanPoweredBy(credit, creditFirmName());
}

} // namespace tindrel
