/*
 * Shows what customers owe, or what is owed to suppliers, as figures, a filtered table and a list
 * of payments. onParties and onPayments keep the full lists in m_all and m_allPayments; reloadMode
 * narrows them to the mode in force, m_parties and m_payments, and redraws. Search and the debtors
 * chip go through m_filterValue to update, which picks rows and leaves the figures alone. A row
 * number means a place in m_parties throughout: in the filter, the table and collect, which opens
 * the payment page.
 */
#include "screens/due_list/due_list.h"

#include "core/connectivity.h"
#include "core/util/format.h"
#include "core/util/numbers.h"
#include "core/util/text_fold.h"
#include "provider/providers.h"
#include "screens/due_collection/due_payment_page.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/nav_table.h"
#include "shell/frame/navigator.h"
#include "shell/frame/top_bar.h"
#include "shell/kit/buttons.h"
#include "shell/kit/figure_kit.h"
#include "shell/kit/kit_font.h"
#include "shell/kit/table_kit.h"
#include "shell/kit/text_block.h"
#include "shell/overlay/app_overlay.h"
#include "shell/theme/colors.h"

#include <QDate>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tindrel {

using namespace shell;

namespace {

constexpr QRgb kAmber = 0xFFF59E0B;
constexpr QRgb kRed = 0xFFDC2626;
constexpr QRgb kGreen = 0xFF16A34A;
constexpr QRgb kViolet = 0xFF7C3AED;
constexpr QRgb kBlue = 0xFF2563EB;
constexpr QRgb kGrey = 0xFF64748B;
constexpr QRgb kMuted = 0xFF94A3B8;

// A white card with a header, a thin divider and a body that fills the rest.
QFrame* makePanel(const QString& name, QWidget* header, QWidget* body) {
    auto* card = new QFrame;
    card->setObjectName(name);
    // The selector names this card, so its border and background do not spread to the widgets
    // inside it.
    card->setStyleSheet(QStringLiteral("#%1{background:white;border:1px solid #E5E7EB;border-radius:16px;}").arg(name));
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(15, 23, 42, 18));
    card->setGraphicsEffect(shadow);
    auto* column = new QVBoxLayout(card);
    // One pixel stays free on each side so that the header and body do not cover the border.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    auto* headerBox = new QWidget;
    auto* headerLayout = new QHBoxLayout(headerBox);
    headerLayout->setContentsMargins(16, 12, 16, 12);
    headerLayout->addWidget(header);
    column->addWidget(headerBox);
    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:#E5E7EB;border:none;"));
    column->addWidget(divider);
    column->addWidget(body, 1);
    return card;
}

// A zero or negative balance is no debt. reloadMode makes the same test for the pill's colour, so
// the two must change together, or a blue pill would do nothing when tapped.
bool isDebtor(const CustomerModel& p) {
    return toNum(p.dueAmount) > 0;
}

} // namespace

DueList::DueList(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("DueList"));

    m_stack = new QStackedWidget;
    m_loading = new QWidget;
    auto* loadingColumn = new QVBoxLayout(m_loading);
    loadingColumn->setContentsMargins(20, 20, 20, 20);
    auto* box = new SkeletonBox(200);
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    loadingColumn->addWidget(box, 1);
    m_error = new EmptyState(QString(), KitIcon::Inbox);
    buildBody();
    // The order counts: onParties selects the body by its index, 2, because the page in the stack
    // is the scroll wrapper and not m_body itself.
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_error);
    m_stack->addWidget(bodyScroll(m_body));

    TopBar::Options bar;
    bar.showSearch = true;
    bar.showRefresh = true;
    bar.onSearch = [this](const QString& text) { setSearch(text); };
    bar.onRefresh = [this] { refresh(); };
    m_topBar = fillWithFrame(this, NavIndex::kDueList, bar, m_stack)->topBar();

    // Payments come first: with no parties yet they are merely stored, and a parties list then
    // draws the page with both. buildBody must have run before, as both handlers write to its
    // widgets.
    onPayments(dueTransactionProvider().watch(this, [this](const auto& v) { onPayments(v); }));
    onParties(allCustomerProvider().watch(this, [this](const auto& v) { onParties(v); }));
}

DueList::~DueList() = default;

void DueList::buildBody() {
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("dueListBody"));
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto* header = new QWidget;
    auto* headRow = new QHBoxLayout(header);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->setSpacing(8);
    auto* title = plainLabel(QStringLiteral("Paiements dus"), header);
    title->setFont(kitFont(22, 800));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(colors::css(colors::kStrongText)));
    headRow->addWidget(title);
    headRow->addStretch(1);
    m_customersButton = makeFilterChip(QStringLiteral("Clients"), header);
    m_customersButton->setIcon(kitIcon(KitIcon::People, kBlue, 18));
    m_suppliersButton = makeFilterChip(QStringLiteral("Fournisseurs"), header);
    m_suppliersButton->setIcon(kitIcon(KitIcon::LocalShipping, kBlue, 18));
    connect(m_customersButton, &QPushButton::clicked, this, [this] { setSupplierMode(false); });
    connect(m_suppliersButton, &QPushButton::clicked, this, [this] { setSupplierMode(true); });
    headRow->addWidget(m_customersButton);
    headRow->addWidget(m_suppliersButton);

    auto* tiles = new QWidget;
    m_tileRow = new QHBoxLayout(tiles);
    m_tileRow->setContentsMargins(0, 0, 0, 0);
    m_tileRow->setSpacing(12);

    // The parties card.
    auto* partiesHeader = new QWidget;
    auto* partiesHeadRow = new QHBoxLayout(partiesHeader);
    partiesHeadRow->setContentsMargins(0, 0, 0, 0);
    m_debtorsChip = makeFilterChip(QString::fromUtf8("Uniquement avec solde dû"), partiesHeader);
    connect(m_debtorsChip, &QPushButton::clicked, this, [this](bool on) { setDebtorsOnly(on); });
    partiesHeadRow->addWidget(m_debtorsChip);
    partiesHeadRow->addStretch(1);
    m_count = plainLabel(QString(), partiesHeader);
    m_count->setStyleSheet(QStringLiteral("color:#64748B;font-size:13px;"));
    partiesHeadRow->addWidget(m_count);

    m_tableStack = new QStackedWidget;
    // The row builder in reloadMode must fill these five columns in the same order, with the
    // settle pill last.
    m_table = new ModernTable({{QString(), 1, Qt::AlignLeft, 52.0},
                               {QStringLiteral("Nom"), 4},
                               {QString::fromUtf8("Téléphone"), 2},
                               {QString::fromUtf8("Solde dû"), 2, Qt::AlignRight, std::nullopt, true},
                               {QString(), 1, Qt::AlignLeft, 150.0}});
    // The settle button is drawn as a pill; only its cell answers, and only for a debtor.
    m_table->setOnCellTap([this](int row, int column) {
        if (column != kButtonColumn)
            return false;
        // collect is a coroutine: it runs to its first wait and carries on after the returned task
        // is dropped, so the tap is answered without waiting for the connection check.
        collect(row);
        return true;
    });
    m_emptyTable = new EmptyState(QString(), KitIcon::CheckCircle);
    m_tableStack->addWidget(m_table);
    m_tableStack->addWidget(m_emptyTable);
    m_tableStack->setMinimumHeight(380);
    auto* partiesCard = makePanel(QStringLiteral("duePartiesCard"), partiesHeader, m_tableStack);

    // The payments card.
    m_paymentsTitle = plainLabel(QString());
    m_paymentsTitle->setFont(kitFont(15, 700));
    m_paymentsStack = new QStackedWidget;
    m_paymentsList = new QWidget;
    m_paymentsColumn = new QVBoxLayout(m_paymentsList);
    m_paymentsColumn->setContentsMargins(16, 8, 16, 8);
    m_paymentsColumn->setSpacing(0);
    auto* paymentsScroll = new QScrollArea;
    paymentsScroll->setWidgetResizable(true);
    paymentsScroll->setFrameShape(QFrame::NoFrame);
    paymentsScroll->setWidget(m_paymentsList);
    m_noPayments = new EmptyState(QString::fromUtf8("Aucun paiement enregistré."), KitIcon::Inbox);
    m_paymentsStack->addWidget(paymentsScroll);
    m_paymentsStack->addWidget(m_noPayments);
    auto* paymentsCard = makePanel(QStringLiteral("duePaymentsCard"), m_paymentsTitle, m_paymentsStack);

    auto* cards = new QWidget;
    auto* cardRow = new QHBoxLayout(cards);
    cardRow->setContentsMargins(0, 0, 0, 0);
    cardRow->setSpacing(16);
    cardRow->addWidget(new FadeInUp(partiesCard, 120), 3);
    cardRow->addWidget(new FadeInUp(paymentsCard, 180), 2);

    column->addWidget(new FadeInUp(header, 0));
    column->addWidget(new FadeInUp(tiles, 60));
    column->addWidget(cards, 1);
}

// A list that is fresh or being refreshed shows the body, so a refresh keeps the old rows on
// screen. An error without a list shows its message, and anything else the loader. Both of these
// clear m_haveParties, which makes onPayments store its list without drawing.
void DueList::onParties(const AsyncValue<QList<CustomerModel>>& value) {
    const QList<CustomerModel>* list =
        value.hasData() ? value.value() : (value.isRefreshing() ? value.latestValue() : nullptr);
    if (!list && value.hasError()) {
        m_haveParties = false;
        m_stateText = QStringLiteral("Impossible de charger les contacts.\n") + value.errorMessage();
        m_error->messageLabel()->setText(m_stateText);
        m_stack->setCurrentWidget(m_error);
        return;
    }
    if (!list) {
        m_haveParties = false;
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    m_stateText.clear();
    m_haveParties = true;
    m_all = *list;
    reloadMode();
    m_stack->setCurrentIndex(2);
}

void DueList::onPayments(const AsyncValue<QList<DueTransactionModel>>& value) {
    // Pending or failed: the content shows with no payment.
    m_allPayments = value.hasData() ? *value.value() : QList<DueTransactionModel>();
    if (!m_haveParties)
        return;
    // The payments are narrowed to the parties of the mode. The figures are redrawn too, because
    // the amount paid this month comes from the payments; the table does not depend on them.
    m_payments = duePaymentsOfMode(m_allPayments, m_parties);
    showFigures();
    showPayments();
}

// Rebuilds all that depends on the mode or the parties. m_parties comes first, since the payments,
// the filter rows and the table rows derive from it; update comes last, since it needs the new
// filter rows.
void DueList::reloadMode() {
    const bool s = m_supplierMode;
    m_customersButton->setChecked(!s);
    m_suppliersButton->setChecked(s);
    m_paymentsTitle->setText(paymentsTitle());

    m_parties = duePartiesOfMode(m_all, s);
    m_payments = duePaymentsOfMode(m_allPayments, m_parties);
    QList<DueListRow> rows;
    // One filter row for each party, in the same order, so that an index from the filter is valid
    // in m_parties.
    rows.reserve(m_parties.size());
    for (const CustomerModel& p : std::as_const(m_parties))
        rows << dueListRow(p);
    m_filter.setRows(std::move(rows));

    const QString action = s ? QString::fromUtf8("Régler") : QStringLiteral("Encaisser");
    // The lambda reads m_parties by row number, so the row count must be set again whenever
    // m_parties is replaced; a larger old count would reach past its end.
    m_table->setRows(int(m_parties.size()), [this, s, action](int row) -> QList<TableCell> {
        const CustomerModel& p = m_parties.at(row);
        const double due = toNum(p.dueAmount);
        const bool debtor = due > 0;
        const QString initial = p.customerName.isEmpty() ? QStringLiteral("?") : p.customerName.left(1).toUpper();
        CellText name{p.customerName, true};
        if (!s)
            name.sub = p.type;
        QList<TableCell> cells{
            TableCell::pill(initial, debtor ? kAmber : 0xFF15803D), name,
            CellText{p.phoneNumber.isEmpty() ? QString::fromUtf8("—") : p.phoneNumber, false, QColor::fromRgba(kGrey)}};
        // Both kinds of cell sort by the number: as text, "10 000" would come before "9 000", and
        // "À jour" holds no amount at all. sortBy applies to whichever cell the condition picked.
        cells << (debtor ? TableCell(CellText{formatMoney(due), true, QColor::fromRgba(kAmber), Qt::AlignRight})
                         : TableCell(
                               CellText{QString::fromUtf8("À jour"), false, QColor::fromRgba(kGreen), Qt::AlignRight}))
                     .sortBy(due);
        // Greyed when there is nothing to settle: the tap then does nothing.
        cells << TableCell::pill(action, debtor ? kBlue : kMuted);
        return cells;
    });
    // The table has just been given all its rows, so the record of what it shows starts over.
    // Without this, update could find the same filtered rows as before and leave the new table
    // unfiltered.
    m_tableShowsAll = true;
    m_shown.clear();
    showFigures();
    showPayments();
    update();
}

// The figures cover every party of the mode, including those hidden by the search or the chip.
void DueList::showFigures() {
    const bool s = m_supplierMode;
    m_figures = dueListFigures(m_parties, m_payments, QDate::currentDate());
    const QStringList labels{s ? QString::fromUtf8("Total dû aux fournisseurs")
                               : QString::fromUtf8("Total à encaisser"),
                             s ? QString::fromUtf8("Fournisseurs à régler") : QString::fromUtf8("Clients débiteurs"),
                             s ? QString::fromUtf8("Réglé ce mois-ci") : QString::fromUtf8("Encaissé ce mois-ci"),
                             m_figures.hasLargest ? QString::fromUtf8("Plus gros solde · ") + m_figures.largestName
                                                  : QStringLiteral("Plus gros solde")};
    // The largest debtor's name is part of the fourth label, so a change of that name renews the
    // tiles just as a change of mode does. m_statLabels starts empty, so the first call makes the
    // four tiles indexed below.
    if (labels != m_statLabels) {
        // A tile's label is fixed when it is made: new labels, new tiles.
        for (MiniStat* stat : std::as_const(m_stats)) {
            m_tileRow->removeWidget(stat);
            stat->deleteLater();
        }
        m_stats = {new MiniStat(labels[0], 0, KitIcon::Wallet, kAmber, true),
                   new MiniStat(labels[1], 0, KitIcon::People, kRed, false),
                   new MiniStat(labels[2], 0, KitIcon::TrendingUp, kGreen, true),
                   new MiniStat(labels[3], 0, KitIcon::Money, kViolet, true)};
        for (MiniStat* stat : std::as_const(m_stats))
            m_tileRow->addWidget(stat, 1);
        m_statLabels = labels;
    }
    m_stats[0]->figure()->setValue(m_figures.totalDue);
    m_stats[1]->figure()->setValue(m_figures.debtors);
    m_stats[2]->figure()->setValue(m_figures.paidThisMonth);
    m_stats[3]->figure()->setValue(m_figures.hasLargest ? m_figures.largestDue : 0);
}

// Gives the name, the date with what remains, and the amount paid, or an empty list for an index
// out of range or past the display limit. A payment of 2000 that leaves 3000 reads "reste" with
// 3000; one that leaves nothing reads "soldé".
QStringList DueList::paymentTexts(int index) const {
    if (index < 0 || index >= m_payments.size() || index >= kPaymentsShown)
        return {};
    const DueTransactionModel& t = m_payments.at(index);
    const QString when = formatTxDate(t.purchaseDate) +
                         (t.dueAmountAfterPay > 0 ? QStringLiteral(" · reste ") + formatMoney(t.dueAmountAfterPay)
                                                  : QString::fromUtf8(" · soldé"));
    return {t.customerName, when, formatMoney(t.payDueAmount)};
}

void DueList::showPayments() {
    // takeAt hands over the layout item but does not delete its widget, so each is released
    // separately. The closing stretch is an item without a widget, hence the test.
    while (QLayoutItem* item = m_paymentsColumn->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    // Takes the first payments in the order duePaymentsOfMode gave them. paymentTexts has the same
    // limit, so each index here yields the three texts read below.
    const int count = int(std::min<qsizetype>(m_payments.size(), kPaymentsShown));
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            auto* divider = new QFrame;
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background:#F1F5F9;border:none;"));
            m_paymentsColumn->addWidget(divider);
        }
        const QStringList texts = paymentTexts(i);
        auto* line = new QWidget;
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 10, 0, 10);
        row->setSpacing(12);
        auto* badge = new QLabel;
        badge->setFixedSize(32, 32);
        badge->setAlignment(Qt::AlignCenter);
        badge->setText(QString::fromUtf8("↙"));
        badge->setStyleSheet(QStringLiteral("background:#DCFCE7;color:#16A34A;border-radius:16px;font-weight:700;"));
        row->addWidget(badge);
        auto* texts2 = new QVBoxLayout;
        texts2->setSpacing(2);
        auto* name = plainLabel(texts.at(0));
        name->setFont(kitFont(14, 600));
        auto* when = plainLabel(texts.at(1));
        when->setStyleSheet(QStringLiteral("color:#64748B;font-size:12px;"));
        texts2->addWidget(name);
        texts2->addWidget(when);
        row->addLayout(texts2, 1);
        auto* amount = plainLabel(texts.at(2));
        amount->setFont(kitFont(14, 700));
        amount->setStyleSheet(QStringLiteral("color:#16A34A;"));
        row->addWidget(amount);
        m_paymentsColumn->addWidget(line);
    }
    // Takes up the spare height, so that a few lines stay at the top instead of spreading over the
    // card.
    m_paymentsColumn->addStretch(1);
    m_paymentsStack->setCurrentWidget(count == 0 ? static_cast<QWidget*>(m_noPayments) : m_paymentsStack->widget(0));
}

// Applies the filter and refreshes the count, the table and the empty note. The name hides
// QWidget::update, so a plain update() in this class comes here and is not a repaint request. It
// may run before the parties load: the lists are then empty and the loader stays in front.
void DueList::update() {
    m_filterValue = DueListFilter::of(m_filterValue.query, m_filterValue.debtorsOnly);
    const QList<int> before = m_shown;
    m_shown = m_filter.apply(m_filterValue);
    m_debtorsChip->setChecked(m_filterValue.debtorsOnly);
    const QString count = countText();
    if (m_count->text() != count)
        m_count->setText(count);
    // The table is called when its rows change. With 10 parties and 3 matches it gets those 3;
    // another letter that keeps the same 3 calls nothing, and clearing the search calls
    // showAllRows once.
    if (m_shown.size() == m_parties.size()) {
        if (!m_tableShowsAll)
            m_table->showAllRows();
        m_tableShowsAll = true;
    } else if (m_tableShowsAll || m_shown != before) {
        m_table->setShownRows(m_shown);
        m_tableShowsAll = false;
    }
    m_emptyTable->messageLabel()->setText(emptyText());
    m_tableStack->setCurrentWidget(m_shown.isEmpty() ? static_cast<QWidget*>(m_emptyTable) : m_table);
}

void DueList::setSupplierMode(bool supplierMode) {
    // Clicking the chip already active would uncheck it, so both states are set before the early
    // return. The search and the debtors chip carry over to the other mode, as m_filterValue is
    // not touched.
    m_customersButton->setChecked(!supplierMode);
    m_suppliersButton->setChecked(supplierMode);
    if (supplierMode == m_supplierMode)
        return;
    m_supplierMode = supplierMode;
    // Without parties there is nothing to rebuild but the title; onParties calls reloadMode with
    // the new mode once they arrive.
    if (m_haveParties)
        reloadMode();
    else
        m_paymentsTitle->setText(paymentsTitle());
}

void DueList::setDebtorsOnly(bool debtorsOnly) {
    m_filterValue.debtorsOnly = debtorsOnly;
    update();
}

void DueList::setSearch(const QString& text) {
    // Blanks alone become an empty query, because the text is trimmed before it is folded.
    m_filterValue.query = foldForSearch(text.trimmed());
    update();
}

// Nothing is redrawn here: the new lists come back through the two watchers set in the
// constructor.
void DueList::refresh() {
    allCustomerProvider().invalidate();
    dueTransactionProvider().invalidate();
}

QString DueList::countText() const {
    // French keeps the singular for 0: "0 client", "1 client", "2 clients".
    const qsizetype n = m_shown.size();
    return QString::number(n) + QLatin1Char(' ') +
           (m_supplierMode ? QStringLiteral("fournisseur") : QStringLiteral("client")) +
           (n >= 2 ? QStringLiteral("s") : QString());
}

QString DueList::emptyText() const {
    return m_filterValue.debtorsOnly ? QString::fromUtf8("Aucun solde dû. Tout est à jour 🎉")
                                     : QStringLiteral("Aucun contact.");
}

bool DueList::tableEmpty() const {
    return m_tableStack->currentWidget() == m_emptyTable;
}

QString DueList::paymentsTitle() const {
    return m_supplierMode ? QString::fromUtf8("Derniers règlements") : QStringLiteral("Derniers encaissements");
}

bool DueList::paymentsEmpty() const {
    return m_paymentsStack->currentWidget() == m_noPayments;
}

QCoro::Task<> DueList::collect(int row) {
    // Stops a tap on a greyed pill, and a row number that is no longer within the list.
    if (row < 0 || row >= m_parties.size() || !isDebtor(m_parties.at(row)))
        co_return;
    // Copied before the wait, because a reload meanwhile may replace m_parties and put another
    // party at this row, or none.
    const CustomerModel party = m_parties.at(row);
    QPointer<DueList> self(this);
    if (!co_await checkInternet()) {
        AppOverlay::showInfo(kOfflineText);
        co_return;
    }
    // The wait may outlast the page, so the pointer is tested before the navigator is looked up
    // through it.
    if (!self)
        co_return;
    // Two quick taps can both get here: the first pushes the payment page, the second finds this
    // page covered and stops. The same test holds when the user has moved to another page during
    // the check.
    if (auto* nav = Navigator::of(self); !nav || !nav->isOnTop(self))
        co_return;
    pushPage(self, new ShowDuePaymentPopUp2(party));
}

} // namespace tindrel
