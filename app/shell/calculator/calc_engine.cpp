/*
 * Turns calculator keys into a typed number and a growing expression, and evaluates that
 * expression. Digit, point, sign and delete keys change the display first; Calculator then copies
 * it into the expression with setVal(), so both describe the same operand. The expression keeps
 * two parallel strings per side: one to show, in the number format, and one to evaluate, in plain
 * decimals with * and /. m_operated marks a display that holds a result, which decides whether the
 * next key continues from it, repeats the operation or starts afresh. CalcController forwards the
 * keys and emits changed() once the new state is complete.
 */
#include "calc_engine.h"

#include "core/util/numbers.h"
#include "shell/extras/extras.h"

#include <cmath>
#include <limits>

namespace tindrel::shell {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

// Works on fixed-point text: rounds, strips the sign, splits at the point, then rebuilds both
// halves with this format's symbols. With the defaults -1234.5 becomes "-1234.500000", then whole
// "1234" and fraction "5", and comes out as "-1 234,5" with U+202F as the space.
QString CalcNumberFormat::format(double value) const {
    if (std::isnan(value))
        return nanSymbol;
    if (std::isinf(value))
        return value < 0 ? QString(minusSign) + infinitySymbol : infinitySymbol;
    QString plain = QString::number(value, 'f', maxFractionDigits);
    bool negative = plain.startsWith(QLatin1Char('-'));
    if (negative)
        plain.remove(0, 1);
    QString whole = plain, fraction;
    const int point = plain.indexOf(QLatin1Char('.'));
    if (point >= 0) {
        whole = plain.left(point);
        fraction = plain.mid(point + 1);
        while (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
    }
    // A value rounded to zero never shows a sign.
    if (fraction.isEmpty() && whole.count(QLatin1Char('0')) == whole.size())
        negative = false;
    QString grouped;
    for (int i = 0; i < whole.size(); ++i) {
        // A separator goes in where the digits still to come, this one included, are a multiple of
        // three: in 1234567 before the 2 and the 5.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += groupSeparator;
        grouped += QChar(zeroDigit.unicode() + (whole.at(i).unicode() - '0'));
    }
    QString out = negative ? QString(minusSign) + grouped : grouped;
    if (!fraction.isEmpty()) {
        out += decimalSeparator;
        for (QChar c : fraction)
            out += QChar(zeroDigit.unicode() + (c.unicode() - '0'));
    }
    return out;
}

double CalcNumberFormat::parse(const QString& text) const {
    if (text == nanSymbol)
        return kNaN;
    if (text == infinitySymbol)
        return std::numeric_limits<double>::infinity();
    if (text == QString(minusSign) + infinitySymbol)
        return -std::numeric_limits<double>::infinity();
    QString plain;
    for (QChar c : text) {
        if (c == groupSeparator)
            continue;
        if (c == decimalSeparator)
            plain += QLatin1Char('.');
        else if (c == minusSign)
            plain += QLatin1Char('-');
        else if (c.unicode() >= zeroDigit.unicode() && c.unicode() <= zeroDigit.unicode() + 9)
            plain += QChar('0' + (c.unicode() - zeroDigit.unicode()));
        else
            return kNaN;
    }
    // An entry in progress may end in the separator: "3," is read as 3.0.
    if (plain.endsWith(QLatin1Char('.')))
        plain += QLatin1Char('0');
    bool ok = false;
    const double v = plain.toDouble(&ok);
    return ok ? v : kNaN;
}

double evaluateExpression(const QString& internal) {
    if (internal.isEmpty())
        return kNaN;
    // Only the characters of double texts and the four operators reach the parser.
    for (QChar c : internal) {
        if (!(c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('e') || c == QLatin1Char('+') ||
              c == QLatin1Char('-') || c == QLatin1Char('*') || c == QLatin1Char('/')))
            return kNaN;
    }
    return extras::module().evaluateExpression(internal.toStdString());
}

// ---- CalcDisplay ----

void CalcDisplay::clear() {
    m_text = m_format.zero();
    m_value = 0;
}

// The three texts are the ones format() writes for non-finite values; Calculator refuses to edit
// them or compute from them.
bool CalcDisplay::validValue() const {
    return m_text != m_format.nanSymbol && m_text != m_format.infinitySymbol &&
           m_text != QString(m_format.minusSign) + m_format.infinitySymbol;
}

// Separators are left out of the count, so grouping does not use up the limit. A lone zero is
// replaced, "0" then 5 giving "5", while "0," gets the digit appended.
void CalcDisplay::addDigit(int d) {
    int count = 0;
    for (QChar c : m_text)
        if (c != m_format.groupSeparator && c != m_format.decimalSeparator)
            ++count;
    if (count >= maxDigits)
        return;
    if (m_text == m_format.zero())
        m_text = m_format.digit(d);
    else
        m_text += m_format.digit(d);
    reformat();
}

// Rereads the value from the edited text: "123" plus a 4 is parsed as 1234 and rewritten as "1
// 234".
void CalcDisplay::reformat() {
    m_value = m_format.parse(m_text);
    // Whole numbers are regrouped as digits arrive; a decimal entry stays as
    // typed so its trailing zeros remain visible.
    if (!m_text.contains(m_format.decimalSeparator))
        m_text = m_format.format(m_value);
}

// The value needs no update, since "3," and "3" parse to the same number.
void CalcDisplay::addPoint() {
    if (!m_text.contains(m_format.decimalSeparator))
        m_text += m_format.decimalSeparator;
}

// The value keeps x in full while the text is rounded: 1/3 shows as 0,333333, but value() hands on
// the unrounded number.
void CalcDisplay::setValue(double x) {
    m_value = x;
    m_text = m_format.format(x);
}

void CalcDisplay::toggleSign() {
    if (m_value > 0 || std::isnan(m_value))
        m_text.prepend(m_format.minusSign);
    else {
        const int at = m_text.indexOf(m_format.minusSign);
        if (at >= 0)
            m_text.remove(at, 1);
    }
    reformat();
}

void CalcDisplay::removeDigit() {
    // With one digit left, signed or not, the entry falls back to zero; an empty text or a lone
    // minus would parse to NaN.
    if (m_text.size() == 1 || (m_text.size() == 2 && m_text.at(0) == m_format.minusSign)) {
        clear();
        return;
    }
    m_text.chop(1);
    reformat();
}

// ---- CalcExpression ----

QString CalcExpression::internalOperator(const QString& op) {
    if (op == QStringLiteral("×"))
        return QStringLiteral("*");
    if (op == QStringLiteral("÷"))
        return QStringLiteral("/");
    return op;
}

// Needs m_operator to be set, as it is dereferenced here; the three callers test it first.
void CalcExpression::rebuild() {
    m_value = m_leftText.value_or(QString()) + QLatin1Char(' ') + *m_operator + QLatin1Char(' ') +
              m_rightText.value_or(QString());
    m_internal =
        m_leftInternal.value_or(QString()) + internalOperator(*m_operator) + m_rightInternal.value_or(QString());
}

// The display belongs to the left side until an operator is chosen, and to the right side
// afterwards.
void CalcExpression::setVal(const CalcDisplay& display) {
    if (!m_operator) {
        m_value = display.text();
        m_leftText = display.text();
        m_internal = plainDecimalText(display.value());
        m_leftInternal = m_internal;
        return;
    }
    m_rightText = display.text();
    m_rightInternal = plainDecimalText(display.value());
    rebuild();
}

// Leaves m_internal alone: it still holds the last complete expression, which lets
// Calculator::setOperator() evaluate a running total right after this call.
void CalcExpression::setOperator(const QString& op) {
    if (!m_leftText) {
        m_leftText = m_zeroDigit;
        m_leftInternal = m_zeroDigit;
    }
    // A finished right side is folded into the left as text: 2 + 3 followed by × gives "2+3", and
    // typing 4 then gives "2+3*4". The flat string leaves precedence to the evaluator. Without a
    // right side, a second operator replaces the first.
    if (m_rightText) {
        m_leftText = *m_leftText + QLatin1Char(' ') + *m_operator + QLatin1Char(' ') + *m_rightText;
        m_leftInternal = *m_leftInternal + internalOperator(*m_operator) + *m_rightInternal;
        m_rightText.reset();
        m_rightInternal.reset();
    }
    m_operator = op;
    m_value = *m_leftText + QLatin1Char(' ') + op + QStringLiteral(" ?");
}

double CalcExpression::operate() const {
    return evaluateExpression(m_internal);
}

// Applies the last operation to the result again: after 2 + 3 = 5 the expression becomes 5 + 3,
// giving 8. Without a right side the display stays as it is.
void CalcExpression::repeat(CalcDisplay& display) {
    if (!m_rightText || !m_operator)
        return;
    m_leftText = display.text();
    m_leftInternal = plainDecimalText(display.value());
    rebuild();
    display.setValue(operate());
}

void CalcExpression::clear() {
    m_value.clear();
    m_internal.clear();
    m_operator.reset();
    m_leftText.reset();
    m_leftInternal.reset();
    m_rightText.reset();
    m_rightInternal.reset();
}

double CalcExpression::setPercent(const QString& shownText, double x) {
    // For + and - the base is the value of the left side, so 200 + 10% stores 20 on the right. For
    // × and ÷ it is 1, so 200 × 10% stores 0.1. The shown text stays "10%" in both cases.
    const bool additive = m_operator && (*m_operator == QStringLiteral("+") || *m_operator == QStringLiteral("-"));
    const double base = additive ? evaluateExpression(m_leftInternal.value_or(QString())) : 1.0;
    if (std::isnan(base))
        return kNaN;
    const double result = base * x / 100.0;
    if (!m_operator) {
        m_value = shownText;
        m_leftText = shownText;
        m_internal = plainDecimalText(result);
        m_leftInternal = m_internal;
    } else {
        m_rightText = shownText;
        m_rightInternal = plainDecimalText(result);
        rebuild();
    }
    return result;
}

// ---- Calculator ----

bool Calculator::check() {
    if (!m_display.validValue())
        return false;
    // After "=" the result becomes the left side of a new expression: 2 + 3 = followed by × shows
    // "5 × ?".
    if (m_operated) {
        m_expression.clear();
        m_expression.setVal(m_display);
        m_operated = false;
    }
    return true;
}

// A digit or point begins a new operand when an operator waits for its right side, and a new
// calculation after "=". Must run before the display is edited, or the digit would be appended to
// the old number.
void Calculator::beforeEntry() {
    if (m_expression.op() && !m_expression.rightText())
        m_display.clear();
    if (m_operated)
        allClear();
}

void Calculator::addDigit(int d) {
    if (!m_display.validValue() || d < 0 || d > 9)
        return;
    beforeEntry();
    m_display.addDigit(d);
    m_expression.setVal(m_display);
}

void Calculator::addPoint() {
    if (!m_display.validValue())
        return;
    beforeEntry();
    m_display.addPoint();
    m_expression.setVal(m_display);
}

void Calculator::setOperator(const QString& op) {
    if (!check())
        return;
    m_expression.setOperator(op);
    // What precedes + or - can be totalled at once: 2 × 3 + shows 6. check() has left m_operated
    // false, so operate() evaluates and does not repeat; resetting the flag afterwards lets the
    // next digit continue the expression. After × or ÷ no total is shown, since in 2 + 3 × the 3
    // still awaits its factor.
    if (op == QStringLiteral("+") || op == QStringLiteral("-")) {
        operate();
        m_operated = false;
    }
}

void Calculator::operate() {
    if (!m_display.validValue())
        return;
    if (m_operated)
        m_expression.repeat(m_display);
    else
        m_display.setValue(m_expression.operate());
    m_operated = true;
}

void Calculator::setPercent() {
    if (!check())
        return;
    // Taken before the display is overwritten with the result: the expression shows "10%" while
    // the display shows 20.
    const QString shown = m_display.text() + m_format.percentSign;
    const double result = m_expression.setPercent(shown, m_display.value());
    // A left side that cannot be evaluated leaves the key without effect.
    if (std::isnan(result))
        return;
    m_display.setValue(result);
}

void Calculator::toggleSign() {
    if (!check())
        return;
    m_display.toggleSign();
    m_expression.setVal(m_display);
}

void Calculator::removeDigit() {
    if (!check())
        return;
    m_display.removeDigit();
    m_expression.setVal(m_display);
}

// Zeroes the current operand and keeps the rest: 5 + 3 becomes 5 + 0.
void Calculator::clear() {
    m_display.clear();
    m_expression.setVal(m_display);
}

void Calculator::allClear() {
    // Cleared first: with an operator still set, setVal() would write the zero to the right side.
    m_expression.clear();
    m_display.clear();
    m_expression.setVal(m_display);
    m_operated = false;
}

void Calculator::setValue(double x) {
    m_display.setValue(x);
    m_expression.setVal(m_display);
}

// ---- CalcController ----

CalcController::CalcController(const CalcNumberFormat& numberFormat, QObject* parent)
    : QObject(parent)
    , m_format(numberFormat)
    , m_calculator(numberFormat) {}

// Called after the engine has acted, so listeners read the new state. A null label leaves the
// clear key's text unchanged.
void CalcController::done(const char* clearLabel) {
    if (clearLabel)
        m_clearLabel = QString::fromLatin1(clearLabel);
    emit changed();
}

void CalcController::addDigit(int d) {
    m_calculator.addDigit(d);
    done("C");
}
void CalcController::addPoint() {
    m_calculator.addPoint();
    done("C");
}
void CalcController::setAdditionOp() {
    m_calculator.setOperator(QStringLiteral("+"));
    done();
}
void CalcController::setSubtractionOp() {
    m_calculator.setOperator(QStringLiteral("-"));
    done();
}
void CalcController::setMultiplicationOp() {
    m_calculator.setOperator(QStringLiteral("×"));
    done();
}
void CalcController::setDivisionOp() {
    m_calculator.setOperator(QStringLiteral("÷"));
    done();
}
void CalcController::operate() {
    m_calculator.operate();
    done("AC");
}
void CalcController::setPercent() {
    m_calculator.setPercent();
    done("C");
}
void CalcController::toggleSign() {
    m_calculator.toggleSign();
    done();
}
void CalcController::removeDigit() {
    m_calculator.removeDigit();
    done();
}
void CalcController::clear() {
    m_calculator.clear();
    // With the operand cleared, the key offers to clear everything next.
    done("AC");
}
void CalcController::allClear() {
    m_calculator.allClear();
    done();
}
void CalcController::setValue(double x) {
    m_calculator.setValue(x);
    done("C");
}

} // namespace tindrel::shell
