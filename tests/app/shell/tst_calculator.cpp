/*
 * Types key sequences into a calculator controller and checks what the user would see: the
 * display, the expression line and the label of the clear key. The helper turns a readable string
 * such as "2 + 3 =" into calls on the controller, and the table-driven tests compare the state
 * left after the last key. The remaining tests cover values set from outside, the change signal,
 * the precision behind the rounded display, and the evaluator, which takes expressions as text
 * with a point as decimal mark.
 */
#include "shell/calculator/calc_engine.h"

#include <QSignalSpy>
#include <QTest>
#include <cmath>

using namespace tindrel::shell;

namespace {

// Narrow no-break space, which separates groups of three digits in the display. It looks like an
// ordinary blank in an editor, so expected strings are joined with this constant instead of having
// it typed in.
const QString nnbsp = QString(QChar(0x202F));

// Plays a key sequence written as blank-separated tokens: runs of digits are
// typed digit by digit; "," "±" "⌫" "%" "C" "AC" and the four operators and "="
// are the calculator's keys.
void play(CalcController& c, const QString& keys) {
    // Blanks must part the keys: in "5±" the whole token would fall through to the digit loop,
    // where digitValue() gives -1 for the sign. Doubled blanks yield no token.
    for (const QString& token : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Comparing a QString with a plain literal reads the literal as UTF-8, so "×", "÷", "±"
        // and "⌫" match as long as the source stays in that encoding.
        if (token == "+")
            c.setAdditionOp();
        else if (token == "-")
            c.setSubtractionOp();
        else if (token == "×")
            c.setMultiplicationOp();
        else if (token == "÷")
            c.setDivisionOp();
        else if (token == "=")
            c.operate();
        else if (token == "%")
            c.setPercent();
        else if (token == ",")
            c.addPoint();
        else if (token == "±")
            c.toggleSign();
        else if (token == "⌫")
            c.removeDigit();
        else if (token == "C")
            c.clear();
        else if (token == "AC")
            c.allClear();
        else
            for (QChar d : token)
                c.addDigit(d.digitValue());
    }
}

} // namespace

// Qt Test runs the private slots as tests, and a slot with the suffix _data fills the table for
// its namesake. Each row builds its own controller, so no row depends on another.
class TestCalculator : public QObject {
    Q_OBJECT
private slots:
    void workedSequences_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("expression");
        QTest::newRow("2") << "2"
                           << "2"
                           << "2";
        QTest::newRow("2 +") << "2 +"
                             << "2"
                             << "2 + ?";
        QTest::newRow("2 + 3") << "2 + 3"
                               << "3"
                               << "2 + 3";
        // The tighter operator leaves the sum pending, so 3 stays displayed. Compare "running
        // result on +" below, where 2 × 3 can already be worked out and 6 appears.
        QTest::newRow("2 + 3 ×") << "2 + 3 ×"
                                 << "3"
                                 << "2 + 3 × ?";
        QTest::newRow("2 + 3 × 4") << "2 + 3 × 4"
                                   << "4"
                                   << "2 + 3 × 4";
        // The product goes first: 3 × 4 = 12, then 2 + 12 = 14. The expression keeps the operation
        // as typed after "=".
        QTest::newRow("precedence") << "2 + 3 × 4 ="
                                    << "14"
                                    << "2 + 3 × 4";
        // A second "=" applies the last operator and operand to the result: 14 × 4 = 56, and the
        // expression is rewritten to match.
        QTest::newRow("repeat last operation") << "2 + 3 × 4 = ="
                                               << "56"
                                               << "14 × 4";
        QTest::newRow("running result on +") << "2 × 3 +"
                                             << "6"
                                             << "2 × 3 + ?";
        // After + the percentage is taken of the left side: 10% of 200 displays 20, while the
        // expression keeps the typed 10%.
        QTest::newRow("percent of left side") << "200 + 10 %"
                                              << "20"
                                              << "200 + 10%";
        QTest::newRow("percent added") << "200 + 10 % ="
                                       << "220"
                                       << "200 + 10%";
        // In a product the percentage is a plain hundredth: 50 × 0.1 = 5. Taken of the left side
        // as in a sum, it would give 50 × 5 = 250.
        QTest::newRow("percent of product") << "50 × 10 % ="
                                            << "5"
                                            << "50 × 10%";
        QTest::newRow("six fraction digits") << "1 ÷ 3 ="
                                             << "0,333333"
                                             << "1 ÷ 3";
        // The expression shows the rounded operand, but the calculation uses the full one. Working
        // from 0,333333 would display 0,999999 instead of 1.
        QTest::newRow("full precision kept") << "1 ÷ 3 = × 3 ="
                                             << "1"
                                             << "0,333333 × 3";
        QTest::newRow("grouping") << "1234"
                                  << "1" + nnbsp + "234"
                                  << "1" + nnbsp + "234";
        QTest::newRow("division by zero") << "5 ÷ 0 ="
                                          << "∞"
                                          << "5 ÷ 0";
        QTest::newRow("negative division by zero") << "5 ± ÷ 0 ="
                                                   << "-∞"
                                                   << "-5 ÷ 0";
        QTest::newRow("zero by zero") << "0 ÷ 0 ="
                                      << "NaN"
                                      << "0 ÷ 0";
        QTest::newRow("+ continues from result") << "2 + 3 × 4 = +"
                                                 << "14"
                                                 << "14 + ?";
        QTest::newRow("digit after = starts anew") << "2 + 3 = 7"
                                                   << "7"
                                                   << "7";
        // Without a right operand "=" has nothing to work out: the value and the open "?" both
        // stay, however often it is pressed, as the next row shows.
        QTest::newRow("= after operator") << "5 × ="
                                          << "5"
                                          << "5 × ?";
        QTest::newRow("= again without right operand") << "5 × = ="
                                                       << "5"
                                                       << "5 × ?";
        QTest::newRow("subtract a negative") << "5 - 3 ± ="
                                             << "8"
                                             << "5 - -3";
        QTest::newRow("zero replaced by digit") << "0 7"
                                                << "7"
                                                << "7";
        QTest::newRow("trailing zero kept") << "0 , 5 0"
                                            << "0,50"
                                            << "0,50";
        QTest::newRow("point starts right operand") << "3 + , 5 ="
                                                    << "3,5"
                                                    << "3 + 0,5";
        // Entry stops at ten digits, so the final 1 is dropped.
        QTest::newRow("ten digits") << "12345678901"
                                    << "1" + nnbsp + "234" + nnbsp + "567" + nnbsp + "890"
                                    << "1" + nnbsp + "234" + nnbsp + "567" + nnbsp + "890";
        // Six digits before the comma and four after it make ten. The comma and the group
        // separator take no place, and the last 1 is dropped.
        QTest::newRow("separators not counted") << "123456 , 78901"
                                                << "123" + nnbsp + "456,7890"
                                                << "123" + nnbsp + "456,7890";
        // Nine digits and the minus fill the ten places, so the 0 is refused.
        QTest::newRow("minus counts as a digit") << "123456789 ± 0"
                                                 << "-123" + nnbsp + "456" + nnbsp + "789"
                                                 << "-123" + nnbsp + "456" + nnbsp + "789";
        QTest::newRow("backspace one digit") << "7 ⌫"
                                             << "0"
                                             << "0";
        // Removing the last digit takes the minus along, so that no lone sign is left as the
        // entry.
        QTest::newRow("backspace minus and digit") << "7 ± ⌫"
                                                   << "0"
                                                   << "0";
        QTest::newRow("backspace regroups") << "1234 ⌫"
                                            << "123"
                                            << "123";
        QTest::newRow("sign of zero") << "±"
                                      << "0"
                                      << "0";
        QTest::newRow("C clears right operand") << "2 + 3 C"
                                                << "0"
                                                << "2 + 0";
        QTest::newRow("C clears entry") << "23 C"
                                        << "0"
                                        << "0";
        QTest::newRow("AC clears all") << "2 + 3 AC"
                                       << "0"
                                       << "0";
        // Once the result is infinite, these keys change neither line. The next row shows that C
        // gets out of that state, resetting the display but leaving the expression.
        QTest::newRow("infinity blocks keys") << "5 ÷ 0 = + 3 ⌫ ± % ,"
                                              << "∞"
                                              << "5 ÷ 0";
        QTest::newRow("C leaves infinity") << "5 ÷ 0 = C"
                                           << "0"
                                           << "5 ÷ 0";
    }

    void workedSequences() {
        QFETCH(QString, keys);
        QFETCH(QString, display);
        QFETCH(QString, expression);
        CalcController c;
        c.allClear();
        play(c, keys);
        QCOMPARE(c.display(), display);
        QCOMPARE(c.expression(), expression);
    }

    // Rows whose name says "keeps" check that a key leaves the label alone. The others check that
    // it is set.
    void clearLabel_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("label");
        QTest::newRow("created") << ""
                                 << "AC";
        QTest::newRow("digit") << "5"
                               << "C";
        QTest::newRow("point") << ","
                               << "C";
        QTest::newRow("operator keeps") << "5 +"
                                        << "C";
        QTest::newRow("equals") << "5 + 2 ="
                                << "AC";
        QTest::newRow("C") << "5 C"
                           << "AC";
        // C turns the label to "AC", but AC itself does not touch it: typing 5 set "C", and "C" it
        // remains.
        QTest::newRow("AC keeps") << "5 AC"
                                  << "C";
        QTest::newRow("percent") << "5 = %"
                                 << "C";
        QTest::newRow("sign keeps") << "5 = ±"
                                    << "AC";
    }

    void clearLabel() {
        QFETCH(QString, keys);
        QFETCH(QString, label);
        CalcController c;
        // No allClear() beforehand, unlike in workedSequences(): the label of a newly created
        // controller is one of the things tested.
        play(c, keys);
        QCOMPARE(c.clearLabel(), label);
    }

    void setValueShowsEveryDigitAndMarksC() {
        CalcController c;
        c.allClear();
        // Twelve digits, two more than the keys accept: the entry limit does not cut a value set
        // from outside.
        c.setValue(123456789012.0);
        QCOMPARE(c.display(), "123" + nnbsp + "456" + nnbsp + "789" + nnbsp + "012");
        QCOMPARE(c.clearLabel(), QString("C"));
        c.setValue(0);
        QCOMPARE(c.display(), QString("0"));
        QCOMPARE(c.expression(), QString("0"));
    }

    void everyOperationNotifies() {
        CalcController c;
        QSignalSpy spy(&c, &CalcController::changed);
        play(c, "1 + 2 = % ± ⌫ C AC ,");
        c.setValue(3);
        // Ten keys and one setValue() make 11, one signal for each call, including C and AC, which
        // here act on an entry already reduced by "⌫".
        QCOMPARE(spy.count(), 11);
    }

    void valueKeepsFullPrecision() {
        CalcController c;
        play(c, "1 ÷ 3 =");
        // QCOMPARE allows doubles a relative difference of about 1e-12, so the displayed 0.333333,
        // off by about 1e-6, would not pass.
        QCOMPARE(c.value(), 1.0 / 3.0);
    }

    void evaluator_data() {
        QTest::addColumn<QString>("internal");
        QTest::addColumn<double>("expected");
        QTest::newRow("precedence") << "2.0+3.0*4.0" << 14.0;
        // Equal precedence groups from the left: (8 / 2) / 2 = 2, whereas grouping from the right
        // would give 8.
        QTest::newRow("left to right") << "8.0/2.0/2.0" << 2.0;
        QTest::newRow("minus after operator") << "5.0+-5.0" << 0.0;
        // The sign after "e" belongs to the number and must not be split off as an operator: 1e21
        // / 1e20 = 10.
        QTest::newRow("exponent form") << "1e+21/1e+20" << 10.0;
        QTest::newRow("small exponent") << "1e-7*1e+7" << 1.0;
    }

    void evaluator() {
        QFETCH(QString, internal);
        QFETCH(double, expected);
        QCOMPARE(evaluateExpression(internal), expected);
    }

    // NaN is the evaluator's answer to text it cannot work out, such as a missing operand or a
    // function name. As 0.0/0.0 gives NaN too, a caller cannot tell malformed text from an
    // undefined result.
    void evaluatorFailures() {
        QVERIFY(std::isnan(evaluateExpression("")));
        QVERIFY(std::isnan(evaluateExpression("2.0+")));
        QVERIFY(std::isnan(evaluateExpression("sin(1)")));
        QVERIFY(std::isnan(evaluateExpression("NaN+1.0")));
        QVERIFY(std::isinf(evaluateExpression("1.0/0.0")));
        QVERIFY(std::isnan(evaluateExpression("0.0/0.0")));
    }
};

// Runs on a QCoreApplication without any GUI, so code tested here must not need widgets or fonts.
QTEST_GUILESS_MAIN(TestCalculator)
#include "tst_calculator.moc"
