/*
 * Draws the panels of a sales dashboard: a 30 day chart, the low stock threshold, the stock
 * alerts, and lists of recent sales, best sellers and debtors. Each data panel is built from the
 * values given to its constructor and shows an empty state instead when there is nothing to list.
 * Two parts act on the rest of the program: the threshold button hands the chosen number to its
 * callback, and the alerts panel makes the products reload after a saved adjustment. Both wait for
 * a dialog in a coroutine, and the widget may be destroyed during that wait.
 */
#include "screens/dashboard/dashboard_panels.h"

#include "core/util/format.h"
#include "core/util/numbers.h"
#include "provider/providers.h"
#include "screens/product/stock_adjust_dialog.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/extras/extras.h"
#include "shell/kit/buttons.h"
#include "shell/kit/figure_kit.h"
#include "shell/kit/kit_font.h"
#include "shell/kit/text_block.h"
#include "shell/theme/colors.h"

#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>
#include <limits>

namespace tindrel {

using namespace shell;

namespace {

// Stock alert rows placed per turn of the event loop.
constexpr qsizetype kAlertRowsAtOnce = 40;

constexpr QRgb kGreen = 0xFF16A34A;
constexpr QRgb kBlue = 0xFF2563EB;
constexpr QRgb kAmber = 0xFFF59E0B;
constexpr QRgb kRed = 0xFFDC2626;
constexpr QRgb kGrey = 0xFF64748B;
constexpr QRgb kDark = 0xFF0F172A;

QLabel* textLabel(const QString& text, int size, int weight, QRgb color) {
    auto* label = plainLabel(text);
    label->setFont(kitFont(size, weight));
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(colors::css(color)));
    return label;
}

// A label that cuts its text with an ellipsis instead of widening its row.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(const QString& text, int size, int weight, QRgb color)
        : m_full(text) {
        setFont(kitFont(size, weight));
        setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(colors::css(color)));
        setTextFormat(Qt::PlainText);
        setMinimumWidth(40);
        // Ignored keeps the layout from taking the text's length as the wanted width, so a long
        // name cannot push the other parts out of the row. The label can shrink down to the
        // minimum of 40.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Keeps the whole text readable when the label itself shows it cut.
        setToolTip(text);
        QLabel::setText(text);
    }
    // text() gives what is drawn, possibly cut; this gives the text as it was passed in.
    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // Cuts from m_full and not from text(), so the lost characters return when the label
        // widens. The new text cannot change the width again, as the width policy ignores it.
        QLabel::setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    QString m_full;
};

QWidget* chip(const QString& text, QRgb color) {
    auto* pill = new StatusPill(text, color);
    // Fixed both ways, so spare width goes to the texts of the row and the pill is neither
    // stretched nor squeezed.
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return pill;
}

QFrame* divider() {
    auto* line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:#EEF2F6;border:none;"));
    return line;
}

// The best seller's bar: a light grey track 6 high, filled from 0 over 450 ms.
class FillBar : public QWidget {
public:
    FillBar(double fill, QRgb color)
        : m_fill(fill)
        , m_color(color) {
        setFixedHeight(6);
        // A child of the bar, so it is deleted with the bar and cannot call back into a dead
        // widget.
        m_animation = new QVariantAnimation(this);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(fill);
        m_animation->setDuration(450);
        m_animation->setEasingCurve(QEasingCurve::OutCubic);
        // m_shown is the fraction reached so far, from 0 to `fill`. paintEvent() reads only this
        // value, so a bar whose animation has not started shows an empty track.
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_shown = v.toDouble();
            update();
        });
    }

protected:
    void showEvent(QShowEvent*) override {
        // Starting on the first show keeps the animation from running out before the bar can be
        // seen. The flag stops a replay when the panel is hidden and shown again.
        if (!m_started) {
            m_started = true;
            m_animation->start();
        }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFFF1F5F9));
        // A radius of 3 is half the fixed height of 6, which gives round ends.
        p.drawRoundedRect(rect(), 3, 3);
        if (m_shown > 0) {
            p.setBrush(QColor::fromRgba(m_color));
            // The fill is a share of the current width, so it follows a resize: at 0.5 a bar 200
            // wide is filled for 100, and after widening to 300 for 150.
            p.drawRoundedRect(QRectF(0, 0, width() * m_shown, height()), 3, 3);
        }
    }

private:
    double m_fill;
    double m_shown = 0;
    QRgb m_color;
    bool m_started = false;
    QVariantAnimation* m_animation;
};

// The round letter at the start of a row.
class Avatar : public QWidget {
public:
    explicit Avatar(const QString& letter)
        : m_letter(letter) {
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFFE8F5EE));
        p.drawEllipse(rect());
        p.setPen(QColor::fromRgba(kGreen));
        p.setFont(kitFont(14, 700));
        p.drawText(rect(), Qt::AlignCenter, m_letter);
    }

private:
    QString m_letter;
};

QVBoxLayout* column(QWidget* owner, int spacing = 0) {
    // Installs the layout on `owner`, which must not have a layout yet.
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

// --- the chart --------------------------------------------------------------

SalesChartPanel::SalesChartPanel(const std::array<double, 30>& days, const QDate& today, QWidget* parent)
    : QWidget(parent)
    , m_days(days)
    , m_today(today)
    , m_scale(salesChartScale(days)) {
    setObjectName(QStringLiteral("salesChart"));
    auto* layout = column(this, 8);
    if (m_scale.empty()) {
        // Nothing above 0: no scale can be drawn, so the text stands alone.
        m_empty = new EmptyState(emptyText(), KitIcon::ShowChart);
        m_empty->setFixedHeight(260);
        layout->addWidget(m_empty);
        // The total, the chart and the tip are not created on this path, so code that uses them
        // must allow for a panel without them.
        return;
    }
    m_total = textLabel(totalText(), 14, 700, kDark);
    m_total->setObjectName(QStringLiteral("salesChartTotal"));
    layout->addWidget(m_total);

    extras::SalesChartSpec spec;
    // A NaN or infinite day is drawn as 0, since it has no place on the scale. m_days keeps the
    // raw value, which is why toolTipText() passes it through toNum().
    for (int i = 0; i < 30; ++i)
        spec.days[size_t(i)] = std::isfinite(m_days[size_t(i)]) ? m_days[size_t(i)] : 0.0;
    spec.top = m_scale.top;
    const QList<double> marks = salesChartAxisValues(m_scale);
    for (int i = 0; i < marks.size(); ++i) {
        QString label = compactFrenchNumber(marks[i]);
        // Two labels may read the same once compacted; the axis keeps one per text.
        while (m_valueLabels.contains(label))
            label += QChar(0x200B);
        // The character added above is a zero width space. If three marks compact to the same
        // text, the second gets one and the third two, so the texts differ for the axis but look
        // the same on screen.
        m_valueLabels << label;
        spec.valueMarks.append({label, marks[i]});
    }
    // Every fifth day, then 29 instead of 30: the indices run from 0 to 29, and this way the last
    // day has a label too.
    for (int i : {0, 5, 10, 15, 20, 25, 29}) {
        const QString label = frenchShortDate(salesChartDay(m_today, i));
        m_dayLabels << label;
        spec.dayMarks.append({label, i});
    }
    spec.axisFont = kitFont(11);
    spec.line = QColor::fromRgba(kGreen);
    spec.labels = QColor::fromRgba(kGrey);
    spec.grid = QColor::fromRgba(0xFFE2E8F0);

    // The chart library is in the extras module, loaded with the first chart.
    QWidget* view = extras::module().salesChart(spec, [this](int index, QPoint at, bool inside) {
        // The tip is a child of the view that this very call returns, so it can only be created
        // afterwards. The check covers a hover reported before then.
        if (!m_tip)
            return;
        if (!inside) {
            m_tip->hide();
            return;
        }
        m_tip->setText(toolTipText(index));
        // The placing below needs the size for the new text, so the tip is resized first.
        m_tip->adjustSize();
        int x = at.x() - m_tip->width() / 2;
        // Centred on the point but kept inside the chart. With a chart 600 wide and a tip 100
        // wide, a point at 20 gives -30 and is moved to 0, and a point at 590 gives 540 and is
        // moved to 500. The inner max keeps the upper bound from falling below 0 when the tip is
        // wider than the chart, which std::clamp does not allow.
        x = std::clamp(x, 0, std::max(0, m_chart->width() - m_tip->width()));
        // Sits 10 px above the point; near the top edge it stops at 0 and may then cover the
        // point.
        m_tip->move(x, std::max(0, at.y() - m_tip->height() - 10));
        m_tip->show();
        m_tip->raise();
    });
    view->setObjectName(QStringLiteral("salesChartView"));
    view->setFixedHeight(240);
    m_chart = view;
    layout->addWidget(view);

    // As a child of the view it is placed in the view's own coordinates and is deleted with it.
    m_tip = new QLabel(view);
    m_tip->setObjectName(QStringLiteral("salesChartTip"));
    m_tip->setAlignment(Qt::AlignCenter);
    m_tip->setMaximumWidth(120);
    m_tip->setWordWrap(true);
    m_tip->setFont(kitFont(12, 600));
    m_tip->setStyleSheet(QStringLiteral("background:#0F172A;color:white;border-radius:8px;padding:6px 8px;"));
    m_tip->hide();
}

QString SalesChartPanel::emptyText() const {
    return QStringLiteral("Aucune vente sur les 30 derniers jours.");
}

QString SalesChartPanel::totalText() const {
    return QStringLiteral("Total : ") + formatMoney(m_scale.total);
}

QString SalesChartPanel::toolTipText(int index) const {
    // Keeps an index outside the 30 days from reading past the array: -1 becomes 0 and 30 becomes
    // 29.
    index = std::clamp(index, 0, 29);
    return frenchShortDate(salesChartDay(m_today, index)) + u'\n' + formatMoney(toNum(m_days[size_t(index)]));
}

// --- the threshold --------------------------------------------------------

ThresholdButton::ThresholdButton(int threshold, OnChange onChange, QWidget* parent)
    : QPushButton(parent)
    , m_onChange(std::move(onChange))
    , m_threshold(threshold) {
    setObjectName(QStringLiteral("thresholdButton"));
    setText(QString::fromUtf8("≤ ") + QString::number(threshold));
    setIcon(kitIcon(KitIcon::Tune, QColor::fromRgba(kGreen), 16));
    setToolTip(QString::fromUtf8("Seuil d'alerte de stock bas"));
    setCursor(Qt::PointingHandCursor);
    setFont(kitFont(13, 600));
    setStyleSheet(QStringLiteral("QPushButton{color:#16A34A;background:transparent;border:none;padding:4px 8px;"
                                 "border-radius:8px;}QPushButton:hover{background:#F0FDF4;}"));
    connect(this, &QPushButton::clicked, this, [this] { openDialog(); });
}

// Accepts digits only, after trimming, from 0 to the largest int. " 12 " gives 12, while an empty
// text, "-3" and "2147483648" give nothing.
std::optional<int> ThresholdButton::readThreshold(const QString& text) {
    const std::optional<qint64> value = parseIntegerText(text.trimmed());
    if (!value || *value < 0 || *value > std::numeric_limits<int>::max() || text.trimmed().isEmpty())
        return std::nullopt;
    // Checked on the text itself, so a form such as "+5" is refused whatever the parser makes of
    // it.
    for (QChar c : text.trimmed()) {
        if (!c.isDigit())
            return std::nullopt;
    }
    return int(*value);
}

QCoro::Task<> ThresholdButton::openDialog() {
    // The button may be deleted while the dialog is open, and after the wait this pointer tells
    // whether it still exists.
    QPointer<ThresholdButton> self(this);
    // Copied so that the builder does not depend on the button.
    const int current = m_threshold;
    DialogBuilder builder = [current](DialogPage* page) -> QWidget* {
        auto* content = new QWidget;
        auto* layout = column(content, 6);
        auto* label = textLabel(QString::fromUtf8("Alerter quand le stock est ≤ à"), 13, 600, kGrey);
        auto* field = new QLineEdit(QString::number(current));
        field->setObjectName(QStringLiteral("thresholdField"));
        // Keeps other characters from being typed, but the pattern also matches an empty field and
        // a number of any length, so saving still goes through readThreshold().
        field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
        field->setInputMethodHints(Qt::ImhDigitsOnly);
        field->setFixedHeight(40);
        field->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid #E2E8F0;border-radius:10px;padding:0 10px;"
                                            "background:white;color:#0F172A;font-size:14px;}"
                                            "QLineEdit:focus{border-color:#16A34A;}"));
        layout->addWidget(label);
        layout->addWidget(field);
        QPointer<DialogPage> guard(page);
        // Shared by the save button and the Enter key. The page is the context of both
        // connections, and the guard covers a page that is already gone.
        auto save = [guard, field] {
            if (!guard)
                return;
            const std::optional<int> value = readThreshold(field->text());
            // A field that cannot be read closes the dialog with an empty QVariant, so no number
            // is handed on.
            guard->close(value ? QVariant(*value) : QVariant());
        };
        auto* cancel = makeTextButton(QStringLiteral("Annuler"), kGrey);
        cancel->setObjectName(QStringLiteral("thresholdCancel"));
        QObject::connect(cancel, &QPushButton::clicked, page, [guard] {
            if (guard)
                guard->close();
        });
        auto* ok = makeFilledButton(QStringLiteral("Enregistrer"));
        ok->setObjectName(QStringLiteral("thresholdSave"));
        QObject::connect(ok, &QPushButton::clicked, page, save);
        QObject::connect(field, &QLineEdit::returnPressed, page, save);
        AppDialog::Options options;
        options.title = QStringLiteral("Seuil de stock bas");
        options.icon = KitIcon::Tune;
        options.content = content;
        options.actions = {cancel, ok};
        options.maxWidth = 380;
        auto* dialog = new AppDialog(options);
        // The field is not in a shown dialog yet, so focus and selection wait for the next turn of
        // the event loop. With the field as context, the call is dropped if the field is deleted
        // first.
        QMetaObject::invokeMethod(
            field,
            [field] {
                field->setFocus();
                field->selectAll();
            },
            Qt::QueuedConnection);
        return dialog;
    };
    const std::optional<int> value = co_await showAppDialogFor<int>(builder, this);
    // `self` must be tested before a member is touched, as the button may be gone by now.
    if (!self || !value)
        co_return;
    // m_threshold and the caption are left as they are here; showing the new number is up to the
    // code behind the callback.
    if (self->m_onChange)
        self->m_onChange(*value);
}

// --- the stock alerts -----------------------------------------------------

StockAlertsPanel::StockAlertsPanel(const QList<ProductModel>& products, int threshold, bool canAdjust, QWidget* parent)
    : QWidget(parent)
    , m_alerts(stockAlerts(products, threshold)) {
    setObjectName(QStringLiteral("stockAlerts"));
    auto* layout = column(this, 10);
    if (m_alerts.empty()) {
        auto* empty = new EmptyState(QString::fromUtf8("Aucune alerte : votre stock est sain 👍"), KitIcon::CheckCircle);
        layout->addWidget(empty);
        // The row list and the scroll bar do not exist on this path. With no alert rows,
        // placeRows() returns before it uses m_rows.
        return;
    }
    m_chipTexts << QString::number(m_alerts.outCount) + QStringLiteral(" en rupture")
                << QString::number(m_alerts.lowCount) + QStringLiteral(" stock bas");
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    chips->addWidget(chip(m_chipTexts[0], kRed));
    chips->addWidget(chip(m_chipTexts[1], kAmber));
    chips->addStretch(1);
    layout->addLayout(chips);

    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("stockAlertRows"));
    // One style and one icon for every adjust button: a big shop has thousands of alerts.
    if (canAdjust)
        list->setStyleSheet(
            QStringLiteral("QPushButton#adjustStock{border:none;border-radius:8px;background:transparent;}"
                           "QPushButton#adjustStock:hover{background:#F1F5F9;}"));
    // This flag, the icon and m_rows must be set before the first placeRows() call below, which
    // reads all three.
    m_canAdjust = canAdjust;
    m_adjustIcon = canAdjust ? kitIcon(KitIcon::Edit, QColor::fromRgba(kGrey), 18) : QIcon();
    m_rows = column(list);
    // Stays the last item of the list: batches go in before it, and it keeps a short list at the
    // top.
    m_rows->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    scroll->setMaximumHeight(250);
    layout->addWidget(scroll);
    // More than the 250 px shown hold at once; the others follow as the list is scrolled.
    placeRows(kAlertRowsAtOnce);
    // Set before the connections, because placeRowsNearEnd() reads it as soon as a signal arrives.
    m_scrollBar = scroll->verticalScrollBar();
    connect(m_scrollBar, &QScrollBar::valueChanged, this, &StockAlertsPanel::placeRowsNearEnd);
    // A new batch makes the range grow once it is laid out. Checking again then goes on placing
    // batches until enough rows lie below the view, even if nobody scrolls.
    connect(m_scrollBar, &QScrollBar::rangeChanged, this, &StockAlertsPanel::placeRowsNearEnd);
}

void StockAlertsPanel::placeRowsNearEnd() {
    // Within two views of the last row placed; a range still empty means not laid out yet.
    if (m_placed >= m_alerts.rows.size() || m_scrollBar->maximum() <= 0)
        return;
    // With a maximum of 1800 and a page step of 250, a value of 1300 leaves 500, which is two
    // views, so the next 40 rows are placed. At 1200 there are 600 left and nothing happens.
    if (m_scrollBar->maximum() - m_scrollBar->value() <= 2 * m_scrollBar->pageStep())
        placeRows(m_placed + kAlertRowsAtOnce);
}

QList<QPushButton*> StockAlertsPanel::adjustButtons() {
    // Buttons exist only for rows already placed, so the rest is placed first, all in one go. The
    // list stays empty when adjusting is not allowed.
    placeRows(m_alerts.rows.size());
    return m_adjust;
}

void StockAlertsPanel::placeRows(qsizetype end) {
    // `end` is the row to stop before, not a number of rows to add. With 100 alerts and 40 placed,
    // 80 places rows 40 to 79; the next request, 120, is cut to 100.
    end = std::min(end, qsizetype(m_alerts.rows.size()));
    if (end <= m_placed)
        return;
    // Each batch is one widget of the list: a batch joining it lays out the
    // batches, not every row placed before.
    auto* batch = new QWidget;
    auto* rows = column(batch);
    for (qsizetype i = m_placed; i < end; ++i) {
        const StockAlertRow& alert = m_alerts.rows[i];
        // Tests the index in the whole list, so the first row of a later batch also gets a line
        // above it and only the very first row has none.
        if (i > 0)
            rows->addWidget(divider());
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 8, 0, 8);
        line->setSpacing(10);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new ElidedLabel(alert.product.productName, 14, 600, kDark));
        // The text "null" stands for no category and is shown as an empty second line.
        const QString category =
            alert.product.productCategory == QLatin1String("null") ? QString() : alert.product.productCategory;
        texts->addWidget(new ElidedLabel(category, 12, 400, kGrey));
        line->addLayout(texts, 1);
        line->addWidget(chip(alert.chip, alert.outOfStock ? kRed : kAmber));
        if (m_canAdjust) {
            auto* button = new QPushButton;
            button->setObjectName(QStringLiteral("adjustStock"));
            button->setIcon(m_adjustIcon);
            button->setToolTip(QStringLiteral("Ajuster le stock"));
            button->setCursor(Qt::PointingHandCursor);
            button->setFixedSize(32, 32);
            // The index is captured by value and points into m_alerts.rows, so that list must keep
            // its order as long as these buttons exist.
            connect(button, &QPushButton::clicked, this, [this, i] { adjust(int(i)); });
            m_adjust << button;
            line->addWidget(button);
        }
        rows->addWidget(row);
    }
    m_rows->insertWidget(m_rows->count() - 1, batch); // before the stretch
    // Moved on only after the batch is in the list; the next call starts at the first row not yet
    // placed.
    m_placed = end;
}

QCoro::Task<> StockAlertsPanel::adjust(int row) {
    // Leaves before the list is read when the row number does not fit it.
    if (row < 0 || row >= m_alerts.rows.size())
        co_return;
    // A copy, because the panel and its alerts may be destroyed while the dialog is open.
    const ProductModel product = m_alerts.rows[row].product;
    QPointer<StockAlertsPanel> self(this);
    const std::optional<bool> saved = co_await showStockAdjustDialog(this, product);
    // The products reload even when this panel went meanwhile: the stock changed.
    if (saved && *saved)
        productProvider().invalidate();
    (void)self;
}

// --- rows -------------------------------------------------------------------

DashboardRow::DashboardRow(const QString& name, const QString& second, const QString& amount, QRgb amountColor,
                           const QString& chipText, QRgb chipColor, QWidget* parent)
    : QWidget(parent)
    , m_amountColor(amountColor) {
    const QString letter = avatarLetter(name);
    // Collects the texts in the order shown, from left to right: letter, name, second line, chip
    // if there is one, amount. They are kept whole even where a label cuts them, and a row without
    // a chip has four entries instead of five.
    m_texts << letter << name << second;
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 8, 0, 8);
    line->setSpacing(10);
    line->addWidget(new Avatar(letter));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new ElidedLabel(name, 14, 600, kDark));
    texts->addWidget(new ElidedLabel(second, 12, 400, kGrey));
    line->addLayout(texts, 1);
    // An empty chip text means no chip at all, not an empty pill.
    if (!chipText.isEmpty()) {
        m_texts << chipText;
        line->addWidget(chip(chipText, chipColor));
    }
    m_texts << amount;
    auto* figure = textLabel(amount, 14, 700, amountColor);
    figure->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred); // never cut
    line->addWidget(figure);
}

QStringList DashboardRow::texts() const {
    return m_texts;
}

RecentSalesPanel::RecentSalesPanel(const QList<SaleTransactionModel>& recent, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("recentSales"));
    auto* layout = column(this);
    if (recent.isEmpty()) {
        layout->addWidget(new EmptyState(QStringLiteral("Aucune vente pour le moment.")));
        return;
    }
    for (const SaleTransactionModel& sale : recent) {
        const RecentSaleRow r = recentSaleRow(sale);
        // A cancelled sale is grey in both its amount and its chip; otherwise the chip is amber
        // and the amount dark.
        const QRgb chipColor = r.cancelled ? kGrey : kAmber;
        auto* row = new DashboardRow(r.name, r.second, r.amount, r.cancelled ? kGrey : kDark, r.chip, chipColor);
        // Checked before the new row is added to m_rows, so lines come between rows and not above
        // the first.
        if (!m_rows.isEmpty())
            layout->addWidget(divider());
        m_rows << row;
        layout->addWidget(row);
    }
    // Takes the spare height, so a few rows stay together at the top.
    layout->addStretch(1);
}

TopProductsPanel::TopProductsPanel(const QList<TopProduct>& products, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("topProducts"));
    auto* layout = column(this, 14);
    if (products.isEmpty()) {
        layout->addWidget(new EmptyState(QStringLiteral("Pas encore de ventes.")));
        return;
    }
    // Each bar is measured against this quantity, so the list must arrive with the best seller
    // first.
    const qint64 first = products.first().quantity;
    for (int i = 0; i < products.size(); ++i) {
        const TopProduct& p = products[i];
        const double fill = topProductBarFill(p.quantity, first);
        const QString sold = QString::number(p.quantity) + QStringLiteral(" vendus");
        // Name and count go in through a single arg() call, so a "%3" inside a product name is not
        // replaced. The first product with 12 sold reads "1. ", its name, then " · 12 vendus".
        m_lines << QStringLiteral("%1. %2 · %3").arg(i + 1).arg(p.productName, sold);
        m_fills << fill;
        auto* entry = new QWidget;
        auto* rows = column(entry, 6);
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(textLabel(QStringLiteral("%1.").arg(i + 1), 13, 700, kGrey));
        // The name takes the spare width and is cut when there is too little, while the rank and
        // the count keep their full text.
        line->addWidget(new ElidedLabel(p.productName, 14, 600, kDark), 1);
        auto* count = textLabel(sold, 13, 600, kGrey);
        count->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        line->addWidget(count);
        rows->addLayout(line);
        rows->addWidget(new FillBar(fill, i == 0 ? kGreen : kBlue));
        layout->addWidget(entry);
    }
    layout->addStretch(1);
}

TopDebtorsPanel::TopDebtorsPanel(const QList<CustomerModel>& buyers, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("topDebtors"));
    auto* layout = column(this);
    // Which customers are shown, and in what order, is decided by topDebtors(); the panel lists
    // its result as it comes.
    const QList<Debtor> debtors = topDebtors(buyers);
    if (debtors.isEmpty()) {
        layout->addWidget(new EmptyState(QString::fromUtf8("Aucune créance en cours 🎉"), KitIcon::CheckCircle));
        return;
    }
    for (const Debtor& d : debtors) {
        // No chip text is passed, so the row holds only the name, the phone number and the amount
        // due.
        auto* row = new DashboardRow(d.name, d.phone, formatMoney(d.due), kRed);
        if (!m_rows.isEmpty())
            layout->addWidget(divider());
        m_rows << row;
        layout->addWidget(row);
    }
    layout->addStretch(1);
}

} // namespace tindrel
