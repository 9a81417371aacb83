#pragma once

// The calculator's engine: the number being typed (CalcDisplay), the expression
// built so far (CalcExpression), the rules tying them (Calculator) and the face
// the view calls (CalcController). Pure logic, no widgets.

#include <QObject>
#include <QString>
#include <optional>

namespace tindrel::shell {

// The symbols the calculator writes its numbers with. French by default:
// "," decimal, U+202F grouping, at most 6 fraction digits.
struct CalcNumberFormat {
    QChar decimalSeparator = QLatin1Char(',');
    QChar groupSeparator = QChar(0x202F);
    QChar percentSign = QLatin1Char('%');
    QChar zeroDigit = QLatin1Char('0');
    QChar minusSign = QLatin1Char('-');
    QString nanSymbol = QStringLiteral("NaN");
    QString infinitySymbol = QString(QChar(0x221E));
    int maxFractionDigits = 6;

    static CalcNumberFormat french() { return {}; }

    QString zero() const { return QString(zeroDigit); }
    QString digit(int d) const { return QString(QChar(zeroDigit.unicode() + d)); }
    // Grouped by three, rounded to maxFractionDigits, no trailing zeros.
    QString format(double value) const;
    // Reads a text written in this format (grouping ignored); NaN when unreadable.
    double parse(const QString& text) const;
};

// Evaluates an expression of double texts joined by + - * / (muparser).
// Not-a-number for anything it cannot read; IEEE results for a division by zero.
double evaluateExpression(const QString& internal);

class CalcDisplay {
public:
    explicit CalcDisplay(const CalcNumberFormat& format)
        : m_format(format) {
        clear();
    }

    static constexpr int maxDigits = 10;

    const QString& text() const { return m_text; }
    double value() const { return m_value; }

    void clear();
    bool validValue() const;
    void addDigit(int d);
    void addPoint();
    void setValue(double x);
    void toggleSign();
    void removeDigit();

private:
    void reformat();

    CalcNumberFormat m_format;
    QString m_text;
    double m_value = 0;
};

class CalcExpression {
public:
    explicit CalcExpression(const CalcNumberFormat& format)
        : m_format(format)
        , m_zeroDigit(format.zero()) {}

    const QString& value() const { return m_value; }
    const QString& internal() const { return m_internal; }
    const std::optional<QString>& op() const { return m_operator; }
    const std::optional<QString>& rightText() const { return m_rightText; }

    void setVal(const CalcDisplay& display);
    void setOperator(const QString& op);
    double operate() const;
    void repeat(CalcDisplay& display);
    void clear();
    // Percent of the left side for + and -, of 1 otherwise; NaN when the left
    // side cannot be evaluated (and then nothing is changed).
    double setPercent(const QString& shownText, double x);

    // The evaluator's form of an operator: × -> *, ÷ -> /.
    static QString internalOperator(const QString& op);

private:
    void rebuild();

    CalcNumberFormat m_format;
    QString m_zeroDigit;
    QString m_value;
    QString m_internal;
    std::optional<QString> m_operator;
    std::optional<QString> m_leftText, m_leftInternal;
    std::optional<QString> m_rightText, m_rightInternal;
};

class Calculator {
public:
    explicit Calculator(const CalcNumberFormat& format)
        : m_format(format)
        , m_expression(format)
        , m_display(format) {}

    const CalcDisplay& display() const { return m_display; }
    const CalcExpression& expression() const { return m_expression; }
    bool operated() const { return m_operated; }

    void addDigit(int d);
    void addPoint();
    void setOperator(const QString& op);
    void operate();
    void setPercent();
    void toggleSign();
    void removeDigit();
    void clear();
    void allClear();
    void setValue(double x);

private:
    bool check();
    void beforeEntry();

    CalcNumberFormat m_format;
    CalcExpression m_expression;
    CalcDisplay m_display;
    bool m_operated = false;
};

// What the calculator view calls; emits changed() after every operation and
// chooses the clear key's label ("AC" or "C").
class CalcController : public QObject {
    Q_OBJECT
public:
    explicit CalcController(const CalcNumberFormat& numberFormat = CalcNumberFormat::french(),
                            QObject* parent = nullptr);

    const CalcNumberFormat& numberFormat() const { return m_format; }
    const Calculator& calculator() const { return m_calculator; }
    const QString& clearLabel() const { return m_clearLabel; }

    double value() const { return m_calculator.display().value(); }
    QString display() const { return m_calculator.display().text(); }
    QString expression() const { return m_calculator.expression().value(); }

    void addDigit(int d);
    void addPoint();
    void setAdditionOp();
    void setSubtractionOp();
    void setMultiplicationOp();
    void setDivisionOp();
    void operate();
    void setPercent();
    void toggleSign();
    void removeDigit();
    void clear();
    void allClear();
    void setValue(double x);

signals:
    void changed();

private:
    void done(const char* clearLabel = nullptr);

    CalcNumberFormat m_format;
    Calculator m_calculator;
    QString m_clearLabel = QStringLiteral("AC");
};

} // namespace tindrel::shell
