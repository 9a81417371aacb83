/*
 * Draws the calculator and turns mouse and keyboard input into calls on CalcController. The
 * keyboard takes the mouse's path: gridPlace() finds a grid cell, handleKeyEvent() sends a
 * synthetic click there, and the button's clicked signal reaches pressKey(), which picks the
 * engine call from the key's label. The controller's changed signal then refreshes the display
 * view and the clear key. The label list, kindOf(), gridPlace() and layoutKeys() share one grid of
 * five rows by four columns and have to agree. CalcButton holds the calculator in a panel sized
 * from its window, and showCalculatorPopup() shows that panel as a dialog.
 */
#include "shell/calculator/simple_calculator.h"

#include "core/util/numbers.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/kit/kit_font.h"
#include "shell/theme/colors.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tindrel::shell {

namespace {

enum class KeyKind { Digit, Operator, Equal };

// The equal key is tested first because it also lies in column 3. Row 0 counts as operators, so
// clear, delete and percent share the look of ÷.
KeyKind kindOf(int row, int column) {
    if (row == 4 && column == 3)
        return KeyKind::Equal;
    if (row == 0 || column == 3)
        return KeyKind::Operator;
    return KeyKind::Digit;
}

QString keyStyle(const CalculatorThemeData& t, KeyKind kind) {
    QColor bg = t.numColor, fg = t.numTextColor;
    int size = t.numTextSize;
    if (kind == KeyKind::Operator) {
        bg = t.operatorColor;
        fg = t.operatorTextColor;
        size = t.operatorTextSize;
    } else if (kind == KeyKind::Equal) {
        bg = t.equalColor;
        fg = t.equalTextColor;
        size = t.equalTextSize;
    }
    // Each arg() call fills the lowest-numbered markers still open, so the calls must keep this
    // order: two colours, the size, then the font family and the pressed colour. That %4 stands
    // before %3 in the text does not matter.
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 0; font-family: '%4';"
                          " font-size: %3px; padding: 0; }"
                          "QPushButton:pressed { background: %5; }")
        .arg(colors::css(bg), colors::css(fg))
        .arg(size)
        .arg(themeFontFamily(), colors::css(bg.darker(115)));
}

// Keyboard keys to grid places (row, column); {-1, -1} for keys passed on.
std::pair<int, int> gridPlace(const QKeyEvent* e) {
    const QString text = e->text();
    switch (e->key()) {
    case Qt::Key_C:
        return {0, 0};
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        return {0, 1};
    case Qt::Key_Percent:
        return {0, 2};
    case Qt::Key_Slash:
        return {0, 3};
    case Qt::Key_Asterisk:
        return {1, 3};
    case Qt::Key_Minus:
        return {2, 3};
    case Qt::Key_Equal:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return {4, 3};
    case Qt::Key_Plus:
        return {3, 3};
    case Qt::Key_Period:
    case Qt::Key_Comma:
        return {4, 1};
    case Qt::Key_0:
        return {4, 0};
    default:
        break;
    }
    // Digits lie as on a numeric keypad, with 7 8 9 on top: 7 gives row 3 - 6 / 3 = 1 and column
    // 0, while 3 gives row 3 and column 2. Zero has its own place and is handled above.
    if (e->key() >= Qt::Key_1 && e->key() <= Qt::Key_9) {
        const int d = e->key() - Qt::Key_0;
        return {3 - (d - 1) / 3, (d - 1) % 3};
    }
    // Fallback by the typed character, for events whose key code matched nothing above. No branch
    // yields (4, 2), so ± has no keyboard equivalent.
    if (text == QLatin1String("%"))
        return {0, 2};
    if (text == QLatin1String("/"))
        return {0, 3};
    if (text == QLatin1String("*"))
        return {1, 3};
    if (text == QLatin1String("-"))
        return {2, 3};
    if (text == QLatin1String("="))
        return {4, 3};
    if (text == QLatin1String("+"))
        return {3, 3};
    if (text == QLatin1String("."))
        return {4, 1};
    return {-1, -1};
}

} // namespace

// ---- SimpleCalculator ----

SimpleCalculator::SimpleCalculator(const CalculatorThemeData& theme, double value, QWidget* parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_controller(new CalcController(CalcNumberFormat::french(), this)) {
    setObjectName(QStringLiteral("SimpleCalculator"));
    setFocusPolicy(Qt::StrongFocus);
    // Filled before the label list, which indexes it. pressKey() later searches it, and the
    // position found is the digit.
    for (int d = 0; d <= 9; ++d)
        m_digitLabels << m_controller->numberFormat().digit(d);
    const CalcNumberFormat& f = m_controller->numberFormat();
    // Row by row, four to a row: index 7 is row 1, column 3, the × key. pressKey() compares these
    // same texts, so a label changed here must change there too.
    const QStringList labels{QStringLiteral("AC"), QStringLiteral("→"), QString(f.percentSign),
                             QStringLiteral("÷"),  m_digitLabels[7],    m_digitLabels[8],
                             m_digitLabels[9],     QStringLiteral("×"), m_digitLabels[4],
                             m_digitLabels[5],     m_digitLabels[6],    QStringLiteral("-"),
                             m_digitLabels[1],     m_digitLabels[2],    m_digitLabels[3],
                             QStringLiteral("+"),  m_digitLabels[0],    QString(f.decimalSeparator),
                             QStringLiteral("±"),  QStringLiteral("=")};
    for (int i = 0; i < 20; ++i) {
        auto* key = new QPushButton(labels.at(i), this);
        key->setFocusPolicy(Qt::NoFocus); // all keyboard input goes to the calculator
        key->setObjectName(QStringLiteral("key_%1_%2").arg(i / 4).arg(i % 4));
        key->setStyleSheet(keyStyle(m_theme, kindOf(i / 4, i % 4)));
        key->setAutoRepeat(false);
        // The label is read at the time of the click, because the first key switches between "AC"
        // and "C".
        connect(key, &QPushButton::clicked, this, [this, key] { pressKey(key->text()); });
        m_keys[size_t(i)] = key;
    }
    m_display = new CalcDisplayView(m_controller, m_theme, this);
    connect(m_display, &CalcDisplayView::tapped, this, [this] {
        setFocus();
        if (m_onTappedDisplay)
            m_onTappedDisplay(m_controller->value());
    });
    connect(m_controller, &CalcController::changed, this, [this] {
        if (m_controller->clearLabel() != m_clearKeyLabel) {
            m_clearKeyLabel = m_controller->clearLabel();
            m_keys[0]->setText(m_clearKeyLabel);
        }
    });
    // Both calls come after the connections, so their changed() signals fill the display and the
    // clear key. The second one leaves that key reading "C".
    m_controller->allClear();
    m_controller->setValue(value);
}

// Null for a place outside the grid.
QPushButton* SimpleCalculator::key(int row, int column) const {
    if (row < 0 || row > 4 || column < 0 || column > 3)
        return nullptr;
    return m_keys[size_t(row * 4 + column)];
}

// The label alone decides the action. Digits are looked up last; a label found nowhere gives -1
// and reaches no engine call.
void SimpleCalculator::pressKey(const QString& label) {
    setFocus();
    CalcController* c = m_controller;
    const CalcNumberFormat& f = c->numberFormat();
    if (label == QStringLiteral("→"))
        c->removeDigit();
    else if (label == QStringLiteral("±"))
        c->toggleSign();
    else if (label == QStringLiteral("+"))
        c->setAdditionOp();
    else if (label == QStringLiteral("-"))
        c->setSubtractionOp();
    else if (label == QStringLiteral("×"))
        c->setMultiplicationOp();
    else if (label == QStringLiteral("÷"))
        c->setDivisionOp();
    else if (label == QStringLiteral("="))
        c->operate();
    else if (label == QStringLiteral("AC"))
        c->allClear();
    else if (label == QStringLiteral("C"))
        c->clear();
    else if (label == QString(f.decimalSeparator))
        c->addPoint();
    else if (label == QString(f.percentSign))
        c->setPercent();
    else if (const int d = int(m_digitLabels.indexOf(label)); d >= 0)
        c->addDigit(d);
    // Runs after a press even when the engine ignored it, and passes the state that follows it.
    if (m_onChanged)
        m_onChanged(label, c->value(), c->expression());
}

void SimpleCalculator::handleKeyEvent(int row, int column) {
    if (width() <= 0 || height() <= 0)
        return;
    // The widget is six equal rows with the display in the first, hence row + 1; the eighth and
    // the twelfth are half a cell. At 400 by 600, key (4, 3) is hit at (350, 550).
    const QPointF at(column * width() / 4.0 + width() / 8.0, (row + 1) * height() / 6.0 + height() / 12.0);
    auto* target = qobject_cast<QPushButton*>(childAt(at.toPoint()));
    if (!target)
        return;
    // A press and a release at the key's centre: the key reacts as to a click.
    const QPointF local = target->mapFrom(this, at);
    const QPointF global = mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, local, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, local, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent() delivers at once, so the key's action has already run when the next lines are
    // reached.
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
    // Keep the press feedback visible for a moment.
    QPointer<QPushButton> key(target);
    // The release has just raised the key, so it is set down again for 90 ms. setDown() changes
    // the look without emitting a click. The timer is bound to the key and is dropped if the key
    // is destroyed first.
    key->setDown(true);
    QTimer::singleShot(90, key, [key] {
        if (key)
            key->setDown(false);
    });
}

void SimpleCalculator::keyPressEvent(QKeyEvent* event) {
    const int k = event->key();
    // Ignored events go on to the parent widget, so Tab and lone modifiers keep their meaning
    // outside the calculator.
    if (k == Qt::Key_Tab || k == Qt::Key_Backtab || k == Qt::Key_Shift || k == Qt::Key_Control || k == Qt::Key_Meta) {
        event->ignore();
        return;
    }
    // Has to come before gridPlace(), which disregards modifiers and takes C for the clear key:
    // Ctrl+C must copy, not clear.
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) {
        if (k == Qt::Key_C) {
            QGuiApplication::clipboard()->setText(plainDecimalText(m_controller->value()));
            event->accept();
            return;
        }
        if (k == Qt::Key_V) {
            // Text that cannot be read as a number leaves the calculator unchanged. The number
            // goes straight to the controller, where it becomes the right side if an operator is
            // waiting.
            if (const auto number = readDecimal(QGuiApplication::clipboard()->text()))
                m_controller->setValue(*number);
            event->accept();
            return;
        }
        // The application's own shortcuts keep working.
        event->ignore();
        return;
    }
    const auto [row, column] = gridPlace(event);
    if (row < 0) {
        event->ignore();
        return;
    }
    event->accept();
    handleKeyEvent(row, column);
}

void SimpleCalculator::keyReleaseEvent(QKeyEvent* event) {
    event->ignore();
}

void SimpleCalculator::mousePressEvent(QMouseEvent* event) {
    setFocus();
    QWidget::mousePressEvent(event);
}

void SimpleCalculator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setFocus(); // keyboard focus on first display
}

void SimpleCalculator::resizeEvent(QResizeEvent*) {
    layoutKeys();
}

// Edges are computed from the grid position and then truncated, so neighbours start from the same
// pixel: at width 302 the first key ends and the second starts at 75. The line is then cut from
// both sides, half from one and the rest from the other, so an odd width of 3 splits into 1 and 2.
void SimpleCalculator::layoutKeys() {
    const double W = width(), H = height(), unit = H / 6.0;
    const int half = m_theme.lineWidth / 2;
    // The display gives up a full line width at its bottom, which is why the first key row keeps
    // its top edge.
    m_display->setGeometry(0, 0, int(W), qMax(0, int(unit) - m_theme.lineWidth));
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c) {
            int left = int(c * W / 4.0), right = int((c + 1) * W / 4.0);
            int top = int((r + 1) * unit), bottom = int((r + 2) * unit);
            // Lines between keys only, none around the grid.
            if (c > 0)
                left += half;
            if (c < 3)
                right -= m_theme.lineWidth - half;
            if (r < 4)
                bottom -= m_theme.lineWidth - half;
            if (r > 0)
                top += half;
            m_keys[size_t(r * 4 + c)]->setGeometry(left, top, qMax(0, right - left), qMax(0, bottom - top));
        }
}

void SimpleCalculator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The whole area takes the line colour; the keys and the display cover it except for the gaps,
    // which show as lines.
    p.fillRect(rect(), m_theme.lineColor);
}

// ---- CalcDisplayView ----

CalcDisplayView::CalcDisplayView(CalcController* controller, const CalculatorThemeData& theme, QWidget* parent)
    : QWidget(parent)
    , m_theme(theme) {
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: %1; }")
                                .arg(colors::css(theme.expressionColor)));
    m_expression = new QLabel;
    m_expression->setObjectName(QStringLiteral("expressionLine"));
    m_expression->setTextFormat(Qt::PlainText);
    m_expression->setFont(kitFont(theme.expressionTextSize));
    m_expression->setStyleSheet(QStringLiteral("color: %1; background: transparent; padding: 0 16px;")
                                    .arg(colors::css(theme.expressionTextColor)));
    m_expression->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The scroll area takes ownership of the label. Its size is set by resizeEvent(), so the area
    // must not resize it itself.
    m_scroll->setWidget(m_expression);
    m_scroll->setWidgetResizable(false);
    // Comes last because it calls refresh(), which uses both the label and the scroll area.
    setController(controller);
}

// The old controller is disconnected first so that it no longer refreshes this view. Null is
// accepted and gives empty texts; m_controller also turns null when the controller is destroyed,
// so its uses test it.
void CalcDisplayView::setController(CalcController* controller) {
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (m_controller)
        connect(m_controller, &CalcController::changed, this, &CalcDisplayView::refresh);
    refresh();
}

QString CalcDisplayView::expressionText() const {
    return m_expression->text();
}

void CalcDisplayView::refresh() {
    m_expression->setText(m_controller ? m_controller->expression() : QString());
    // A new text changes the label's natural width, so the layout is run again. The handler does
    // not read its argument, so null will do.
    resizeEvent(nullptr);
    update();
}

// Tries sizes downward from the theme's until the number fits, with 12 as the floor even if it
// still does not. The 36 is the margin of 18 px that paintEvent() leaves on both sides. The height
// test is lenient: at a height of 120 the limit is 80, plus 16 for size 50.
int CalcDisplayView::displayPixelSize() const {
    const QString text = m_controller ? m_controller->display() : QString();
    const int available = width() - 36;
    const int maxHeight = qMax(12, height() * 2 / 3);
    for (int size = m_theme.displayTextSize; size > 12; --size) {
        const QFontMetrics fm(kitFont(size));
        if (fm.horizontalAdvance(text) <= available && fm.height() <= maxHeight + size / 3)
            return size;
    }
    return 12;
}

void CalcDisplayView::resizeEvent(QResizeEvent*) {
    const int top = height() * 2 / 3;
    m_scroll->setGeometry(0, top, width(), height() - top);
    // At least as wide as the viewport, so a short expression sits at the right edge; a longer one
    // takes its full width and scrolls. The resize precedes the scrolling because the scroll range
    // follows from it.
    const int lineWidth = qMax(m_scroll->viewport()->width(), m_expression->sizeHint().width());
    m_expression->resize(lineWidth, m_scroll->viewport()->height());
    // Latest part in view.
    m_scroll->horizontalScrollBar()->setValue(m_scroll->horizontalScrollBar()->maximum());
}

void CalcDisplayView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), m_theme.displayColor);
    const QRect upper(18, 0, width() - 36, height() * 2 / 3);
    p.setFont(kitFont(displayPixelSize()));
    p.setPen(m_theme.displayTextColor);
    p.drawText(upper, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
               m_controller ? m_controller->display() : QString());
}

void CalcDisplayView::mousePressEvent(QMouseEvent* event) {
    // A press on the expression line below the number is not a tap.
    if (event->position().y() < height() * 2 / 3)
        emit tapped();
    QWidget::mousePressEvent(event);
}

// ---- CalcButton ----

CalcButton::CalcButton(QWidget* window, QWidget* parent)
    : QWidget(parent)
    , m_window(window) {
    setObjectName(QStringLiteral("CalcButton"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_calculator = new SimpleCalculator(CalculatorThemeData(), 0, this);
    layout->addWidget(m_calculator);
    setFixedWidth(300);
    // Watches the window for resizes, so that the panel's height can follow it.
    if (m_window)
        m_window->installEventFilter(this);
    follow();
}

void CalcButton::follow() {
    // A window 800 px high gives 400, and one of 200 px gives the minimum of 120. Without a window
    // the height is 410.
    setFixedHeight(m_window ? qMax(120, m_window->height() / 2) : 410);
}

bool CalcButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Resize)
        follow(); // the calculator keeps its state
    // The resize is observed, not consumed: the window still handles it.
    return QWidget::eventFilter(watched, event);
}

// Without a context the active window serves; it may be null, which CalcButton accepts. The
// builder is a local of the coroutine, so it lives until the awaited dialog task has finished.
QCoro::Task<> showCalculatorPopup(QWidget* context) {
    QWidget* window = context ? context->window() : QApplication::activeWindow();
    DialogBuilder builder = [window](DialogPage*) -> QWidget* { return new CalcButton(window); };
    co_await showAppDialog(builder, context, true);
}

} // namespace tindrel::shell
