/*
 * Shows the result of a period from three watched providers: sales, expenses and income. Provider
 * changes go to onData, which picks the loading, failure or body page and has each new sales list
 * prepared in the background. Once that is ready, rebuild computes the figures and draws tiles,
 * statement and sales table anew. A change of period or of the loss filter goes straight to
 * rebuild and reuses the prepared sales. The text getters read what the last drawing left behind.
 */
#include "screens/loss_profit/loss_profit_screen.h"

#include "core/util/format.h"
#include "core/util/numbers.h"
#include "provider/providers.h"
#include "screens/sale_list/sale_details.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/nav_table.h"
#include "shell/frame/top_bar.h"
#include "shell/kit/buttons.h"
#include "shell/kit/figure_kit.h"
#include "shell/kit/kit_font.h"
#include "shell/kit/table_kit.h"
#include "shell/kit/text_block.h"
#include "shell/theme/colors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tindrel {

using namespace shell;

namespace {

// QRgb is 0xAARRGGBB, so the leading FF makes these colours opaque.
constexpr QRgb kGreen = 0xFF16A34A;
constexpr QRgb kDarkGreen = 0xFF15803D;
constexpr QRgb kBlue = 0xFF2563EB;
constexpr QRgb kViolet = 0xFF7C3AED;
constexpr QRgb kRed = 0xFFDC2626;
constexpr QRgb kGrey = 0xFF64748B;
constexpr QRgb kDark = 0xFF0F172A;

const QString kNoSale = QStringLiteral("Aucune vente sur la période.");

QLabel* label(const QString& text, int size, int weight, QRgb color) {
    auto* l = plainLabel(text);
    l->setFont(kitFont(size, weight));
    l->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(colors::css(color)));
    return l;
}

PeriodSpan spanOf(const DatePeriod& period) {
    return PeriodSpan{period.start, period.end};
}

} // namespace

LossProfitScreen::LossProfitScreen(QWidget* parent)
    : QWidget(parent)
    , m_period(DatePeriod::of(PeriodPreset::month)) {
    setObjectName(QStringLiteral("LossProfitScreen"));

    m_stack = new QStackedWidget;
    auto* loading = new QWidget;
    auto* loadingColumn = new QVBoxLayout(loading);
    loadingColumn->setContentsMargins(20, 20, 20, 20);
    loadingColumn->addWidget(new SkeletonBox(400));
    loadingColumn->addStretch(1);

    // A failed read says so in fixed words and offers to read again.
    auto* failure = new QWidget;
    auto* failureColumn = new QVBoxLayout(failure);
    m_failure = new EmptyState(QStringLiteral("Erreur de chargement.\nLes ventes n'ont pas pu être lues."));
    m_failure->setObjectName(QStringLiteral("lossProfitFailure"));
    auto* retry = makeFilledButton(QStringLiteral("Réessayer"));
    retry->setObjectName(QStringLiteral("lossProfitRetry"));
    // Only the sales are read again, since a failed read of expenses or income never leads to this
    // page.
    connect(retry, &QPushButton::clicked, this, [] { transitionProvider().invalidate(); });
    failureColumn->addStretch(1);
    failureColumn->addWidget(m_failure);
    failureColumn->addWidget(retry, 0, Qt::AlignHCenter);
    failureColumn->addStretch(1);

    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("lossProfitBody"));
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    auto* title = label(QStringLiteral("Perte / Bénéfice"), 22, 800, kDark);
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    m_selector = new PeriodSelector(
        m_period, [this](const DatePeriod& p) { setPeriod(p); }, false);
    headerRow->addWidget(m_selector);
    column->addWidget(new FadeInUp(header, 0));
    m_content = new QWidget;
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(16);
    column->addWidget(m_content, 1);

    // The order matters: onData, rebuild, loaded and failureText use the bare indexes 0 for
    // loading, 1 for failure and 2 for the body.
    m_stack->addWidget(loading);
    m_stack->addWidget(failure);
    m_stack->addWidget(bodyScroll(m_body));

    TopBar::Options bar;
    bar.showSearch = false;
    bar.showRefresh = true;
    bar.refreshProfile = false;
    bar.onRefresh = [this] { refresh(); };
    m_topBar = fillWithFrame(this, NavIndex::kLossProfit, bar, m_stack)->topBar();

    // Expenses and income count as empty until they arrive (or when they fail).
    expenseProvider().watch(this, [this](const auto& v) {
        m_expenses = v.valueOr({});
        onData();
    });
    incomeProvider().watch(this, [this](const auto& v) {
        m_income = v.valueOr({});
        onData();
    });
    // Current values are stored for all three providers before the first onData, so the first
    // drawing does not have to wait for a change to be reported.
    m_expenses = expenseProvider().read().valueOr({});
    m_income = incomeProvider().read().valueOr({});
    m_sales = transitionProvider().watch(this, [this](const auto& v) {
        m_sales = v;
        onData();
    });
    onData();
}

void LossProfitScreen::refresh() {
    transitionProvider().invalidate();
    expenseProvider().invalidate();
    incomeProvider().invalidate();
}

// The selector is written back so that it also follows a call that did not come from it. While the
// body page is not showing, rebuild returns early and the stored period is used by the next
// drawing.
void LossProfitScreen::setPeriod(const DatePeriod& period) {
    m_period = period;
    m_selector->setValue(period);
    rebuild();
}

void LossProfitScreen::setOnlyLoss(bool onlyLoss) {
    m_onlyLoss = onlyLoss;
    rebuild();
}

bool LossProfitScreen::loaded() const {
    return m_stack->currentIndex() == 2;
}

QString LossProfitScreen::failureText() const {
    return m_stack->currentIndex() == 1 ? m_failure->messageLabel()->text() : QString();
}

void LossProfitScreen::onData() {
    // Sales read only in part would state a result that is not the shop's:
    // they count as a failure, read again on request.
    const bool partial = m_sales.hasData() && !transitionReadComplete();
    if (m_sales.hasData() && !partial) {
        const QList<SaleTransactionModel>& sales = *m_sales.value();
        // Compares identity, not content: copies of a QList share one buffer until one is
        // modified, so the same pointer and size mean the same list. m_preparedOf holds a
        // reference to that buffer, which keeps its address from being reused by a newer list.
        if (m_preparedReady && m_preparedOf.constData() == sales.constData() && m_preparedOf.size() == sales.size()) {
            // The page is switched first because rebuild does nothing unless the body page is
            // current.
            m_stack->setCurrentIndex(2);
            rebuild();
            return;
        }
        m_stack->setCurrentIndex(0);
        if (!m_preparedReady && m_prepareWork.busy() && m_preparedOf.constData() == sales.constData() &&
            m_preparedOf.size() == sales.size())
            return; // already on its way
        // A new list: its sales are prepared once, on the pool; the page
        // shows its loading state meanwhile, and a newer list supersedes it.
        m_preparedReady = false;
        // Recorded before the work starts, so that an expense or income update arriving meanwhile
        // finds the same list in preparation and does not start it again.
        m_preparedOf = sales;
        struct Prepared {
            QList<LossProfitSale> sales;
            QList<SaleTransactionModel> ordered;
        };
        m_prepareWork.start(
            this,
            [sales] {
                Prepared p;
                p.sales = lossProfitSales(sales);
                // Needs the prepared sales from the line before, so these two steps cannot be
                // swapped.
                p.ordered = lossProfitOrder(sales, p.sales);
                return p;
            },
            [this](Prepared prepared) {
                m_prepared = std::move(prepared.sales);
                m_ordered = std::move(prepared.ordered);
                m_preparedReady = true;
                // Runs the choice again: with m_preparedReady now set, the same list takes the
                // first branch and is drawn.
                onData();
            });
    } else if (m_sales.hasError() || partial) {
        // What was already prepared is kept. If the same list later counts as complete, the
        // identity test above shows it without preparing it again.
        m_prepareWork.drop();
        m_stack->setCurrentIndex(1);
    } else {
        m_stack->setCurrentIndex(0);
    }
}

// Recomputes the figures and replaces everything below the header. It needs the body page to be
// current and the prepared sales to belong to the current list; otherwise it leaves the last
// drawing untouched.
void LossProfitScreen::rebuild() {
    const QList<SaleTransactionModel>* sales = m_sales.value();
    if (!sales || m_stack->currentIndex() != 2)
        return;
    if (!m_preparedReady || m_preparedOf.constData() != sales->constData() || m_preparedOf.size() != sales->size())
        return; // on their way: onData draws them
    m_figures = lossProfitFigures(*sales, m_prepared, m_expenses, m_income, spanOf(m_period), &m_ordered);
    // The loss filter narrows the table rows only; tiles, statement and the count on the chip come
    // from the unfiltered figures.
    m_rows = lossProfitRows(m_figures, m_onlyLoss);
    // takeAt hands over the layout item, and deleting that item does not delete its widget, so
    // both are disposed of. The widget goes through deleteLater because a click on the loss chip,
    // itself part of this content, can be what called rebuild; hiding it keeps the old content
    // from showing until then.
    while (QLayoutItem* item = m_contentLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // These refer to widgets that are about to go. The table and its placeholder must both be
    // reset, as buildSalesCard creates just one of them; the notice and the chip are reassigned on
    // every drawing.
    m_tiles.clear();
    m_tileLabels.clear();
    m_statement.clear();
    m_table = nullptr;
    m_tableEmpty = nullptr;

    // Only the first drawing enters with the rising fade; a change of period redraws in place.
    const bool animate = !m_animated;
    m_animated = true;
    auto enter = [animate](QWidget* w, int delay) -> QWidget* { return animate ? new FadeInUp(w, delay) : w; };
    m_contentLayout->addWidget(enter(buildTiles(), 60));
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    QWidget* statement = enter(buildStatement(), 120);
    statement->setFixedWidth(340);
    row->addWidget(statement, 0);
    row->addWidget(enter(buildSalesCard(), 180), 1);
    auto* rowBox = new QWidget;
    // The row had no parent widget while it was filled; setLayout makes rowBox the parent of the
    // widgets in it.
    rowBox->setLayout(row);
    row->setContentsMargins(0, 0, 0, 0);
    rowBox->setMinimumHeight(460);
    m_contentLayout->addWidget(rowBox, 1);
}

QWidget* LossProfitScreen::buildTiles() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("lossProfitTiles"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // A net result of exactly 0 counts as positive and gets the trophy in dark green.
    const bool positive = m_figures.net >= 0;
    struct Tile {
        QString label;
        double value;
        KitIcon icon;
        QRgb color;
        bool money;
    };
    // The rate must stay third: tileTexts formats index 2 as a plain number and the others as
    // money.
    const QList<Tile> tiles{
        {QStringLiteral("Chiffre d'affaires"), m_figures.revenue, KitIcon::Money, kBlue, true},
        {QStringLiteral("Marge brute"), m_figures.margin, KitIcon::TrendingUp, kGreen, true},
        {QStringLiteral("Taux de marge (%)"), double(m_figures.shownRate()), KitIcon::PieChart, kViolet, false},
        {QStringLiteral("Résultat net"), m_figures.net, positive ? KitIcon::Trophy : KitIcon::Warning,
         positive ? kDarkGreen : kRed, true},
    };
    for (const Tile& t : tiles) {
        auto* tile = new MiniStat(t.label, t.value, t.icon, t.color, t.money);
        tile->setMinimumWidth(150);
        m_tiles << tile;
        m_tileLabels << t.label;
        row->addWidget(tile, 1);
    }
    return box;
}

// Rebuilds the texts from the values held by the tiles, with the same money or plain choice as
// buildTiles, made here by position.
QStringList LossProfitScreen::tileTexts() const {
    QStringList out;
    for (int i = 0; i < m_tiles.size(); ++i)
        out << MiniStat::figureText(m_tiles[i]->figure()->value(), i != 2);
    return out;
}

QWidget* LossProfitScreen::buildStatement() {
    auto* lines = new QWidget;
    lines->setObjectName(QStringLiteral("statementLines"));
    auto* column = new QVBoxLayout(lines);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Adds one row and records the same label and amount text in m_statement, so statementLines
    // matches what is drawn. The sign is only a text prefix and the amount is not negated: a cost
    // of 1500 reads "- " followed by formatMoney(1500), and a cost of 0 still gets its "- ".
    const auto line = [&](const QString& text, double amount, bool bold = false, QRgb color = kDark,
                          const QString& sign = QString()) {
        const QString amountText = sign + formatMoney(amount);
        m_statement.append({text, amountText});
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* name = label(text, 13, bold ? 800 : 500, bold ? kDark : 0xFF334155);
        name->setWordWrap(true);
        row->addWidget(name, 1);
        auto* figure = label(amountText, 13, bold ? 800 : 600, color);
        figure->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        figure->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred); // a figure is never cut
        row->addWidget(figure);
        column->addLayout(row);
    };
    const auto divider = [&] {
        auto* rule = new QFrame;
        rule->setFixedHeight(1);
        rule->setStyleSheet(QStringLiteral("background:#E2E8F0;border:none;"));
        column->addWidget(rule);
    };
    const LossProfitFigures& f = m_figures;
    line(QStringLiteral("Chiffre d'affaires (%1 ventes)").arg(f.sales.size()), f.revenue);
    line(QStringLiteral("Coût d'achat des articles"), f.cost, false, kDark, QStringLiteral("- "));
    line(QStringLiteral("Bénéfices sur ventes"), f.profits, false, kGreen, QStringLiteral("+ "));
    line(QStringLiteral("Pertes sur ventes"), f.losses, false, kRed, QStringLiteral("- "));
    divider();
    // Margin and net result carry no prefix; their colour follows their own sign, with 0 shown in
    // green.
    line(QStringLiteral("Marge brute"), f.margin, true, f.margin >= 0 ? kGreen : kRed);
    line(QStringLiteral("Dépenses"), f.expenses, false, kRed, QStringLiteral("- "));
    line(QStringLiteral("Autres revenus"), f.income, false, kGreen, QStringLiteral("+ "));
    divider();
    line(QStringLiteral("Résultat net"), f.net, true, f.net >= 0 ? kDarkGreen : kRed);
    column->addSpacing(6);

    auto* notice = new QFrame;
    notice->setObjectName(QStringLiteral("dueNotice"));
    // The id selector keeps the border and background on this frame, so the icon and text inside
    // do not each get a box.
    notice->setStyleSheet(
        QStringLiteral("#dueNotice{background:#FFFBEB;border:1px solid #FDE68A;border-radius:10px;}"));
    auto* noticeRow = new QHBoxLayout(notice);
    noticeRow->setContentsMargins(10, 8, 10, 8);
    noticeRow->setSpacing(8);
    auto* icon = new QLabel;
    icon->setPixmap(kitPixmap(KitIcon::Info, QColor::fromRgba(0xFFB45309), 16, 2.0));
    icon->setStyleSheet(QStringLiteral("background:transparent;border:none;"));
    noticeRow->addWidget(icon, 0, Qt::AlignTop);
    // Shown for every period, also when the amount due is 0.
    m_notice = label(QStringLiteral("Dont ") + formatMoney(f.due) +
                         QStringLiteral(" encore à encaisser sur les ventes de la période."),
                     12, 500, 0xFF92400E);
    m_notice->setWordWrap(true);
    // setStyleSheet replaces the whole sheet, so the colour set by label() is carried over in
    // front of the addition.
    m_notice->setStyleSheet(m_notice->styleSheet() + QStringLiteral("border:none;"));
    noticeRow->addWidget(m_notice, 1);
    column->addWidget(notice);
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setWidget(lines);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget, which turns autoFillBackground on for the widget it takes.
    lines->setAutoFillBackground(false);
    return new SectionCard(QStringLiteral("Compte de résultat"), KitIcon::Assignment, scroll);
}

// Empty before the first drawing; afterwards it keeps the last drawn text, even while the loading
// or failure page is showing.
QString LossProfitScreen::dueNotice() const {
    return m_notice ? m_notice->text() : QString();
}

QWidget* LossProfitScreen::buildSalesCard() {
    m_lossChip = makeFilterChip(lossChipText());
    m_lossChip->setObjectName(QStringLiteral("lossOnlyChip"));
    m_lossChip->setCheckable(true);
    m_lossChip->setChecked(m_onlyLoss);
    // Toggles from m_onlyLoss rather than from the button's own checked state. The click leads to
    // a rebuild, which replaces this chip with a new one checked to match.
    connect(m_lossChip, &QPushButton::clicked, this, [this] { setOnlyLoss(!m_onlyLoss); });

    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    if (m_rows.isEmpty()) {
        m_tableEmpty = new EmptyState(kNoSale);
        column->addWidget(m_tableEmpty, 1);
    } else {
        const QList<ListColumn> columns{
            {QStringLiteral("Date"), 3, Qt::AlignLeft, std::nullopt, true},
            {QStringLiteral("Facture"), 2, Qt::AlignLeft, std::nullopt, true},
            {QStringLiteral("Client"), 3, Qt::AlignLeft, std::nullopt, false, 0, 110},
            {QStringLiteral("Vente"), 2, Qt::AlignRight, std::nullopt, true},
            // Shown for information only: the first to give way to a readable client.
            {QStringLiteral("Coût"), 2, Qt::AlignRight, std::nullopt, true, 1},
            {QStringLiteral("Marge"), 2, Qt::AlignRight, std::nullopt, true},
            {QStringLiteral("Statut"), 2, Qt::AlignCenter, std::nullopt, true},
        };
        m_table = new ModernTable(columns);
        m_table->setObjectName(QStringLiteral("lossProfitTable"));
        // Both callbacks share this copy, so a tapped index refers to the row that was drawn even
        // after a rebuild has replaced m_rows while the old table still awaits deletion.
        const QList<SaleTransactionModel> rows = m_rows;
        m_table->setRows(int(rows.size()), [rows](int i) -> QList<TableCell> {
            const SaleTransactionModel& s = rows[i];
            const QString customer = s.customerName.value_or(QString());
            const bool loss = isLossSale(s);
            const SaleStatus status = saleStatus(s);
            // The cells follow the order of the columns above, so a column added or moved there
            // needs the same change here. A sale without an invoice number shows a bare "#", and a
            // missing or empty customer name reads "Client comptoir".
            return {
                CellText{formatTxDate(s.purchaseDate.value_or(QString())), false, QColor::fromRgba(kGrey)},
                CellText{QStringLiteral("#") + s.invoiceNumber.value_or(QString()), true},
                CellText{customer.isEmpty() ? QStringLiteral("Client comptoir") : customer},
                CellText{formatMoney(toNum(s.totalAmount)), false, std::nullopt, Qt::AlignRight},
                CellText{formatMoney(costOf(s)), false, QColor::fromRgba(kGrey), Qt::AlignRight},
                CellText{marginText(s), true, QColor::fromRgba(loss ? kRed : kGreen), Qt::AlignRight},
                TableCell::pill(saleStatusText(status), saleStatusColor(status)),
            };
        });
        m_table->setOnRowTap([this, rows](int i) {
            if (i >= 0 && i < rows.size())
                showSaleDetails(this, rows[i]);
        });
        column->addWidget(m_table, 1);
    }
    return new SectionCard(QStringLiteral("Marge par vente"), KitIcon::ReceiptLong, holder, m_lossChip);
}

// The count covers the whole period whether or not the filter is on: with 3 loss sales it reads
// "Ventes à perte (3)" in both states.
QString LossProfitScreen::lossChipText() const {
    return QStringLiteral("Ventes à perte (%1)").arg(m_figures.lossCount);
}

QString LossProfitScreen::tableEmptyText() const {
    return m_tableEmpty ? m_tableEmpty->messageLabel()->text() : QString();
}

} // namespace tindrel
