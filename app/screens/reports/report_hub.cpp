/*
 * Puts a column of report tiles beside a stack of report contents and keeps one period for the
 * tabs that work by period. The constructor filters the definitions by permission, builds the
 * tiles and the empty stack, then opens the first report through select, as a tap would. Contents
 * are created at their first selection and kept in m_contents, so coming back to a report finds it
 * as it was left. A period chosen in a tab travels up to setPeriod and back down to the tab on
 * screen; hidden tabs receive it when select shows them again. The report ids tie definitions,
 * tiles and contents together.
 */
#include "screens/reports/report_hub.h"

#include "provider/providers.h"
#include "screens/cash_journal/cash_journal.h"
#include "screens/reports/purchase_article_report.h"
#include "screens/reports/report_tabs.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/nav_table.h"
#include "shell/frame/top_bar.h"
#include "shell/kit/figure_kit.h"
#include "shell/kit/kit_font.h"
#include "shell/kit/text_block.h"

#include <QFontMetrics>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tindrel {

using namespace shell;

namespace {

// One report's tile in the list: icon, title, subtitle on one line.
class ReportTile : public QFrame {
public:
    // Takes a copy of the definition, as setSelected needs its colour long after construction, and
    // ends by drawing itself unselected.
    ReportTile(const ReportDef& def, std::function<void()> onTap)
        : m_def(def)
        , m_onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("reportTile"));
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(10);
        auto* icon = new QLabel;
        icon->setPixmap(kitPixmap(def.icon, QColor::fromRgba(def.color), 20, devicePixelRatioF()));
        icon->setStyleSheet(QStringLiteral("background:transparent;"));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        m_title = plainLabel(def.title);
        m_title->setStyleSheet(QStringLiteral("background:transparent;color:#0F172A;"));
        // The subtitle on one line, cut with an ellipsis in the tile's width.
        auto* subtitle = plainLabel(QString());
        // The font is set before the text because the cut is measured with the label's own font.
        subtitle->setFont(kitFont(11.5, 400));
        // The 160 is what the 230 wide list leaves for text: less 20 for the list's margins, 20
        // for the tile's, 20 for the icon and 10 for the spacing. A change to one of these calls
        // for a new value here.
        subtitle->setText(QFontMetrics(subtitle->font()).elidedText(def.subtitle, Qt::ElideRight, 160));
        // Keeps the full subtitle within reach when the line is cut.
        subtitle->setToolTip(def.subtitle);
        subtitle->setStyleSheet(QStringLiteral("background:transparent;color:#64748B;"));
        texts->addWidget(m_title);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        setSelected(false);
    }

    // Marks the tile by a bolder title and a faint wash of the report's colour. The alpha is 26 of
    // 255, about a tenth: the sales green 0xFF16A34A becomes rgba(22,163,74,26).
    void setSelected(bool selected) {
        m_title->setFont(kitFont(13.5, selected ? 700 : 500));
        const QColor c = QColor::fromRgba(m_def.color);
        setStyleSheet(selected ? QStringLiteral("#reportTile{background:rgba(%1,%2,%3,26);border-radius:10px;}")
                                     .arg(c.red())
                                     .arg(c.green())
                                     .arg(c.blue())
                               : QStringLiteral("#reportTile{background:transparent;border-radius:10px;}"));
    }

protected:
    // Acts on release, and only if the pointer is still inside, so a press can be called off by
    // dragging away from the tile.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    ReportDef m_def;
    std::function<void()> m_onTap;
    QLabel* m_title;
};

// The style names the frame, so that the border and the white background don't spread to the
// labels and tiles inside it. The frame takes ownership of the shadow.
QFrame* card(const QString& name) {
    auto* frame = new QFrame;
    frame->setObjectName(name);
    frame->setStyleSheet(
        QStringLiteral("#%1{background:white;border:1px solid #E5E7EB;border-radius:16px;}").arg(name));
    auto* shadow = new QGraphicsDropShadowEffect(frame);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(15, 23, 42, 20));
    frame->setGraphicsEffect(shadow);
    return frame;
}

} // namespace

// The list is built at the first call and lives as long as the program, so the reference stays
// valid. Its order is the order of the tiles. The ids are also compared as plain text in
// makeContent, select and setPeriod, so a renamed id must be changed there too; the titles are
// free to differ, as "Dus" is shown as "Encaissements".
const QList<ReportDef>& reportDefs() {
    static const QList<ReportDef> defs{
        {QStringLiteral("Ventes"), QStringLiteral("Ventes"), QStringLiteral("Chiffre d'affaires et factures"),
         KitIcon::Money, 0xFF16A34A, QString()},
        {QStringLiteral("Achats"), QStringLiteral("Achats"), QStringLiteral("Approvisionnements fournisseurs"),
         KitIcon::LocalShipping, 0xFFF59E0B, QStringLiteral("Liste d'achat")},
        {QStringLiteral("Dus"), QStringLiteral("Encaissements"),
         QString::fromUtf8("Paiements de dettes reçus / versés"), KitIcon::PendingActions, 0xFF2563EB, QString()},
        {QStringLiteral("Stock actuel"), QStringLiteral("Stock actuel"), QString::fromUtf8("Quantités et valorisation"),
         KitIcon::Inventory, 0xFF7C3AED, QStringLiteral("Stock")},
        {QStringLiteral("Achats d'articles"), QStringLiteral("Achats d'articles"),
         QString::fromUtf8("Articles achetés"), KitIcon::AddShoppingCart, 0xFF64748B,
         QStringLiteral("Liste d'articles")},
        {QStringLiteral("Transactions quotidiennes"), QStringLiteral("Journal de caisse"),
         QString::fromUtf8("Entrées et sorties"), KitIcon::AccountBalance, 0xFFDC2626,
         QStringLiteral("Transaction quotidienne")},
    };
    return defs;
}

// The tiles, the header labels and the stack must all exist before the closing select, which
// writes to each of them.
SaleReports::SaleReports(const QString& initialReport, QWidget* parent)
    : QWidget(parent)
    , m_period(DatePeriod::of(PeriodPreset::month)) {
    setObjectName(QStringLiteral("SaleReports"));
    // A report is offered only when the role may also open its own menu entry.
    for (const ReportDef& def : reportDefs()) {
        if (def.permission.isEmpty() || checkPermission(def.permission))
            m_offered.append(def);
    }
    // An unknown or refused report falls back to sales. That entry has no permission to check, so
    // it is always among the offered ones and the select at the end finds it.
    m_selected = reportIds().contains(initialReport) ? initialReport : QStringLiteral("Ventes");

    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(16);

    QFrame* list = card(QStringLiteral("reportList"));
    list->setFixedWidth(230);
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(10, 14, 10, 14);
    listColumn->setSpacing(4);
    auto* caption = plainLabel(QStringLiteral("RAPPORTS"));
    QFont captionFont = kitFont(11, 700);
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    caption->setFont(captionFont);
    caption->setStyleSheet(QStringLiteral("color:#94A3B8;background:transparent;padding:0 10px 6px 10px;"));
    listColumn->addWidget(caption);
    for (const ReportDef& def : std::as_const(m_offered)) {
        // The id is copied because the tile's callback outlives this loop.
        const QString id = def.id;
        auto* tile = new ReportTile(def, [this, id] { select(id); });
        m_tiles.insert(id, tile);
        listColumn->addWidget(tile);
    }
    listColumn->addStretch(1);
    row->addWidget(new FadeInUp(list), 0, Qt::AlignTop);

    auto* right = new QVBoxLayout;
    right->setSpacing(14);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    m_headerIcon = new QLabel;
    m_headerTitle = plainLabel(QString());
    m_headerTitle->setObjectName(QStringLiteral("reportHeaderTitle"));
    m_headerTitle->setFont(kitFont(22, 800));
    m_headerTitle->setStyleSheet(QStringLiteral("color:#0F172A;"));
    header->addWidget(m_headerIcon);
    header->addWidget(m_headerTitle);
    header->addStretch(1);
    right->addLayout(header);
    m_stack = new QStackedWidget;
    right->addWidget(m_stack, 1);
    row->addLayout(right, 1);

    TopBar::Options bar;
    bar.showRefresh = true;
    bar.onRefresh = [this] { refresh(); };
    // The frame is placed around the finished content and supplies the top bar whose refresh was
    // set just above.
    m_topBar = fillWithFrame(this, NavIndex::kReports, bar, content)->topBar();

    // Goes through the same path as a tap, so the first content, the header and the marked tile
    // are set in one place.
    select(m_selected);
}

QStringList SaleReports::reportIds() const {
    QStringList ids;
    for (const ReportDef& def : m_offered)
        ids << def.id;
    return ids;
}

QString SaleReports::headerTitle() const {
    return m_headerTitle->text();
}

// Gives null for a report not shown yet, and for the article report, whose stored content is a
// scroll area. Callers use that null to leave out reports that take no period.
ReportTab* SaleReports::tab(const QString& id) const {
    return qobject_cast<ReportTab*>(m_contents.value(id));
}

// Creates the content for an id without storing it; select does that. A period tab starts on the
// hub's present period, so it needs no update after its creation.
QWidget* SaleReports::makeContent(const QString& id) {
    // The tab reports a chosen period here instead of applying it, and setPeriod then hands it
    // back to the tab on screen.
    const auto onPeriod = [this](const DatePeriod& p) { setPeriod(p); };
    if (id == QLatin1String("Achats"))
        return new PurchaseReportTab(m_period, onPeriod);
    if (id == QLatin1String("Dus"))
        return new DueReportTab(m_period, onPeriod);
    if (id == QLatin1String("Stock actuel"))
        return new StockReportTab;
    if (id == QLatin1String("Achats d'articles")) {
        // The article report has no scrolling of its own around its summary and table. The scroll
        // area owns the widget and lets it grow with the space available.
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("articleReportScroll"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
        scroll->setWidget(new PurchaseArticleReportWidget);
        return scroll;
    }
    if (id == QLatin1String("Transactions quotidiennes"))
        return new DailyTransaction;
    // Serves "Ventes" and also an id that matched none of the branches above, so a new definition
    // without its own branch would open the sales report.
    return new SalesReportTab(m_period, onPeriod);
}

// Shows a report, creating it when needed, then updates the tiles and the header. Choosing the
// report already on screen creates nothing and starts no fade.
void SaleReports::select(const QString& id) {
    if (!reportIds().contains(id))
        return;
    m_selected = id;
    QWidget* widget = m_contents.value(id);
    if (!widget) {
        widget = makeContent(id);
        m_contents.insert(id, widget);
        // A QStackedWidget makes its first page current by itself, so the report opened by the
        // constructor skips the fade below.
        m_stack->addWidget(widget);
    } else if (ReportTab* t = tab(id); t && !(t->period() == m_period) && id != QLatin1String("Stock actuel")) {
        // A tab hidden during a period change catches up here. If the sales tab moved from month
        // to week, the purchase tab still holds the month until it is selected again. The stock
        // tab is left out because its figures don't depend on a period.
        t->setPeriod(m_period);
    }
    if (m_stack->currentWidget() != widget) {
        m_stack->setCurrentWidget(widget);
        // The new report fades in.
        auto* effect = new QGraphicsOpacityEffect(widget);
        // The widget owns the effect and replaces an earlier one, and the animation is a child of
        // the effect, so a new fade on the same report takes the old one away with it.
        widget->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", effect);
        fade->setDuration(260);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        // Without its effect the report is painted directly again once it is fully visible.
        connect(fade, &QPropertyAnimation::finished, widget, [widget] { widget->setGraphicsEffect(nullptr); });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    for (const ReportDef& def : std::as_const(m_offered)) {
        // The cast holds because the constructor puts nothing but ReportTile objects in m_tiles,
        // one for each offered report.
        static_cast<ReportTile*>(m_tiles.value(def.id))->setSelected(def.id == id);
        if (def.id == id) {
            m_headerIcon->setPixmap(kitPixmap(def.icon, QColor::fromRgba(def.color), 26, devicePixelRatioF()));
            m_headerTitle->setText(def.title);
        }
    }
}

// Stores the period first, so that contents created later start with it.
void SaleReports::setPeriod(const DatePeriod& period) {
    m_period = period;
    // Only the tab on screen works it out now; the others catch up when shown.
    if (ReportTab* t = tab(m_selected); t && m_selected != QLatin1String("Stock actuel"))
        t->setPeriod(period);
}

// Nothing is redrawn here. The tabs already created watch these nodes and take the new data
// through their own handlers, keeping their old rows in view meanwhile.
void SaleReports::refresh() {
    transitionProvider().invalidate();
    purchaseTransitionProvider().invalidate();
    dueTransactionProvider().invalidate();
    productProvider().invalidate();
}

} // namespace tindrel
