/*
 * Shows the cash journal: figures, filter chips and a table of movements that open the matching
 * invoice or finance record. Data arrives through onJournal(), is prepared on a worker pool and
 * lands in showJournal(), which fills the table and chips. A change of period or type then just
 * runs apply(), which recomputes the figures and picks the visible rows from the prepared journal.
 * m_entries and m_journal belong together, because the prepared rows refer to entries by index.
 * The screen class at the end puts this view in the page frame and adds a refresh action.
 */
#include "screens/cash_journal/cash_journal.h"

#include "core/util/format.h"
#include "exchange/table_export.h"
#include "provider/providers.h"
#include "screens/finance/finance_register.h"
#include "screens/invoice/due_invoice.h"
#include "screens/invoice/purchase_invoice.h"
#include "screens/invoice/sale_invoice.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/nav_table.h"
#include "shell/frame/navigator.h"
#include "shell/frame/top_bar.h"
#include "shell/kit/buttons.h"
#include "shell/kit/figure_kit.h"
#include "shell/kit/flow_layout.h"
#include "shell/kit/icons.h"
#include "shell/kit/kit_font.h"
#include "shell/kit/table_kit.h"
#include "shell/kit/text_block.h"

#include <QFontMetrics>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tindrel {

using namespace shell;

namespace {

constexpr QRgb kGreen = 0xFF16A34A;
constexpr QRgb kDarkGreen = 0xFF15803D;
constexpr QRgb kRed = 0xFFDC2626;
constexpr QRgb kBlue = 0xFF2563EB;
constexpr QRgb kGrey = 0xFF64748B;

// Draws a filled circle 10 px across on a transparent 20 px square. The chips show the icon at 12
// px, which makes the dot about 6 px wide.
QIcon dot(QRgb color) {
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Without a pen there is no outline to widen the circle.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(color));
    p.drawEllipse(QPointF(10, 10), 5, 5);
    return QIcon(pixmap);
}

} // namespace

// Matches the exact stored text, case and accents included; an unknown type falls through to grey.
// Accented names go through fromUtf8() because QLatin1String would read each byte of an accented
// letter as a character of its own.
QRgb journalTypeColor(const QString& type) {
    if (type == QLatin1String("Vente"))
        return kGreen;
    if (type == QLatin1String("Achat") || type == QLatin1String("Article"))
        return 0xFFF59E0B;
    if (type == QLatin1String("Encaissement") || type == QString::fromUtf8("Paiement dû"))
        return kBlue;
    if (type == QString::fromUtf8("Dépense"))
        return kRed;
    if (type == QLatin1String("Revenu"))
        return 0xFF7C3AED;
    return kGrey;
}

DailyTransaction::DailyTransaction(QWidget* parent)
    : QWidget(parent)
    , m_period(DatePeriod::of(PeriodPreset::today)) {
    setObjectName(QStringLiteral("DailyTransaction"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Holds three pages, of which one shows at a time: loading, failure and the journal itself.
    m_stack = new QStackedWidget;
    outer->addWidget(m_stack);

    m_loading = new QWidget;
    auto* loadingColumn = new QVBoxLayout(m_loading);
    loadingColumn->setContentsMargins(0, 0, 0, 0);
    loadingColumn->addWidget(new SkeletonBox(400, 16));
    loadingColumn->addStretch(1);

    // A failed load is read again in place, with a fixed text.
    m_failure = new QWidget;
    auto* failureColumn = new QVBoxLayout(m_failure);
    auto* failureState = new EmptyState(
        QStringLiteral("Erreur de chargement.\nLe journal de caisse n'a pas pu être lu."), KitIcon::Inbox);
    m_retry = makeFilledButton(QString::fromUtf8("Réessayer"));
    m_retry->setObjectName(QStringLiteral("journalRetry"));
    // Invalidating the provider is enough: the new state comes back through the watcher and
    // onJournal() switches the page.
    connect(m_retry, &QPushButton::clicked, this, [] { dailyTransactionProvider().invalidate(); });
    failureColumn->addStretch(1);
    failureColumn->addWidget(failureState);
    failureColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    failureColumn->addStretch(1);

    m_body = new QWidget;
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(8);
    // The selector's callback and outside callers share setPeriod(), which keeps the selector and
    // m_period equal.
    m_periodSelector = new PeriodSelector(m_period, [this](const DatePeriod& p) { setPeriod(p); });
    toolbar->addWidget(m_periodSelector);
    toolbar->addStretch(1);
    // The lines are gathered when the button is pressed, so the file follows the period and type
    // chosen at that moment.
    m_export = makeExcelExportButton([this] {
        exportTableToExcel(kJournalExportFile, journalExportHeaders(), exportLines(), QStringLiteral("Journal"));
    });
    m_export->setObjectName(QStringLiteral("journalExcel"));
    toolbar->addWidget(m_export);
    column->addLayout(toolbar);

    auto* tileRow = new QHBoxLayout;
    tileRow->setSpacing(12);
    // apply() fills these tiles by position, so their order matters. The net flow has two tiles, a
    // green one at index 2 and a red one at index 3, and one of them is visible at a time.
    m_tiles << new MiniStat(QString::fromUtf8("Entrées"), 0, KitIcon::TrendingDown, kGreen, true)
            << new MiniStat(QStringLiteral("Sorties"), 0, KitIcon::TrendingUp, kRed, true)
            << new MiniStat(QStringLiteral("Flux net"), 0, KitIcon::Calculate, kDarkGreen, true)
            << new MiniStat(QStringLiteral("Flux net"), 0, KitIcon::Calculate, kRed, true)
            << new MiniStat(QStringLiteral("Solde de caisse actuel"), 0, KitIcon::AccountBalance, kBlue, true);
    for (MiniStat* tile : std::as_const(m_tiles))
        tileRow->addWidget(tile, 1);
    // A net flow of 0 counts as green, so the red tile starts hidden.
    m_tiles[3]->hide();
    column->addLayout(tileRow);

    m_chipBox = new QWidget;
    m_chipFlow = new FlowLayout(m_chipBox, 8);
    m_chipFlow->setCentered(false);
    m_chipFlow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_chipBox);

    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("journalPanel"));
    panel->setStyleSheet(
        QStringLiteral("#journalPanel{background:white;border:1px solid #E5E7EB;border-radius:16px;}"));
    auto* shadow = new QGraphicsDropShadowEffect(panel);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(15, 23, 42, 20));
    panel->setGraphicsEffect(shadow);
    auto* panelColumn = new QVBoxLayout(panel);
    // The 1 px margin keeps the table from covering the panel's border.
    panelColumn->setContentsMargins(1, 1, 1, 1);
    m_panelStack = new QStackedWidget;
    // The eight columns must stay in the same order as the eight cells built in showJournal().
    m_table = new ModernTable({{QStringLiteral("Date"), 3, Qt::AlignLeft, std::nullopt, true},
                               {QStringLiteral("Type"), 2, Qt::AlignLeft, std::nullopt, true},
                               // Readable beside the amounts in the report hub's narrower
                               // panel, where the total gives way first.
                               {QString::fromUtf8("Libellé"), 4, Qt::AlignLeft, std::nullopt, false, 0, 120},
                               {QStringLiteral("Total"), 2, Qt::AlignRight, std::nullopt, true, 1},
                               {QString::fromUtf8("Entrée"), 2, Qt::AlignRight, std::nullopt, true},
                               {QStringLiteral("Sortie"), 2, Qt::AlignRight, std::nullopt, true},
                               {QStringLiteral("Solde"), 2, Qt::AlignRight, std::nullopt, true},
                               {QString(), 1, Qt::AlignLeft, 44.0}});
    m_table->setObjectName(QStringLiteral("journalTable"));
    // The row passed on is an index into m_journal.rows, the same one the cell callback receives.
    m_table->setOnRowTap([this](int row) { open(row); });
    m_empty = new EmptyState(QString::fromUtf8("Aucun mouvement sur la période."), KitIcon::AccountBalance);
    m_panelStack->addWidget(m_table);
    m_panelStack->addWidget(m_empty);
    // Keeps the panel from shrinking when the short empty message replaces the table.
    m_panelStack->setMinimumHeight(320);
    panelColumn->addWidget(m_panelStack);
    column->addWidget(panel, 1);

    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_failure);
    m_stack->addWidget(m_body);

    // The callback does nothing, because no part of the page shows the profile; open() reads the
    // value when a row is tapped.
    profileDetailsProvider().watch(this, [](const auto&) {});
    // watch() returns the present value, which is handled at once, and the callback handles later
    // ones. This stays last because onJournal() switches between pages built above.
    onJournal(dailyTransactionProvider().watch(this, [this](const auto& v) { onJournal(v); }));
}

// Turns the provider's state into a page: loading, failure, or a list that still has to be
// prepared.
void DailyTransaction::onJournal(const AsyncValue<QList<DailyTransactionModel>>& value) {
    if (value.isLoading()) {
        // During a refresh a journal already loaded stays on screen; the loading page appears only
        // when there is none to keep.
        if (!m_loaded)
            m_stack->setCurrentWidget(m_loading);
        return;
    }
    if (value.hasError()) {
        m_loaded = false;
        // Preparation still pending from an earlier list must not bring its journal up over the
        // failure page.
        m_prepareWork.drop();
        m_stack->setCurrentWidget(m_failure);
        return;
    }
    // The journal is prepared on the pool; the page counts as loading meanwhile,
    // and a newer list supersedes an older one.
    const QList<DailyTransactionModel> entries = *value.value();
    // Until showJournal() runs, setPeriod() and setType() just store their choice. A journal
    // already on screen stays visible meanwhile; the failure page gives way to the loading page.
    m_loaded = false;
    if (m_stack->currentWidget() == m_failure)
        m_stack->setCurrentWidget(m_loading);
    // The pool's lambda works on its own copy of the list and touches no member, so it shares no
    // state with the widget. The second lambda receives the result and updates the page.
    m_prepareWork.start(
        this, [entries] { return prepareJournal(entries); },
        [this, entries](PreparedJournal journal) { showJournal(entries, std::move(journal)); });
}

// Stores the list and its prepared form together, then fills table, chips and figures before the
// page is shown.
void DailyTransaction::showJournal(const QList<DailyTransactionModel>& entries, PreparedJournal journal) {
    m_entries = entries;
    m_journal = std::move(journal);
    m_table->setRows(int(m_journal.rows.size()), [this](int row) -> QList<TableCell> {
        const JournalRow& r = m_journal.rows.at(row);
        // A prepared row does not hold the movement itself but its index in m_entries, so
        // replacing one of the two without the other would pair rows with the wrong movements.
        const DailyTransactionModel& e = m_entries.at(r.entry);
        const QColor grey = QColor::fromRgba(kGrey);
        // Incoming and outgoing amounts share this helper: green for in, red for out, grey for the
        // remaining tone. Capturing the grey by reference is fine because the helper does not
        // outlive this call.
        auto amountCell = [&grey](double amount, bool inColumn) {
            const JournalAmountCell cell = journalAmountCell(amount, inColumn);
            const QColor colour = cell.tone == JournalAmountCell::Tone::in    ? QColor::fromRgba(kGreen)
                                  : cell.tone == JournalAmountCell::Tone::out ? QColor::fromRgba(kRed)
                                                                              : grey;
            return CellText{cell.text, false, colour, Qt::AlignRight};
        };
        const CellText in = amountCell(r.in, true);
        const CellText out = amountCell(r.out, false);
        // Expenses and income open a details view, so they get the info icon; the other types get
        // the print icon.
        const bool finance = e.type == QString::fromUtf8("Dépense") || e.type == QLatin1String("Revenu");
        return {CellText{formatTxDate(e.date), false, grey},
                TableCell::pill(e.type, journalTypeColor(e.type)),
                CellText{e.name, true},
                CellText{formatMoney(r.total), false, std::nullopt, Qt::AlignRight},
                in,
                out,
                CellText{formatMoney(r.balance), true, std::nullopt, Qt::AlignRight},
                TableCell::iconCell(finance ? KitIcon::Info : KitIcon::Print, kGrey)};
    });
    // Fresh rows start unfiltered, and apply() relies on this flag to know whether a filter has to
    // be lifted.
    m_tableShowsAll = true;
    m_loaded = true;
    // The chips must exist before apply(), which writes their texts and checked states.
    rebuildChips();
    apply();
    // Switched to last, so the page appears with its rows and figures in place.
    m_stack->setCurrentWidget(m_body);
}

void DailyTransaction::rebuildChips() {
    // The same types keep their chips, so a refresh does not rebuild them. The second test makes
    // the first build happen even for an empty journal, when both type lists are empty and
    // therefore equal.
    if (m_chipTypes == m_journal.types && !m_chips.isEmpty())
        return;
    for (QPushButton* chip : std::as_const(m_chips))
        delete chip;
    m_chips.clear();
    m_chipTypes = m_journal.types;
    // Chips are created without text; apply() sets it, since it depends on the current figures.
    auto* all = makeFilterChip(QString(), m_chipBox, ChipTone::Blue);
    all->setObjectName(QStringLiteral("journalChipAll"));
    connect(all, &QPushButton::clicked, this, [this] { setType(std::nullopt); });
    m_chipFlow->addWidget(all);
    m_chips << all;
    for (const QString& type : std::as_const(m_chipTypes)) {
        auto* chip = makeFilterChip(QString(), m_chipBox, ChipTone::Blue);
        chip->setIcon(dot(journalTypeColor(type)));
        chip->setIconSize(QSize(12, 12));
        // The type is captured by value, because m_chipTypes is replaced at the next rebuild.
        connect(chip, &QPushButton::clicked, this, [this, type] { setType(type); });
        m_chipFlow->addWidget(chip);
        m_chips << chip;
    }
}

// Recomputes all that depends on the period and type: the tiles, the chips and the visible rows.
// It needs a prepared journal, so callers check m_loaded first or, like showJournal(), have just
// set it.
void DailyTransaction::apply() {
    m_figures = journalFigures(m_journal, m_period.start.toMSecsSinceEpoch(), m_period.end.toMSecsSinceEpoch(), m_type);
    // Both net flow tiles receive the value; the sign of the flow decides which one is seen.
    const bool green = netIsGreen();
    m_tiles[0]->figure()->setValue(m_figures.in);
    m_tiles[1]->figure()->setValue(m_figures.out);
    m_tiles[2]->figure()->setValue(m_figures.net);
    m_tiles[3]->figure()->setValue(m_figures.net);
    m_tiles[2]->setVisible(green);
    m_tiles[3]->setVisible(!green);
    m_tiles[4]->figure()->setValue(m_figures.balance);

    const QStringList texts = journalChipTexts(m_journal, m_figures);
    // Texts and chips run in parallel: index 0 is the chip for all types, index i the type at i -
    // 1. The double bound guards against lists of different length.
    for (int i = 0; i < m_chips.size() && i < texts.size(); ++i) {
        if (m_chips[i]->text() != texts[i]) {
            m_chips[i]->setText(texts[i]);
            // Wide enough for the text in bold, as the chosen chip shows it.
            QFont bold = m_chips[i]->font();
            bold.setBold(true);
            // With an icon the chip needs its 12 px plus 6 px of gap. A bold text of 60 px then
            // gives a minimum width of 60 + 18 + 36 = 114 px, or 96 px without an icon.
            const int icon = m_chips[i]->icon().isNull() ? 0 : m_chips[i]->iconSize().width() + 6;
            m_chips[i]->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(texts[i]) + icon + 36);
        }
        // No chosen type checks the first chip. Otherwise the chip whose type matches is checked:
        // chip 2 stands for m_chipTypes.at(1).
        const bool chosen = i == 0 ? !m_type : (m_type && *m_type == m_chipTypes.at(i - 1));
        m_chips[i]->setChecked(chosen);
    }

    const QList<int>& shown = m_figures.shown;
    // When every row is visible the filter is lifted, and only if one was set, so repeated calls
    // do not reset an unfiltered table.
    if (shown.size() == m_table->itemCount()) {
        if (!m_tableShowsAll)
            m_table->showAllRows();
        m_tableShowsAll = true;
    } else {
        m_table->setShownRows(shown);
        m_tableShowsAll = false;
    }
    // The cast gives both branches a common type, as the empty state and the table are unrelated
    // widget classes.
    QWidget* panel = shown.isEmpty() ? static_cast<QWidget*>(m_empty) : m_table;
    if (m_panelStack->currentWidget() != panel)
        m_panelStack->setCurrentWidget(panel);
}

void DailyTransaction::setPeriod(const DatePeriod& period) {
    m_period = period;
    // Updates the selector when the change came from outside. When it came from the selector
    // itself the values are already equal and nothing is set back.
    if (!(m_periodSelector->value() == period))
        m_periodSelector->setValue(period);
    // Before the journal is ready the period is just remembered; showJournal() applies it later.
    if (m_loaded)
        apply();
}

void DailyTransaction::setType(const std::optional<QString>& type) {
    // An empty optional means all types. As with the period, the choice is kept until there is a
    // journal to filter.
    m_type = type;
    if (m_loaded)
        apply();
}

QList<double> DailyTransaction::tileValues() const {
    // Four values for five tiles, since the two net flow tiles share one.
    return {m_figures.in, m_figures.out, m_figures.net, m_figures.balance};
}

QStringList DailyTransaction::chipTexts() const {
    QStringList out;
    for (QPushButton* chip : m_chips)
        out << chip->text();
    return out;
}

bool DailyTransaction::netIsGreen() const {
    // Equal amounts count as green: 100 in and 100 out show a net flow of 0 in the green tile.
    return m_figures.in >= m_figures.out;
}

bool DailyTransaction::showsFailure() const {
    return m_stack->currentWidget() == m_failure;
}

bool DailyTransaction::tableEmpty() const {
    return m_panelStack->currentWidget() == m_empty;
}

QString DailyTransaction::emptyText() const {
    return m_empty->messageLabel()->text();
}

QList<QVariantList> DailyTransaction::exportLines() const {
    // Exports the rows now visible, not the whole journal.
    return journalExportLines(m_entries, m_journal, m_figures.shown);
}

// Opens the document behind a table row. The type decides which of the movement's optional records
// is used; a missing record or a type not listed here opens nothing.
void DailyTransaction::open(int row) {
    if (row < 0 || row >= m_journal.rows.size())
        return;
    const auto profileValue = profileDetailsProvider().read();
    // The invoices need the shop's profile, so a tap does nothing until it has loaded.
    if (!profileValue.hasData())
        return;
    const PersonalInformationModel profile = *profileValue.value();
    // The same two steps as in the table: from the row to its prepared form, then by index to the
    // movement.
    const DailyTransactionModel& e = m_entries.at(m_journal.rows.at(row).entry);
    if (e.type == QLatin1String("Vente")) {
        if (e.saleTransactionModel)
            pushPage(this, new SaleInvoice(*e.saleTransactionModel, profile));
    } else if (e.type == QLatin1String("Article")) {
        if (e.purchaseArticleTransactionModel)
            pushPage(this, new PurchaseArticleInvoice(*e.purchaseArticleTransactionModel, profile, false));
    } else if (e.type == QLatin1String("Achat")) {
        if (e.purchaseTransactionModel)
            pushPage(this, new PurchaseInvoice(*e.purchaseTransactionModel, profile, false));
    } else if (e.type == QLatin1String("Encaissement") || e.type == QString::fromUtf8("Paiement dû")) {
        if (e.dueTransactionModel)
            pushPage(this, new DueInvoice(*e.dueTransactionModel, profile));
    } else if (e.type == QString::fromUtf8("Dépense")) {
        if (e.expenseModel)
            openFinanceDetails(this, FinanceRecord(*e.expenseModel));
    } else if (e.type == QLatin1String("Revenu")) {
        if (e.incomeModel)
            openFinanceDetails(this, FinanceRecord(*e.incomeModel));
    }
}

// ---- The page ---------------------------------------------------------------

DailyTransactionScreen::DailyTransactionScreen(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("DailyTransactionScreen"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto* title = plainLabel(QStringLiteral("Journal de caisse"));
    title->setFont(kitFont(24, 800));
    title->setStyleSheet(QStringLiteral("color:#0F172A;"));
    column->addWidget(new FadeInUp(title));
    m_view = new DailyTransaction;
    column->addWidget(m_view, 1);

    TopBar::Options bar;
    bar.showRefresh = true;
    // Refreshes the profile along with the journal, since the invoices opened from a row print
    // both. The view picks up the new state through its own watchers.
    bar.onRefresh = [] {
        dailyTransactionProvider().invalidate();
        profileDetailsProvider().invalidate();
    };
    // The frame is built around the scrollable content, and its top bar is kept for later access.
    m_topBar = fillWithFrame(this, NavIndex::kDailyTransaction, bar, bodyScroll(content))->topBar();
}

} // namespace tindrel
