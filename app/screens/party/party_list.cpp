/*
 * Shows the customers or the suppliers as a searchable, filterable table with figures above it.
 * Lists from allCustomerProvider arrive in onParties(), which picks the loading, error or body
 * page, keeps the parties of this mode and refills table, figures and chips. Search and chips
 * change only m_filterValue and then call update(), which narrows the table without reading the
 * list again. Row numbers throughout are indexes into m_parties, so the table, the filter rows and
 * that list must be replaced together. Adding, editing and deleting go through dialogs, and
 * invalidating the provider brings the changed list back here.
 */
#include "screens/party/party_list.h"

#include "core/connectivity.h"
#include "core/links.h"
#include "core/util/format.h"
#include "core/util/numbers.h"
#include "core/util/text_fold.h"
#include "model/party_rules.h"
#include "provider/providers.h"
#include "repository/party_writes.h"
#include "screens/party/party_form.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/nav_table.h"
#include "shell/frame/top_bar.h"
#include "shell/kit/buttons.h"
#include "shell/kit/figure_kit.h"
#include "shell/kit/flow_layout.h"
#include "shell/kit/kit_font.h"
#include "shell/kit/save_run.h"
#include "shell/kit/table_kit.h"
#include "shell/kit/text_block.h"
#include "shell/overlay/app_overlay.h"
#include "shell/theme/colors.h"

#include <QFrame>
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

constexpr QRgb kBlue = 0xFF2563EB;
constexpr QRgb kAmber = 0xFFF59E0B;
constexpr QRgb kRed = 0xFFDC2626;
constexpr QRgb kGreen = 0xFF16A34A;
constexpr QRgb kGrey = 0xFF64748B;

// For display only; the party keeps its empty text, which actionsFor() tests for the phone.
QString orDash(const QString& text) {
    return text.isEmpty() ? QString::fromUtf8("—") : text;
}

} // namespace

PartyListScreen::PartyListScreen(bool supplierMode, QWidget* parent)
    : QWidget(parent)
    , m_supplierMode(supplierMode) {
    setObjectName(supplierMode ? QStringLiteral("SupplierList") : QStringLiteral("CustomerList"));

    m_stack = new QStackedWidget;
    m_loading = new QWidget;
    auto* loadingColumn = new QVBoxLayout(m_loading);
    loadingColumn->setContentsMargins(20, 20, 20, 20);
    loadingColumn->setSpacing(16);
    loadingColumn->addWidget(new SkeletonBox(100));
    auto* second = new SkeletonBox(80);
    second->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    loadingColumn->addWidget(second, 1);
    m_error = new EmptyState(QString(), KitIcon::Error);
    buildBody();
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_error);
    // The body goes in wrapped by bodyScroll(), so m_body is not itself a page of the stack:
    // onParties() selects it by index 2. The order loading, error, body must therefore stay.
    m_stack->addWidget(bodyScroll(m_body));

    TopBar::Options bar;
    bar.showSearch = true;
    bar.showRefresh = true;
    bar.onSearch = [this](const QString& text) { setSearch(text); };
    bar.onRefresh = [this] { refresh(); };
    m_topBar = fillWithFrame(this, supplierMode ? NavIndex::kSuppliers : NavIndex::kCustomers, bar, m_stack)->topBar();

    // Comes last because onParties() uses the table, figures and chips built above. The value
    // watch() returns is handled at once, so the first state does not wait for a change; later
    // ones come through the callback.
    onParties(allCustomerProvider().watch(this, [this](const auto& v) { onParties(v); }));
}

PartyListScreen::~PartyListScreen() = default;

// Lower-case singular, built into messages; the load error adds the plural "s" itself.
QString PartyListScreen::noun() const {
    return m_supplierMode ? QStringLiteral("fournisseur") : QStringLiteral("client");
}

void PartyListScreen::buildBody() {
    const bool s = m_supplierMode;
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("partyListBody"));
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto* header = new QWidget;
    auto* headRow = new QHBoxLayout(header);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->setSpacing(12);
    auto* title = plainLabel(s ? QStringLiteral("Fournisseurs") : QStringLiteral("Clients"), header);
    title->setFont(kitFont(22, 800));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(colors::css(colors::kStrongText)));
    headRow->addWidget(title);
    m_count = new StatusPill(QStringLiteral("0"), kBlue, header);
    headRow->addWidget(m_count);
    headRow->addStretch(1);
    auto* add = makeFilledButton(s ? QStringLiteral("Ajouter un fournisseur") : QStringLiteral("Ajouter un client"),
                                 kBlue, header);
    add->setObjectName(QStringLiteral("addParty"));
    add->setIcon(kitIcon(s ? KitIcon::LocalShipping : KitIcon::People, Qt::white, 18));
    connect(add, &QPushButton::clicked, this, [this] { this->add(); });
    headRow->addWidget(add);

    auto* tiles = new QWidget;
    auto* tileRow = new QHBoxLayout(tiles);
    tileRow->setContentsMargins(0, 0, 0, 0);
    tileRow->setSpacing(12);
    // onParties() fills these by position: number of parties, total due, number with a due.
    m_stats = {
        new MiniStat(s ? QStringLiteral("Fournisseurs") : QStringLiteral("Clients"), 0, KitIcon::People, kBlue, false),
        new MiniStat(s ? QString::fromUtf8("Total dû aux fournisseurs") : QString::fromUtf8("Total des créances"), 0,
                     KitIcon::Wallet, kAmber, true),
        new MiniStat(s ? QString::fromUtf8("Fournisseurs à régler") : QString::fromUtf8("Clients débiteurs"), 0,
                     KitIcon::PendingActions, kRed, false)};
    for (MiniStat* stat : m_stats)
        tileRow->addWidget(stat, 1);

    m_chipRow = new QWidget;
    m_chipFlow = new FlowLayout(m_chipRow, 8);
    m_chipFlow->setCentered(false);
    // update() checks the chip whose position equals int(due), so this order has to match the
    // enumerator values.
    for (DueFilter f : {DueFilter::all, DueFilter::withDue, DueFilter::settled}) {
        auto* chip = makeFilterChip(QString(), m_chipRow);
        connect(chip, &QPushButton::clicked, this, [this, f] { setDueFilter(f); });
        m_chipFlow->addWidget(chip);
        m_dueChips << chip;
    }
    // The middle chip has no text yet: it carries a count and is written with each new list.
    m_dueChips[0]->setText(QStringLiteral("Tous"));
    m_dueChips[2]->setText(QString::fromUtf8("À jour"));

    auto* tableCard = new QFrame;
    tableCard->setObjectName(QStringLiteral("partyTableCard"));
    tableCard->setStyleSheet(
        QStringLiteral("#partyTableCard{background:white;border:1px solid #E5E7EB;border-radius:16px;}"));
    auto* tableColumn = new QVBoxLayout(tableCard);
    tableColumn->setContentsMargins(1, 1, 1, 1);
    m_tableStack = new QStackedWidget(tableCard);
    // The columns must follow the cells built in onParties(), one for one: eight for customers,
    // seven for suppliers, who have no type. A column added here needs its cell at the same place
    // there.
    QList<ListColumn> columns{{QString(), 1, Qt::AlignLeft, 52.0},
                              {s ? QStringLiteral("Fournisseur") : QStringLiteral("Client"), 4}};
    if (!s)
        columns << ListColumn{QStringLiteral("Type"), 2, Qt::AlignLeft, std::nullopt, false, 2};
    columns << ListColumn{QString::fromUtf8("Téléphone"), 2, Qt::AlignLeft, std::nullopt, true}
            << ListColumn{QStringLiteral("E-mail"), 3, Qt::AlignLeft, std::nullopt, false, 3}
            << ListColumn{QStringLiteral("Adresse"), 3, Qt::AlignLeft, std::nullopt, false, 4}
            << ListColumn{QString::fromUtf8("Solde dû"), 2, Qt::AlignRight, std::nullopt, true}
            << ListColumn{QString(), 1, Qt::AlignLeft, 44.0};
    m_table = new ModernTable(columns);
    // edit() and the row actions look the number up in m_parties. With a filter or a sort active
    // it must still be the row of the full list, not the position on screen.
    m_table->setOnRowTap([this](int row) { edit(row); });
    m_table->setActions([this](int row) { return actionsFor(row); },
                        [this](int row, const QString& value) {
                            // These words are the keys given out in actionsFor(); a new action
                            // needs an entry in both places.
                            if (value == QLatin1String("edit"))
                                edit(row);
                            else if (value == QLatin1String("wa"))
                                whatsApp(row);
                            else if (value == QLatin1String("due"))
                                navigateTo(this, NavIndex::kDueList);
                            else if (value == QLatin1String("delete"))
                                remove(row);
                        });
    m_emptyTable =
        new EmptyState(QStringLiteral("Aucun ") + noun() + QString::fromUtf8(" pour ces critères."), KitIcon::People);
    m_tableStack->addWidget(m_table);
    m_tableStack->addWidget(m_emptyTable);
    tableColumn->addWidget(m_tableStack);
    tableCard->setMinimumHeight(420);

    column->addWidget(new FadeInUp(header, 0));
    column->addWidget(new FadeInUp(tiles, 60));
    column->addWidget(new FadeInUp(m_chipRow, 120));
    column->addWidget(new FadeInUp(tableCard, 180), 1);
}

// Builds the menu from the party's current state. With a phone and a due of 1500 it holds edit,
// WhatsApp, settle and delete; with no phone and a due of 0 only edit and delete. A row outside
// the list gives an empty menu.
QList<ActionItem> PartyListScreen::actionsFor(int row) const {
    QList<ActionItem> items;
    if (row < 0 || row >= m_parties.size())
        return items;
    const CustomerModel& p = m_parties.at(row);
    items << actionItem(QStringLiteral("edit"), KitIcon::Edit, QStringLiteral("Modifier"));
    if (!p.phoneNumber.isEmpty())
        items << actionItem(QStringLiteral("wa"), KitIcon::Info, QString::fromUtf8("Écrire sur WhatsApp"));
    // Only a positive due can be settled, while remove() refuses any balance other than 0: a party
    // at -200 gets no settle entry and still cannot be deleted.
    if (toNum(p.dueAmount) > 0)
        items << actionItem(QStringLiteral("due"), KitIcon::Money,
                            m_supplierMode ? QStringLiteral("Régler le solde") : QString::fromUtf8("Encaisser le dû"));
    items << actionDivider();
    items << actionItem(QStringLiteral("delete"), KitIcon::Delete, QStringLiteral("Supprimer"), kRed);
    return items;
}

void PartyListScreen::onParties(const AsyncValue<QList<CustomerModel>>& value) {
    // Picks what can be shown: fresh data, else the last list while a refresh is running, so the
    // table does not give way to the skeleton. Without either, an error shows the error page and
    // anything else the loading page.
    const QList<CustomerModel>* list =
        value.hasData() ? value.value() : (value.isRefreshing() ? value.latestValue() : nullptr);
    if (!list && value.hasError()) {
        m_stateText =
            QStringLiteral("Impossible de charger les ") + noun() + QStringLiteral("s.\n") + value.errorMessage();
        m_error->messageLabel()->setText(m_stateText);
        m_stack->setCurrentWidget(m_error);
        return;
    }
    if (!list) {
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    m_stateText.clear();
    // Copied, since list only points into the value passed to this call, while the row callbacks
    // and the edit dialog need the parties later.
    m_all = *list;
    m_parties = partiesOfMode(m_all, m_supplierMode);
    m_figures = partyFigures(m_parties);
    QList<PartyRow> rows;
    rows.reserve(m_parties.size());
    // The filter rows are built in the order of m_parties, because update() passes the indexes the
    // filter returns straight to the table.
    for (const CustomerModel& p : std::as_const(m_parties))
        rows << partyRow(p);
    m_filter.setRows(std::move(rows));

    const bool s = m_supplierMode;
    const QRgb letter = s ? kAmber : 0xFF15803D;
    // The builder captures this and reads m_parties when it is called, so that list must not be
    // replaced without calling setRows() again.
    m_table->setRows(int(m_parties.size()), [this, s, letter](int row) -> QList<TableCell> {
        const CustomerModel& p = m_parties.at(row);
        // A party named "awa" gets "A"; one without a name gets "?".
        const QString initial = p.customerName.isEmpty() ? QStringLiteral("?") : p.customerName.left(1).toUpper();
        // The initial on a light tint of its colour, as the avatar of the party.
        QList<TableCell> cells{TableCell::pill(initial, letter), CellText{p.customerName, true}};
        if (!s)
            cells << (p.type.isEmpty() ? TableCell(CellText{QString::fromUtf8("—")}) : TableCell::pill(p.type, kBlue));
        cells << CellText{orDash(p.phoneNumber)} << CellText{orDash(p.emailAddress), false, QColor::fromRgba(kGrey)}
              << CellText{orDash(p.customerAddress), false, QColor::fromRgba(kGrey)};
        // The cell sorts by the number and not by its text: as text, "900" would come after
        // "1500", and the "À jour" cells would have no place among the amounts.
        const double balance = toNum(p.dueAmount);
        cells << (balance > 0
                      ? TableCell(CellText{formatMoney(balance), true, QColor::fromRgba(kAmber), Qt::AlignRight})
                            .sortBy(balance)
                      : TableCell(
                            CellText{QString::fromUtf8("À jour"), false, QColor::fromRgba(kGreen), Qt::AlignRight})
                            .sortBy(balance));
        cells << TableCell::actions();
        return cells;
    });
    // Records that the table holds the full new list. With the flag set, update() applies the
    // current filter again even if it yields the same rows as before.
    m_tableShowsAll = true;
    m_shown.clear();

    m_stats[0]->figure()->setValue(m_figures.parties);
    m_stats[1]->figure()->setValue(m_figures.totalDue);
    m_stats[2]->figure()->setValue(m_figures.debtors);
    m_dueChips[1]->setText(QString::fromUtf8("Avec solde dû (%1)").arg(m_figures.debtors));
    // Must come before update(), which sets the checked state of the chips made here.
    rebuildTypeChips();
    update();
    m_stack->setCurrentIndex(2);
}

void PartyListScreen::rebuildTypeChips() {
    // Customer mode only, and only when there is a choice to make.
    const QStringList types = !m_supplierMode && m_figures.types.size() >= 2 ? m_figures.types : QStringList();
    // With unchanged types the chips stay, so a refresh does not rebuild the row. One single type
    // gives no chips at all, as filtering by it would offer no choice.
    if (types == m_typesShown)
        return;
    for (QPushButton* chip : std::as_const(m_typeChips)) {
        // Taken out of the layout first: deleteLater() waits for the event loop, and until then
        // the old chip would still take up room in the row.
        m_chipFlow->removeWidget(chip);
        chip->deleteLater();
    }
    m_typeChips.clear();
    for (const QString& type : types) {
        auto* chip = makeFilterChip(type, m_chipRow);
        connect(chip, &QPushButton::clicked, this, [this, type] { toggleType(type); });
        m_chipFlow->addWidget(chip);
        m_typeChips << chip;
    }
    m_typesShown = types;
}

// Applies m_filterValue and brings count, chips and table in line with it. It hides
// QWidget::update(), so a call on this class filters again instead of asking for a repaint.
void PartyListScreen::update() {
    m_filterValue = PartyFilter::of(m_filterValue.query, m_filterValue.type, m_filterValue.due);
    const QList<int> before = m_shown;
    m_shown = m_filter.apply(m_filterValue);
    m_count->setText(QString::number(m_shown.size()));
    for (int i = 0; i < m_dueChips.size(); ++i)
        m_dueChips[i]->setChecked(i == int(m_filterValue.due));
    for (QPushButton* chip : std::as_const(m_typeChips))
        chip->setChecked(m_filterValue.type && *m_filterValue.type == chip->text());
    // The filter returns a subset of the rows, so equal size means that nothing is filtered out.
    // With 40 parties and 40 hits the table goes back to all rows; with 3 hits it gets those 3
    // indexes, and only if they differ from the ones already shown.
    if (m_shown.size() == m_parties.size()) {
        if (!m_tableShowsAll)
            m_table->showAllRows();
        m_tableShowsAll = true;
    } else if (m_tableShowsAll || m_shown != before) {
        m_table->setShownRows(m_shown);
        m_tableShowsAll = false;
    }
    // An empty party list also ends here: 0 of 0 counts as unfiltered above, yet the empty notice
    // replaces the table.
    m_tableStack->setCurrentWidget(m_shown.isEmpty() ? m_emptyTable : static_cast<QWidget*>(m_table));
}

// Changes the query alone; type and due stay as chosen, so the filters narrow the list together.
void PartyListScreen::setSearch(const QString& text) {
    m_filterValue.query = foldForSearch(text.trimmed());
    update();
}

void PartyListScreen::setDueFilter(DueFilter filter) {
    m_filterValue.due = filter;
    update();
}

// A second tap on the active type clears it: with "A" active, tapping "A" shows every type again
// and tapping "B" switches to "B".
void PartyListScreen::toggleType(const std::optional<QString>& type) {
    m_filterValue.type = type && m_filterValue.type != type ? type : std::nullopt;
    update();
}

void PartyListScreen::refresh() {
    m_filterValue = PartyFilter();
    if (m_topBar && m_topBar->searchBox()) {
        // Clearing the box would otherwise signal a text change and run the search once more; the
        // filter is already reset and update() follows below.
        const QSignalBlocker block(m_topBar->searchBox());
        m_topBar->searchBox()->clear();
    }
    update();
    // The rows at hand are shown unfiltered first; the new list then arrives through the watch in
    // onParties().
    allCustomerProvider().invalidate();
}

// The number of rows passing the filter, not the size of the whole list.
QString PartyListScreen::countText() const {
    return m_count->text();
}

QCoro::Task<> PartyListScreen::add() {
    QPointer<PartyListScreen> self(this);
    // The notice needs nothing from this screen, so it comes before the test whether the screen
    // still exists after the wait.
    if (!co_await checkInternet()) {
        AppOverlay::showInfo(kOfflineText);
        co_return;
    }
    if (!self)
        co_return;
    // Everything the dialog's builder needs is copied into locals, so the lambda does not depend
    // on this screen.
    const QString kind = m_supplierMode ? kSupplierWord : kCustomerWord;
    const QStringList phones = knownPhones();
    const int index = m_supplierMode ? NavIndex::kSuppliers : NavIndex::kCustomers;
    openAppDialog(
        [kind, phones, index](DialogPage*) -> QWidget* {
            return new AddCustomer(kind, phones, index, PartyFormHolder::Dialog);
        },
        this, false);
}

void PartyListScreen::edit(int row) {
    if (row < 0 || row >= m_parties.size())
        return;
    const QString kind = m_supplierMode ? kSupplierWord : kCustomerWord;
    const int index = m_supplierMode ? NavIndex::kSuppliers : NavIndex::kCustomers;
    // The form gets the parties of both kinds, not just the ones listed here, so its phone check
    // can compare with all of them. The copies also keep the form on the chosen party if a refresh
    // moves the rows meanwhile.
    const QList<CustomerModel> all = m_all;
    const CustomerModel party = m_parties.at(row);
    openAppDialog(
        [all, party, kind, index](DialogPage*) -> QWidget* {
            return new EditCustomer(all, party, kind, index, PartyFormHolder::Dialog);
        },
        this, false);
}

QCoro::Task<> PartyListScreen::whatsApp(int row) {
    if (row < 0 || row >= m_parties.size())
        co_return;
    const QString link = whatsAppLink(m_parties.at(row).phoneNumber);
    // An empty link means there is nothing to open, so the tap ends without a message.
    if (link.isEmpty())
        co_return;
    co_await launchWaInBrowser(link);
}

// Refuses a party with a balance, asks for confirmation, then deletes and reports the outcome. The
// party is copied first, because its row number may mean another party once the list has been
// refreshed.
QCoro::Task<> PartyListScreen::remove(int row) {
    if (row < 0 || row >= m_parties.size())
        co_return;
    const CustomerModel party = m_parties.at(row);
    const QString noun = this->noun();
    const bool supplier = m_supplierMode;
    const double balance = toNum(party.dueAmount);
    // Any balance blocks, a negative one included. This check uses the list at hand and spares the
    // user a dialog; the HasBalance outcome below covers a due that changed since.
    if (balance != 0) {
        AppOverlay::showError(QStringLiteral("Impossible : ce ") + noun + QString::fromUtf8(" a un solde dû de ") +
                              formatMoney(balance) + QStringLiteral("."));
        co_return;
    }
    const QString message =
        QStringLiteral("«\u00A0") + party.customerName + QString::fromUtf8("\u00A0» sera définitivement supprimé.");
    ConfirmAction onConfirm = [party, noun, supplier](DialogPage* page) -> QCoro::Task<> {
        // The dialog may be gone when runSave returns, so the pointer is held as a QPointer in
        // this coroutine's own frame.
        QPointer<DialogPage> dialog(page);
        auto write = [party, noun]() -> QCoro::Task<SaveOutcome> {
            // The party is identified by its phone as stored, not by its row or name.
            const PartyWrites::PartyDeleteResult r = co_await PartyWrites::deleteParty(party.phoneNumber);
            using O = PartyWrites::PartyDeleteResult::Outcome;
            switch (r.outcome) {
            case O::Deleted:
                co_return SaveOutcome::done();
            case O::HasBalance:
                // The stored due moved since the list was read (a sale, a collection).
                allCustomerProvider().invalidate();
                // Shows the balance the delete call reported, not the older one read from the
                // list.
                co_return SaveOutcome::failed(QStringLiteral("Impossible : ce ") + noun +
                                              QString::fromUtf8(" a un solde dû de ") + formatMoney(r.balance) +
                                              QStringLiteral("."));
            // The list still shows a party that is gone, so it is fetched again although nothing
            // was deleted.
            case O::NotFound:
                allCustomerProvider().invalidate();
                co_return SaveOutcome::failed(QStringLiteral("Ce ") + noun +
                                              QString::fromUtf8(" n'existe plus : la liste est actualisée."));
            case O::NotAllowed:
                co_return SaveOutcome::failed(QString::fromUtf8("Vous n'avez pas l'autorisation de supprimer."));
            // Leaves the switch for the shared ending below, which builds the message from the
            // write result.
            case O::Failed:
                break;
            }
            co_return SaveOutcome::of(r.write, QString::fromUtf8("La suppression a échoué. Réessayez."));
        };
        SaveRun run;
        run.form = page;
        run.busyText = QStringLiteral("Suppression...");
        run.write = write;
        run.failureText = QString::fromUtf8("La suppression a échoué. Réessayez.");
        run.successText = PartyWrites::deletedText(supplier);
        // A run ending in success invalidates all three party lists; the outcomes above refresh
        // only the one this screen watches.
        run.refresh = [] {
            allCustomerProvider().invalidate();
            supplierProvider().invalidate();
            buyerCustomerProvider().invalidate();
        };
        co_await runSave(std::move(run));
        closeDialogOf(dialog, true);
    };
    // Waiting here keeps this frame alive, and with it onConfirm: the captures of a coroutine
    // lambda live in the lambda object, not in the coroutine it starts.
    co_await showAppConfirmDialog(this, QStringLiteral("Supprimer le ") + noun, message, QStringLiteral("Supprimer"),
                                  onConfirm);
}

} // namespace tindrel
