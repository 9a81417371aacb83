/*
 * Shows one ledger's entries as a register with its figures and breakdown, opens a stored entry
 * read-only in a dialog, and deletes an entry after a confirmation. Data enters through the
 * provider watch into onEntries(), which fills m_records and m_entries in step, and update() then
 * derives everything on screen from them. The period, search, category and refresh handlers change
 * their own piece of state and end in that same update(), at once or queued. The lists m_inPeriod
 * and m_visible hold indices into m_entries, not copies, so a row number is valid only until the
 * next update(). Writes never touch the lists directly: they invalidate the provider, and the new
 * value comes back through onEntries().
 */
#include "screens/finance/finance_register.h"

#include "core/util/format.h"
#include "provider/providers.h"
#include "repository/finance_writes.h"
#include "screens/finance/category_pages.h"
#include "screens/finance/entry_form.h"
#include "screens/finance/finance_kit.h"
#include "services/finance_saves.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/navigator.h"
#include "shell/kit/buttons.h"
#include "shell/kit/figure_kit.h"
#include "shell/kit/kit_font.h"
#include "shell/kit/save_run.h"
#include "shell/kit/table_kit.h"
#include "shell/kit/text_block.h"
#include "shell/theme/colors.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextLayout>
#include <QVBoxLayout>

namespace tindrel {

using namespace shell;
using namespace finance;
using colors::css;

namespace {

// Used for both the breakdown card and the fade wrapper around it; the two fixed widths must stay
// equal or the card is cut or floats in spare room.
constexpr int kBreakdownWidth = 300;

// Anything that is not an expense counts as income, which holds while the variant has just these
// two alternatives. A third one would silently land on the income side.
FinanceSide sideOf(const FinanceRecord& record) {
    return std::holds_alternative<ExpenseModel>(record) ? FinanceSide::Expense : FinanceSide::Income;
}

// The third value tells a period chosen as "all" from one that merely has the same bounds, which
// the dates alone could not show.
PeriodScope scopeOf(const DatePeriod& period) {
    return {period.start, period.end, period.preset == PeriodPreset::all};
}

// One row of the breakdown: the filter mark, the key, its sum, and its share as a bar.
class BreakdownRowView : public QWidget {
public:
    // The share is read from m_row, not from the parameter, which has been moved from by then. A
    // sum of 1500 in a total of 6000 gives 0.25; a total of zero or less gives 0 instead of
    // dividing by it.
    BreakdownRowView(BreakdownRow row, double total, bool chosen, QRgb color, std::function<void()> onTap)
        : m_row(std::move(row))
        , m_share(total > 0 ? m_row.sum / total : 0)
        , m_chosen(chosen)
        , m_color(QColor::fromRgba(color))
        , m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(46);
        setToolTip(m_row.key);
    }

protected:
    // Paints two bands within the fixed height of 46: the key and the sum share the top 26 pixels,
    // and the bar lies from 32 to 38. Changing one of these numbers means checking the others.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        int x = 0;
        // The mark is 8 high and starts at 9, which centres it in the 26 high text band. It pushes
        // the key right by 14, and the key width below must allow for that.
        if (m_chosen) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_color);
            p.drawEllipse(QRectF(0, 9, 8, 8));
            x = 14;
        }
        const QFont sumFont = kitFont(13, 700);
        const QString sum = formatMoney(m_row.sum);
        const int sumWidth = QFontMetrics(sumFont).horizontalAdvance(sum);
        // The sum is never cut: the key gives way.
        const QFont keyFont = kitFont(13, m_chosen ? 700 : 400);
        // What remains after the mark, the sum and a gap of 12. In a row 268 wide with the mark
        // and a sum 70 wide, the key gets 268 - 14 - 70 - 12 = 172. The floor of 0 keeps a very
        // long sum from producing a negative width.
        const int keyWidth = std::max(0, width() - x - sumWidth - 12);
        p.setFont(keyFont);
        p.setPen(QColor::fromRgba(colors::kStrongText));
        p.drawText(QRect(x, 0, keyWidth, 26), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(keyFont).elidedText(m_row.key, Qt::ElideRight, keyWidth));
        p.setFont(sumFont);
        p.drawText(QRect(width() - sumWidth, 0, sumWidth, 26), Qt::AlignRight | Qt::AlignVCenter, sum);
        const QRectF track(0, 32, width(), 6);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFFF1F5F9));
        p.drawRoundedRect(track, 3, 3);
        p.setBrush(m_color);
        // The clamp keeps the bar inside its track, since a negative sum gives a share below 0 and
        // can push another row's share above 1. A share of 0.25 in a row 268 wide fills 67 pixels.
        p.drawRoundedRect(QRectF(0, 32, width() * std::clamp(m_share, 0.0, 1.0), 6), 3, 3);
    }
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // the rect test lets the user drag off the row to cancel the tap.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    // Must stay declared before m_share: members are initialised in declaration order, and the
    // share is computed from this one.
    BreakdownRow m_row;
    double m_share;
    bool m_chosen;
    QColor m_color;
    std::function<void()> m_onTap;
};

} // namespace

// ---------------------------------------------------------------- details

QString noteInFourLines(const QString& note, int width) {
    // Lines are measured with this font, so it has to match the size the details panel gives its
    // values, 14 pixels; otherwise the breaks counted here are not the ones on screen.
    const QFont font = kitFont(14);
    QTextLayout layout(note, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    int cutAt = -1;
    while (true) {
        // createLine() returns an invalid line once the text is used up, which is what ends the
        // loop. Each line needs its width set before its start and length mean anything.
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // Records the position just after the fourth line. If each line takes 40 characters, the
        // fourth starts at 120 and cutAt becomes 160. Counting goes on past it, to learn whether a
        // fifth line exists.
        if (++lines == 4)
            cutAt = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // A note of exactly four lines comes back untouched, as does a shorter or empty one; only a
    // fifth line leads to a cut.
    if (lines <= 4 || cutAt < 0)
        return note;
    const QFontMetrics metrics(font);
    const QString head = note.left(cutAt);
    // The fourth line ends with the ellipsis, within the width.
    const qsizetype lastStart = head.lastIndexOf(QLatin1Char('\n')) + 1;
    QString last = head.mid(lastStart).trimmed() + QStringLiteral("…");
    while (last.size() > 1 && metrics.horizontalAdvance(last) > width)
        last.remove(last.size() - 2, 1);
    return head.left(lastStart) + last;
}

// Builds the panel from two parallel lists, labels and values, paired by position. The panel has
// no parent here, so the caller has to hand it to an owner.
QWidget* makeFinanceDetails(const FinanceRecord& record) {
    const FinanceSide side = sideOf(record);
    const SideTexts& t = textsOf(side);
    QStringList values;
    // Both branches must give the values in the order of the labels below: the compiler would
    // accept two swapped strings, and they would show under the wrong heading.
    if (const auto* e = std::get_if<ExpenseModel>(&record))
        values = {e->expenseDate, e->expanseFor, e->category, e->referenceNo, e->paymentType, e->amount, e->note};
    else {
        const auto& i = std::get<IncomeModel>(record);
        values = {i.incomeDate, i.incomeFor, i.category, i.referenceNo, i.paymentType, i.amount, i.note};
    }
    const QStringList labels{QStringLiteral("Date"),
                             QStringLiteral("Nom"),
                             t.categoryRowLabel,
                             QString::fromUtf8("N° référence"),
                             QStringLiteral("Type de paiement"),
                             QStringLiteral("Montant"),
                             QStringLiteral("Note")};
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("financeDetails"));
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 10, 0, 10);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(15);
    const QString labelStyle = QStringLiteral("color: %1; font-size: 14px;").arg(css(colors::kMutedText));
    const QString valueStyle = QStringLiteral("color: %1; font-size: 14px;").arg(css(colors::kStrongText));
    for (int row = 0; row < labels.size(); ++row) {
        auto* label = plainLabel(labels.at(row), labelStyle, panel);
        label->setFixedWidth(150);
        grid->addWidget(label, row, 0, Qt::AlignTop);
        grid->addWidget(plainLabel(QStringLiteral(":"), labelStyle, panel), row, 1, Qt::AlignTop);
        // Row 6 is the note, the last label. Inserting a row above it means changing this index,
        // and it also shifts the numbers in the detailValue object names below.
        const QString value = row == 6 ? noteInFourLines(values.at(row), 360) : values.at(row);
        auto* shown = plainLabel(value, valueStyle, panel);
        shown->setWordWrap(true);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        shown->setObjectName(QStringLiteral("detailValue%1").arg(row));
        grid->addWidget(shown, row, 2);
    }
    grid->setColumnStretch(2, 1);
    return panel;
}

void openFinanceDetails(QWidget* context, const FinanceRecord& record) {
    // The record is captured by value, so the function that builds the dialog does not depend on
    // the caller's reference, which may point at a temporary such as the one view() passes.
    openAppDialog(
        [record](DialogPage*) -> QWidget* {
            AppDialog::Options o;
            o.title = textsOf(sideOf(record)).detailsTitle;
            o.content = makeFinanceDetails(record);
            o.icon = KitIcon::ReceiptLong;
            o.color = textsOf(sideOf(record)).color;
            o.maxWidth = 600;
            return new AppDialog(o);
        },
        context, true);
}

// ---------------------------------------------------------------- register

FinanceEntriesScreen::FinanceEntriesScreen(FinanceSide side, QWidget* parent)
    : QWidget(parent)
    , m_side(side)
    , m_period(DatePeriod::of(PeriodPreset::month)) {
    setObjectName(QStringLiteral("FinanceEntriesScreen"));
    const SideTexts& t = textsOf(side);

    m_stack = new QStackedWidget;
    m_loading = new QWidget;
    auto* loadingColumn = new QVBoxLayout(m_loading);
    loadingColumn->setContentsMargins(24, 24, 24, 24);
    loadingColumn->addWidget(new SkeletonBox(400, 16));
    loadingColumn->addStretch(1);
    m_error = new QWidget;
    // The layout is installed empty on purpose: onEntries() fetches it through m_error->layout()
    // to put the message in.
    new QVBoxLayout(m_error);
    // Has to run before the body is wrapped for the stack, and before the watch below, because the
    // first value can go straight to update(), which uses the table, the pill and the layouts made
    // here.
    buildBody();
    // The order is relied on: onEntries() selects the loading page as index 0 and the body as
    // index 2. The body can't be selected through m_body, because the stack's page is the scroll
    // area around it.
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_error);
    m_stack->addWidget(pageScroll(m_body));

    TopBar::Options bar;
    bar.showSearch = true;
    bar.showRefresh = true;
    bar.onSearch = [this](const QString& text) { setSearch(text); };
    bar.onRefresh = [this] { refresh(); };
    m_topBar = fillWithFrame(this, t.navIndex, bar, m_stack)->topBar();

    // watch() returns the present value, which is handled at once so the first display does not
    // wait for a change; later values arrive through the callback. The two branches differ because
    // each provider carries its own model type, and onEntries() is a template for that reason.
    if (side == FinanceSide::Expense)
        onEntries(expenseProvider().watch(this, [this](const auto& v) { onEntries(v); }));
    else
        onEntries(incomeProvider().watch(this, [this](const auto& v) { onEntries(v); }));
}

// Creates the widgets once. The parts that depend on data, namely tiles, table rows, breakdown
// rows and the count, start empty or at zero and are filled by update().
void FinanceEntriesScreen::buildBody() {
    const SideTexts& t = textsOf(m_side);
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("financeRegisterBody"));
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto* header = new QWidget;
    auto* headRow = new QHBoxLayout(header);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->setSpacing(12);
    auto* title = plainLabel(t.pageTitle, header);
    title->setFont(kitFont(24, 800));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(css(colors::kStrongText)));
    headRow->addWidget(title);
    m_count = new StatusPill(QStringLiteral("0"), t.color, header);
    headRow->addWidget(m_count);
    headRow->addStretch(1);
    auto* categories = makeOutlinedButton(QString::fromUtf8("Catégories"), header);
    categories->setIcon(kitIcon(KitIcon::PieChart, QColor::fromRgba(colors::kStrongText), 18));
    // The navigator is looked up at the moment of the click, since the screen is built before it
    // is placed in one. Without a navigator the click does nothing.
    connect(categories, &QPushButton::clicked, this, [this] {
        if (auto* nav = Navigator::of(this))
            nav->pushPage(new CategoryListPage(m_side));
    });
    auto* add = makeFilledButton(QStringLiteral("+  ") + t.newButton, t.color, header);
    connect(add, &QPushButton::clicked, this, [this] {
        if (auto* nav = Navigator::of(this))
            nav->pushNamed(textsOf(m_side).newRoute);
    });
    headRow->addWidget(categories);
    headRow->addWidget(add);

    // A choice in the selector goes through setPeriod(), the same way refresh() takes, so the
    // stored period, the selector and the list change together.
    m_periodSelector = new PeriodSelector(
        m_period, [this](const DatePeriod& p) { setPeriod(p); }, false);

    auto* tiles = new QWidget;
    m_tiles = new QHBoxLayout(tiles);
    m_tiles->setContentsMargins(0, 0, 0, 0);
    m_tiles->setSpacing(12);

    auto* tableCard = new Card;
    auto* tableColumn = new QVBoxLayout(tableCard);
    tableColumn->setContentsMargins(1, 1, 1, 1);
    m_tableStack = new QStackedWidget(tableCard);
    // The six columns correspond by position to the six cells returned in update(). Adding or
    // moving a column here requires the same change there; the last, untitled one holds the row's
    // actions.
    m_table = new ModernTable({{QStringLiteral("Date"), 2},
                               {QString::fromUtf8("Libellé"), 4},
                               {QString::fromUtf8("Catégorie"), 2},
                               {QStringLiteral("Paiement"), 2, Qt::AlignLeft, std::nullopt, false, 1},
                               {QStringLiteral("Montant"), 2, Qt::AlignRight, std::nullopt, true},
                               {QString(), 1, Qt::AlignLeft, 44.0}});
    m_table->setOnRowTap([this](int row) { view(row); });
    m_table->setActions(
        [](int) {
            return QList<ActionItem>{
                actionItem(QStringLiteral("view"), KitIcon::Search, QStringLiteral("Voir")),
                actionItem(QStringLiteral("edit"), KitIcon::Edit, QStringLiteral("Modifier")), actionDivider(),
                actionItem(QStringLiteral("delete"), KitIcon::Delete, QStringLiteral("Supprimer"), colors::kDanger)};
        },
        [this](int row, const QString& value) {
            // These strings must match the action names listed above; an unknown one is ignored.
            // remove() is a coroutine whose task is dropped here: a QCoro task starts at once and
            // keeps running without its handle.
            if (value == QLatin1String("view"))
                view(row);
            else if (value == QLatin1String("edit"))
                edit(row);
            else if (value == QLatin1String("delete"))
                remove(row);
        });
    m_emptyTable = new EmptyState(t.emptyTable, KitIcon::ReceiptLong);
    m_tableStack->addWidget(m_table);
    m_tableStack->addWidget(m_emptyTable);
    tableColumn->addWidget(m_tableStack);
    tableCard->setMinimumHeight(460);

    auto* breakdownCard = new Card;
    breakdownCard->setFixedWidth(kBreakdownWidth);
    auto* breakdownColumn = new QVBoxLayout(breakdownCard);
    breakdownColumn->setContentsMargins(16, 16, 16, 16);
    breakdownColumn->setSpacing(10);
    auto* byCategory = plainLabel(QString::fromUtf8("Par catégorie"), breakdownCard);
    byCategory->setFont(kitFont(15, 700));
    breakdownColumn->addWidget(byCategory);
    auto* line = new QFrame(breakdownCard);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(css(colors::kBorder)));
    breakdownColumn->addWidget(line);
    auto* rows = new QWidget(breakdownCard);
    // The rows have a widget and layout of their own, so rebuildBreakdown() can empty it
    // completely without losing the heading and the rule above.
    m_breakdownRows = new QVBoxLayout(rows);
    m_breakdownRows->setContentsMargins(0, 0, 0, 0);
    m_breakdownRows->setSpacing(6);
    breakdownColumn->addWidget(rows);
    breakdownColumn->addStretch(1);

    auto* lower = new QWidget;
    auto* lowerRow = new QHBoxLayout(lower);
    lowerRow->setContentsMargins(0, 0, 0, 0);
    lowerRow->setSpacing(16);

    column->addWidget(new FadeInUp(header, 0));
    column->addWidget(new FadeInUp(m_periodSelector, 60));
    column->addWidget(new FadeInUp(tiles, 120));
    // The table takes what the breakdown leaves: its columns give way rather than push the breakdown off screen.
    auto* tableFade = new FadeInUp(tableCard, 180);
    tableFade->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // With the size hint ignored, this is the only lower limit on the table's width. Together with
    // the gap and the breakdown it makes 460 + 16 + 300 = 776, and 816 with the two side margins
    // of 20, which fits in the 840 below which the page scrolls sideways.
    tableFade->setMinimumWidth(460);
    lowerRow->addWidget(tableFade, 3);
    auto* breakdownFade = new FadeInUp(breakdownCard, 240);
    breakdownFade->setFixedWidth(kBreakdownWidth);
    lowerRow->addWidget(breakdownFade, 0, Qt::AlignTop);
    column->addWidget(lower, 1);
}

// Sorts a provider value into three cases, error first, then no data, then data. On an error or a
// missing value the previous records stay in the lists; only new data replaces them.
template <typename Record> void FinanceEntriesScreen::onEntries(const AsyncValue<QList<Record>>& value) {
    if (value.hasError()) {
        m_stateText = QString::fromUtf8("Erreur de chargement.\n") + value.errorMessage();
        QLayout* layout = m_error->layout();
        // takeAt() hands over the layout item but not the widget it refers to, so both are
        // deleted. Without this, each further error would stack another message under the last
        // one.
        while (QLayoutItem* item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        layout->addWidget(new EmptyState(m_stateText, KitIcon::Inbox));
        m_stack->setCurrentWidget(m_error);
        return;
    }
    if (!value.hasData()) {
        // During a reload the page already on screen stays, so the register does not flash back to
        // the skeleton.
        if (!value.isRefreshing())
            m_stack->setCurrentIndex(0);
        return;
    }
    m_stateText.clear();
    // The two lists are emptied and filled together, so that one index names the same entry in
    // both. Until update() has run, m_visible still holds indices into the former list, so no row
    // may be looked up in between.
    m_records.clear();
    m_entries.clear();
    for (const Record& r : *value.value()) {
        m_records << FinanceRecord(r);
        m_entries << financeEntry(r);
    }
    update();
    m_stack->setCurrentIndex(2);
}

// Recomputes in a fixed order, each step feeding on the previous one: the period narrows the
// entries, then category and search narrow the period. The breakdown is taken from the period, not
// from the visible rows, so the other categories remain available to tap while one is chosen. The
// name hides QWidget::update(), so a plain update() in this class runs this method and is not a
// repaint request.
void FinanceEntriesScreen::update() {
    const PeriodScope scope = scopeOf(m_period);
    m_inPeriod = entriesInPeriod(m_entries, scope);
    m_visible = visibleEntries(m_entries, m_inPeriod, m_filter);
    m_breakdown = breakdownByCategory(m_entries, m_inPeriod);
    m_figures = financeFigures(m_entries, m_inPeriod, m_visible, scope);
    m_count->setText(QString::number(m_visible.size()));
    rebuildTiles();
    rebuildBreakdown();
    const SideTexts& t = textsOf(m_side);
    const QRgb color = t.color;
    const QString prefix = t.amountPrefix;
    // The colour and prefix are copied into the function because it outlives this call. The
    // entries are read through `this` when a row is asked for, so each change to the lists has to
    // be followed by a new setRows().
    m_table->setRows(int(m_visible.size()), [this, color, prefix](int row) -> QList<TableCell> {
        const FinanceEntry& e = m_entries.at(m_visible.at(row));
        CellText label{e.label, true};
        // A stored note may be the literal text "null"; it is treated like an empty one and gets
        // no second line.
        if (!e.note.isEmpty() && e.note != QLatin1String("null"))
            label.sub = e.note;
        const TableCell category = e.category.isEmpty() ? TableCell::pill(QString::fromUtf8("—"), 0xFF2563EB)
                                                        : TableCell::pill(e.category, 0xFF2563EB);
        return {CellText{entryDateCell(e.date), false, QColor::fromRgba(colors::kMutedText)},
                label,
                category,
                CellText{e.paymentType, false, QColor::fromRgba(colors::kMutedText)},
                CellText{prefix + formatMoney(e.amount), true, QColor::fromRgba(color), Qt::AlignRight},
                TableCell::actions()};
    });
    // The empty state appears whenever nothing is left to list, including when the ledger has
    // entries but the period, category or search excludes them all.
    m_tableStack->setCurrentWidget(m_visible.isEmpty() ? m_emptyTable : static_cast<QWidget*>(m_table));
}

void FinanceEntriesScreen::rebuildTiles() {
    // The figures count on from what they show; the tiles are made again only when the main category changes.
    if (m_stats.size() == 4 && m_mainLabelShown == m_figures.mainLabel) {
        // The positions are those of the list built below: total, count, daily average, main
        // category. On the first call m_stats is empty, so the tiles are always built before they
        // are updated.
        m_stats.at(0)->figure()->setValue(m_figures.total);
        m_stats.at(1)->figure()->setValue(m_figures.count);
        m_stats.at(2)->figure()->setValue(m_figures.dailyAverage);
        m_stats.at(3)->figure()->setValue(m_figures.mainSum);
        return;
    }
    // This deletes the tiles m_stats still points to, so nothing may use that list until it is
    // assigned again just below.
    while (QLayoutItem* item = m_tiles->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const SideTexts& t = textsOf(m_side);
    const bool income = m_side == FinanceSide::Income;
    m_stats = {
        new MiniStat(t.totalLabel, m_figures.total, income ? KitIcon::Savings : KitIcon::Wallet, t.color, true),
        new MiniStat(QString::fromUtf8("Opérations"), m_figures.count, KitIcon::ReceiptLong, 0xFF2563EB, false),
        new MiniStat(QStringLiteral("Moyenne par jour"), m_figures.dailyAverage, KitIcon::DateRange, 0xFF7C3AED, true),
        new MiniStat(m_figures.mainLabel, m_figures.mainSum, KitIcon::PieChart, 0xFFF59E0B, true)};
    for (MiniStat* stat : m_stats)
        m_tiles->addWidget(stat, 1);
    // Only the label is remembered. If the same category leads with 7000 instead of 5000, the
    // tiles stay and their figures move; if another category takes the lead, all four are made
    // anew.
    m_mainLabelShown = m_figures.mainLabel;
}

void FinanceEntriesScreen::rebuildBreakdown() {
    while (QLayoutItem* item = m_breakdownRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_breakdown.isEmpty()) {
        m_breakdownRows->addWidget(new EmptyState(QString::fromUtf8("Rien sur la période."), KitIcon::Inbox));
        return;
    }
    // The total comes from the rows themselves, so the bars compare with one another: sums of 6000
    // and 2000 give shares of 0.75 and 0.25. Choosing a category does not alter them, as the
    // breakdown ignores that filter.
    double total = 0;
    for (const BreakdownRow& row : m_breakdown)
        total += row.sum;
    const QRgb color = textsOf(m_side).color;
    for (const BreakdownRow& row : m_breakdown) {
        const bool chosen = m_filter.categoryKey && *m_filter.categoryKey == row.key;
        // The key is copied for the tap handler, since the next update() replaces m_breakdown and
        // a reference into it would dangle.
        const QString key = row.key;
        m_breakdownRows->addWidget(new BreakdownRowView(row, total, chosen, color, [this, key] { tapBreakdown(key); }));
    }
}

// The selector is told as well, because the period can also be set from code, as refresh() does,
// and would otherwise keep showing the old choice.
void FinanceEntriesScreen::setPeriod(const DatePeriod& period) {
    m_period = period;
    m_periodSelector->setValue(period);
    update();
}

// The text is normalised once here, so "  Loyer " is kept as "loyer", and text made only of spaces
// becomes an empty search.
void FinanceEntriesScreen::setSearch(const QString& text) {
    m_filter.search = text.trimmed().toLower();
    update();
}

void FinanceEntriesScreen::tapBreakdown(const QString& key) {
    // The filter changes immediately, while the visible rows, figures and breakdown follow only
    // when the queued update() runs from the event loop. With `this` as context, Qt drops the call
    // if the screen is destroyed first.
    m_filter.categoryKey = tapCategory(m_filter.categoryKey, key);
    // Rebuilt later: the tapped row is still handling its own event.
    QMetaObject::invokeMethod(
        this, [this] { update(); }, Qt::QueuedConnection);
}

void FinanceEntriesScreen::refresh() {
    // Reset before setPeriod(), whose update() then already works with the empty filter, so one
    // pass brings the whole screen back to its defaults.
    m_filter = EntryFilter();
    if (m_topBar && m_topBar->searchBox()) {
        // Keeps clear() from announcing a text change, which would run setSearch() and an extra
        // update() while the old period is still set.
        const QSignalBlocker block(m_topBar->searchBox());
        m_topBar->searchBox()->clear();
    }
    setPeriod(DatePeriod::of(PeriodPreset::month));
    invalidateEntries(m_side, false);
}

QString FinanceEntriesScreen::countText() const {
    return m_count->text();
}

// Goes from the row on screen to the stored model: with m_visible {2, 5, 9}, row 1 is record 5.
// There is no range check, so callers test the row first.
FinanceRecord FinanceEntriesScreen::recordAt(int visibleRow) const {
    return m_records.at(m_visible.at(visibleRow));
}

void FinanceEntriesScreen::view(int visibleRow) {
    // The row number may come from outside or from before the last update(), so it is tested
    // against the present list; edit() and remove() do the same.
    if (visibleRow < 0 || visibleRow >= m_visible.size())
        return;
    openFinanceDetails(this, recordAt(visibleRow));
}

void FinanceEntriesScreen::edit(int visibleRow) {
    if (visibleRow < 0 || visibleRow >= m_visible.size())
        return;
    if (auto* nav = Navigator::of(this))
        nav->pushPage(new FinanceEntryForm(FinanceEntryForm::Record(recordAt(visibleRow))));
}

QCoro::Task<> FinanceEntriesScreen::remove(int visibleRow) {
    if (visibleRow < 0 || visibleRow >= m_visible.size())
        co_return;
    // Everything needed later is copied before the first co_await. While the dialog is open, a
    // reload may replace the lists, and the same row number could then mean another entry.
    const FinanceRecord record = recordAt(visibleRow);
    const FinanceEntry entry = m_entries.at(m_visible.at(visibleRow));
    const FinanceSide side = m_side;
    // No-break spaces inside the quotes, as French typography sets them.
    const QString message = QStringLiteral("«\u00A0") + entry.label + QStringLiteral("\u00A0» (") +
                            formatMoney(entry.amount) + QString::fromUtf8(") sera définitivement supprimé.");
    // Named, not a temporary of the co_await expression: GCC 12 destroys those twice.
    ConfirmAction onConfirm = [record, side](DialogPage* page) -> QCoro::Task<> {
        // The page can be destroyed while the deletion is awaited; the QPointer then turns null
        // instead of dangling.
        QPointer<DialogPage> dialog(page);
        auto write = [record, side]() -> QCoro::Task<SaveOutcome> {
            FinanceWrites::ContentChange change;
            if (const auto* e = std::get_if<ExpenseModel>(&record))
                change = co_await FinanceSaves::deleteExpense(*e);
            else
                change = co_await FinanceSaves::deleteIncome(std::get<IncomeModel>(record));
            // An entry that no longer exists gets its own message rather than the general failure
            // text. Only the entries are reloaded, as nothing was written that the cash journal
            // would have to reflect.
            if (change.outcome == FinanceWrites::ContentChange::Outcome::NotFound) {
                invalidateEntries(side, false); // the list is out of date
                co_return SaveOutcome::failed(kNotFoundText);
            }
            co_return SaveOutcome::of(change.result, kDeleteFailedText);
        };
        SaveRun run;
        run.form = page;
        run.busyText = QStringLiteral("Suppression...");
        run.write = write;
        run.failureText = kDeleteFailedText;
        run.successText = QString::fromUtf8("Supprimé");
        // Passes true, unlike the not-found case, so the cash journal is reloaded along with the
        // entries. Only the side is captured, so the callback does not depend on the screen still
        // existing.
        run.refresh = [side] { invalidateEntries(side, true); };
        co_await runSave(std::move(run));
        closeDialogOf(dialog, true);
    };
    co_await showAppConfirmDialog(this, textsOf(side).deleteTitle, message, QStringLiteral("Supprimer"), onConfirm);
}

} // namespace tindrel
