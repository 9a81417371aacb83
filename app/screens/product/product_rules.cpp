/*
 * Decides when form text counts as missing, as a number or as already taken, and turns typed
 * amounts and counted stocks into stored text. Two name forms exist: takenKey() drops every
 * white-space character, comparableName() only blanks beside a word character. isTaken() has to
 * pick the form its list was prepared with, or equal names would not match.
 */
#include "product_rules.h"

#include "core/util/numbers.h"

#include <QRegularExpression>
#include <cmath>

namespace tindrel::product {

bool isEmptyText(const QString& text) {
    return text.isEmpty() || text == QLatin1String("null");
}

QString blankStrip(const QString& text) {
    // Word boundaries are ASCII ones, as the forms have always compared names.
    static const QRegularExpression blanks(QStringLiteral("\\s+\\b|\\b\\s"));
    // "Coca Cola" becomes "CocaCola", while "à é" keeps its blank, because neither accented letter
    // is a word character to this pattern.
    QString out = text;
    out.remove(blanks);
    return out;
}

bool isMissingName(const QString& text) {
    const QString stripped = blankStrip(text);
    // A text of three blanks has no word character beside them, so blankStrip() returns it
    // unchanged; the trim is what makes it count as missing.
    return isEmptyText(stripped) || stripped.trimmed().isEmpty();
}

bool isMissingValue(const QString& text) {
    return isEmptyText(blankStrip(text));
}

bool isNumberText(const QString& text) {
    return readTypedNumber(text).has_value();
}

bool isNumberText(const QString& text, ItemKind kind) {
    return kind == ItemKind::Article ? readDecimal(text).has_value() : isNumberText(text);
}

bool isNegativeNumberText(const QString& text) {
    const std::optional<double> value = readTypedNumber(text);
    return value && *value < 0;
}

QString storedNumberText(const QString& typed) {
    const std::optional<double> value = readTypedNumber(typed);
    return value ? plainNumberText(*value) : typed;
}

QString storedNumberText(const QString& typed, ItemKind kind) {
    return kind == ItemKind::Article ? typed : storedNumberText(typed);
}

QString comparableName(const QString& text) {
    return blankStrip(text).toLower();
}

QString takenKey(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace())
            out.append(c);
    }
    return out.toLower();
}

QStringList takenNames(const QList<ProductModel>& products) {
    QStringList names;
    names.reserve(products.size());
    for (const ProductModel& p : products)
        names << takenKey(p.productName);
    return names;
}

QStringList takenCodes(const QList<ProductModel>& products) {
    QStringList codes;
    codes.reserve(products.size());
    for (const ProductModel& p : products)
        codes << takenKey(p.productCode);
    return codes;
}

QStringList takenNames(const QList<ArticleModel>& articles) {
    QStringList names;
    names.reserve(articles.size());
    for (const ArticleModel& a : articles)
        names << comparableName(a.productName);
    return names;
}

QStringList takenCodes(const QList<ArticleModel>& articles) {
    QStringList codes;
    codes.reserve(articles.size());
    for (const ArticleModel& a : articles)
        codes << comparableName(a.productCode);
    return codes;
}

bool isTaken(const QString& text, const QStringList& taken, ItemKind kind) {
    // The typed text gets the same treatment as the list entries; the entries are compared as they
    // stand, so they must be prepared already.
    return taken.contains(kind == ItemKind::Article ? comparableName(text) : takenKey(text));
}

bool containsName(const QStringList& names, const QString& candidate) {
    const QString wanted = comparableName(candidate);
    for (const QString& name : names) {
        if (comparableName(name) == wanted)
            return true;
    }
    return false;
}

bool isSerialNumberUnique(const QStringList& serials, const QString& candidate) {
    return !containsName(serials, candidate);
}

QString stockText(double value) {
    // Below 9.0e15 a double holds whole numbers exactly and the cast fits a qint64, so 12.0 gives
    // "12"; 12.5 fails the trunc() test and goes on to the decimal text.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.0e15)
        return QString::number(static_cast<qint64>(value));
    QString text = plainDecimalText(value);
    return text;
}

} // namespace tindrel::product
