#pragma once

// The on-screen calculator (SimpleCalculator) over the engine of
// calc_engine.h, and the pop-up panel that screens open (CalcButton,
// showCalculatorPopup).

#include "shell/calculator/calc_engine.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QScrollArea;

namespace tindrel::shell {

// The calculator's look.
struct CalculatorThemeData {
    QColor lineColor = Qt::black;
    int lineWidth = 2;
    QColor displayColor = Qt::white;
    QColor displayTextColor = QColor::fromRgba(0xFF0F172A);
    int displayTextSize = 50;
    QColor expressionColor = QColor::fromRgba(0xFFF4F6FA);
    QColor expressionTextColor = QColor::fromRgba(0xFF0F172A);
    int expressionTextSize = 20;
    QColor numColor = Qt::white;
    QColor numTextColor = QColor::fromRgba(0xFF0F172A);
    int numTextSize = 50;
    QColor operatorColor = QColor::fromRgba(0xFFF4F6FA);
    QColor operatorTextColor = QColor::fromRgba(0xFF0F172A);
    int operatorTextSize = 30;
    // "=" takes the theme's secondary colour and the primary title text colour.
    QColor equalColor = QColor::fromRgba(0xFF2563EB);
    QColor equalTextColor = Qt::white;
    int equalTextSize = 26;
};

class CalcDisplayView;

class SimpleCalculator : public QWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<void(const QString& key, double value, const QString& expression)>;
    using OnTappedDisplay = std::function<void(double value)>;

    explicit SimpleCalculator(const CalculatorThemeData& theme = {}, double value = 0, QWidget* parent = nullptr);

    CalcController* controller() const { return m_controller; }
    QString clearKeyLabel() const { return m_clearKeyLabel; }
    QPushButton* key(int row, int column) const;
    void setOnChanged(OnChanged hook) { m_onChanged = std::move(hook); }
    void setOnTappedDisplay(OnTappedDisplay hook) { m_onTappedDisplay = std::move(hook); }

    // Presses the key at (row, column) as a mouse click at its centre would.
    void handleKeyEvent(int row, int column);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void pressKey(const QString& label);
    void layoutKeys();

    CalculatorThemeData m_theme;
    CalcController* m_controller;
    CalcDisplayView* m_display;
    std::array<QPushButton*, 20> m_keys{};
    QString m_clearKeyLabel;
    QStringList m_digitLabels;
    OnChanged m_onChanged;
    OnTappedDisplay m_onTappedDisplay;
};

// The display area: the number on two thirds (50 px shrinking to 12 px to
// fit), the expression line below it, kept scrolled to its end.
class CalcDisplayView : public QWidget {
    Q_OBJECT
public:
    CalcDisplayView(CalcController* controller, const CalculatorThemeData& theme, QWidget* parent = nullptr);
    void setController(CalcController* controller);
    // The pixel size the display text is drawn at for the current width.
    int displayPixelSize() const;
    QString expressionText() const;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refresh();

    QPointer<CalcController> m_controller;
    CalculatorThemeData m_theme;
    QScrollArea* m_scroll;
    QLabel* m_expression;
};

// The pop-up panel: half the window high, holding a SimpleCalculator that
// starts at 0; it follows the window's height.
class CalcButton : public QWidget {
    Q_OBJECT
public:
    explicit CalcButton(QWidget* window, QWidget* parent = nullptr);
    SimpleCalculator* calculator() const { return m_calculator; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    QPointer<QWidget> m_window;
    SimpleCalculator* m_calculator;
};

// Opens the calculator pop-up (300 px wide, half the window high, closed by a
// tap outside); returns nothing.
QCoro::Task<> showCalculatorPopup(QWidget* context);

} // namespace tindrel::shell
