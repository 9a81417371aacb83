/*
 * Lays out the screen on which a purchase is put together, and hands the finished cart to the
 * payment page. Profile, party and category lists arrive through provider watches; the handlers
 * shown here keep copies in members, which later steps such as choosing a supplier or paying read.
 * The cart holds the chosen supplier and the lines, and the widgets are redrawn from it: a tap, a
 * supplier choice and a closed line pop-up end in refreshCart. Until a first profile arrives, the
 * page stack shows its loading or error area. Paying goes through an internet test, then the
 * cart's checkout, then the new page.
 */
#include "screens/purchase/purchase_screen.h"

#include "core/connectivity.h"
#include "core/session.h"
#include "core/util/dates.h"
#include "core/util/format.h"
#include "core/util/numbers.h"
#include "model/party_rules.h"
#include "provider/providers.h"
#include "screens/common/catalogue_panel.h"
#include "screens/common/trade_kit.h"
#include "screens/party/party_form.h"
#include "screens/pos_sale/pos_product_grid.h"
#include "screens/product/product_form_kit.h"
#include "screens/product/product_rules.h"
#include "screens/purchase/catalogue_column.h"
#include "screens/purchase/purchase_cart_panel.h"
#include "screens/purchase/purchase_line_dialog.h"
#include "screens/purchase/purchase_payment_page.h"
#include "shell/calculator/simple_calculator.h"
#include "shell/frame/nav_table.h"
#include "shell/frame/navigator.h"
#include "shell/frame/top_bar.h"
#include "shell/kit/icons.h"
#include "shell/kit/kit_font.h"
#include "shell/overlay/app_overlay.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tindrel {

using namespace shell;
using namespace trade;

namespace {

const QString kAccessRefused = QString::fromUtf8("Accès refusé");
const QString kSupplierHint = QString::fromUtf8("Sélectionner ou ajouter le fournisseur");

// Day and month carry no leading zero: 5 March 2024 reads "5/3/2024".
QString dueDateText(const QDate& date) {
    return date.toString(QStringLiteral("d/M/yyyy"));
}

} // namespace

Purchase::Purchase(PurchaseSetup setup, QWidget* parent)
    : CatalogueCartScreen(parent)
    , m_setup(std::move(setup))
    , m_date(QDate::currentDate()) {
    setObjectName(QStringLiteral("PurchaseScreen"));
    setStyleSheet(QStringLiteral("#PurchaseScreen{background:#F1F5F9;}"));
    // A custom QWidget subclass paints a style sheet background only with this attribute set. The
    // "#PurchaseScreen" selector needs the object name above, and keeps the colour off the child
    // widgets.
    setAttribute(Qt::WA_StyledBackground);

    ScreenHeaderBar::Options header;
    header.backLabel = QStringLiteral("Tableau de bord");
    header.title = m_setup.title;
    header.icon = m_setup.headerIcon;
    header.iconColor = kOrange;
    header.onBack = [this] { goToDashboard(); };
    auto* bar = new ScreenHeaderBar(header);

    // The whole screen waits for the profile (the invoice number).
    ProviderBase& items = m_setup.catalogueProvider ? m_setup.catalogueProvider() : productProvider();
    // The two row builders run as part of this call and create the member widgets (supplier box,
    // invoice and arrears cards) that refreshCart and the provider handlers write to. The frame
    // must therefore be made before refreshCart and the watches below.
    const PurchaseFrame frame = makePurchaseFrame(this, m_cart, items, {buildCardsRow(), buildChoosersRow()},
                                                  m_setup.emptyGridAddText, m_setup.searchesNames);
    m_pageStack = frame.pages;
    m_scroll = frame.scroll;
    m_content = frame.content;
    m_panel = frame.panel;
    m_panel->setNameTitle(m_setup.cartNameTitle);
    setCatalogue(frame.catalogue);
    connect(m_panel, &PurchaseCartPanel::editLineRequested, this, [this](int line) { editLine(line); });
    connect(m_panel, &PurchaseCartPanel::cancelRequested, this, [this] { cancel(); });
    connect(m_panel, &PurchaseCartPanel::payRequested, this, [this] { pay(); });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(bar);
    outer->addWidget(m_pageStack, 1);

    refreshCart();
    // What watch returns goes through the same handler as later changes, so a profile already
    // loaded shows at once instead of waiting for the next change. The parties and categories
    // below work the same way.
    onProfile(profileDetailsProvider().watch(this, [this](const auto& v) { onProfile(v); }));
    onParties(allCustomerProvider().watch(this, [this](const auto& v) { onParties(v); }));
    onCategories(categoryProvider().watch(this, [this](const auto& v) { onCategories(v); }));
    if (m_setup.watchCatalogue)
        onProducts(m_setup.watchCatalogue(this, [this](const PurchaseSetup::Catalogue& v) { onProducts(v); }));
    // Escape leaves as "Annuler" does.
    closeOnEscape(this, [self = QPointer<Purchase>(this)] {
        if (self)
            self->cancel();
    });
}

QWidget* Purchase::buildCardsRow() {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);

    m_dateCard = cardButton(dueDateText(m_date), kDark, KitIcon::DateRange, kBlue);
    m_dateCard->setObjectName(QStringLiteral("dateCard"));
    connect(m_dateCard, &QPushButton::clicked, this, [this] { pickDate(); });
    h->addWidget(m_dateCard);

    h->addWidget(label(QString::fromUtf8("Arriéré:"), 14, 600, kMuted));
    m_arrears = infoCard(QStringLiteral("XOF 0"));
    m_arrears->setObjectName(QStringLiteral("arrearsCard"));
    h->addWidget(m_arrears);

    h->addWidget(label(QStringLiteral("Calculatrice:"), 14, 600, kMuted));
    m_calcCard = cardButton(QString(), kDark, KitIcon::Calculate, kBlue);
    m_calcCard->setAccessibleName(QStringLiteral("Calculatrice"));
    connect(m_calcCard, &QPushButton::clicked, this, [this] { showCalculatorPopup(this); });
    h->addWidget(m_calcCard);

    m_dashboard = cardButton(QStringLiteral("Tableau de bord"), kRed, KitIcon::Dashboard, kRed);
    connect(m_dashboard, &QPushButton::clicked, this, [this] { goToDashboard(); });
    h->addWidget(m_dashboard);

    h->addStretch(1);
    h->addWidget(welcomeCard(m_welcome, devicePixelRatioF()));
    return row;
}

QWidget* Purchase::buildChoosersRow() {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);

    m_supplierBox = chooser(kSupplierHint);
    m_supplierBox->setObjectName(QStringLiteral("supplierBox"));
    m_supplierBox->setMinimumContentsLength(24);
    // The activated signal fires on a user's choice and not when code sets the index, so
    // refreshSupplierBox cannot loop back into chooseSupplier. The item data is the phone, the key
    // by which the cart knows its supplier.
    connect(m_supplierBox, &QComboBox::activated, this,
            [this](int index) { chooseSupplier(m_supplierBox->itemData(index).toString()); });
    m_addSupplier = iconButton(KitIcon::People, kBlue, QStringLiteral("Ajouter un fournisseur"));
    m_addSupplier->setObjectName(QStringLiteral("addSupplier"));
    connect(m_addSupplier, &QPushButton::clicked, this, [this] { openAddSupplier(); });
    m_supplierStack = partyArea(m_supplierBox, m_addSupplier, 330);
    h->addWidget(m_supplierStack, 3);

    h->addWidget(label(QStringLiteral("Facture:"), 14, 600, kMuted));
    // Stays a bare "#" until onProfile can work out the next number.
    m_invoice = infoCard(QStringLiteral("#"));
    m_invoice->setObjectName(QStringLiteral("invoiceCard"));
    h->addWidget(m_invoice);

    h->addWidget(makeSearchArea(QStringLiteral("Nom ou code ou catégorie"), QStringLiteral("purchaseSearch"), kBlue,
                                m_addProduct),
                 4);

    auto* kind = infoCard(m_setup.kindCard);
    if (m_setup.kindCard.isEmpty())
        kind->setMinimumWidth(120); // a card without caption still stands as a card
    h->addWidget(kind);
    return row;
}

// ---- Lists ----

void Purchase::onProfile(const AsyncValue<PersonalInformationModel>& value) {
    // A value at hand wins over an error: once a profile can be read the content stays up, and the
    // error or loading area is chosen only when there is none.
    if (const PersonalInformationModel* p = value.latestValue()) {
        m_profile = *p;
        const bool first = !m_profileLoaded;
        m_profileLoaded = true;
        // A setup may count its invoices its own way; without such a function the profile's
        // purchase counter is used. The same choice is made again in pay, so both must change
        // together for the number shown to match the one checked out.
        const qint64 next =
            m_setup.nextInvoiceNumber ? m_setup.nextInvoiceNumber(m_profile) : m_profile.purchaseInvoiceCounter;
        m_invoice->setText(QStringLiteral("#") + QString::number(next));
        m_welcome->setText(QStringLiteral("Bienvenue ") + m_profile.companyName);
        m_pageStack->setCurrentIndex(AreaShown);
        // Done for the first profile alone, so that a later profile update does not send the user
        // back to the search in the middle of other work.
        if (first)
            backToSearch();
        return;
    }
    m_pageStack->setCurrentIndex(value.hasError() ? AreaError : AreaLoading);
}

void Purchase::onParties(const AsyncValue<QList<CustomerModel>>& value) {
    m_supplierStack->setCurrentIndex(areaOf(value));
    if (const QList<CustomerModel>* parties = value.latestValue()) {
        m_parties = *parties;
        m_partiesLoaded = true;
        // Clearing and refilling moves the box's current index, which is not a choice by the user;
        // signals stay blocked meanwhile. The lost selection is put back from the cart by
        // refreshSupplierBox at the end.
        const QSignalBlocker block(m_supplierBox);
        m_supplierBox->clear();
        for (const CustomerEntry& e : supplierEntries(m_parties))
            m_supplierBox->addItem(e.label, e.value);
        if (!m_setup.cutsLongSupplierNames) {
            // Every name whole: the entries follow the suppliers' order.
            int i = 0;
            // Position is the only link between a party and its entry, so i advances on suppliers
            // alone: with a customer, supplier B and supplier C in the list, B relabels entry 0
            // and C entry 1. This relies on supplierEntries giving one entry per supplier in list
            // order. Only the text changes; the phone kept as item data still serves the lookup.
            for (const CustomerModel& c : m_parties) {
                if (c.type == kSupplierWord && i < m_supplierBox->count())
                    m_supplierBox->setItemText(i++, c.customerName + QLatin1Char(' ') + c.phoneNumber);
            }
        }
        refreshSupplierBox();
    }
}

// ---- Search, code and tiles ----

CartNotice Purchase::addByCode(const QString& code) {
    // Adds to the cart and hands the notice back; unlike tapProduct, it neither shows the notice
    // nor refreshes the panel itself.
    return m_cart.addByCode(code, products());
}

void Purchase::showNotice(CartNotice notice) {
    // A notice for which the setup has no text stays silent, so callers may pass on whatever the
    // cart answered without testing it first.
    if (const QString text = m_setup.textOf(notice); !text.isEmpty())
        AppOverlay::showError(text);
}

void Purchase::tapProduct(int index) {
    // The index is a position in products() as it stands now; one outside the list is ignored.
    if (index < 0 || index >= products().size())
        return;
    showNotice(m_cart.addByTap(products().at(index)));
    refreshCart();
    backToSearch();
}

// The phone is looked up among the parties last received. The refresh then shows that supplier's
// arrears along with the cart.
void Purchase::chooseSupplier(const QString& phone) {
    m_cart.chooseSupplier(phone, m_parties);
    refreshCart();
}

void Purchase::editLine(int line) {
    if (line < 0 || line >= m_cart.lines().size())
        return;
    QPointer<Purchase> guard(this);
    // The pop-up works on this screen's own cart, and serial numbers change there at once, so the
    // refresh is needed even when the user closes it without submitting. The guard covers a screen
    // destroyed before the pop-up reports its closing.
    PurchaseLineDialog::open(this, &m_cart, line, [guard] {
        if (guard)
            guard->refreshCart();
    });
}

void Purchase::refreshSupplierBox() {
    const std::optional<QString>& phone = m_cart.partyPhone();
    const QSignalBlocker block(m_supplierBox);
    // No supplier in the cart, or one whose phone is not in the list, gives -1, and the box shows
    // its hint. The cart itself is left unchanged, so a supplier missing from the box may still be
    // the one in the cart.
    const int index = phone ? m_supplierBox->findData(*phone) : -1;
    if (index < 0)
        m_supplierBox->setPlaceholderText(kSupplierHint);
    m_supplierBox->setCurrentIndex(index);
}

// Redraws from the cart and changes nothing in it; call it after a change to the cart's lines or
// supplier.
void Purchase::refreshCart() {
    m_panel->refresh();
    m_arrears->setText(QStringLiteral("XOF ") + m_cart.partyDue());
    refreshSupplierBox();
}

QString Purchase::invoiceText() const {
    return m_invoice->text();
}
QString Purchase::arrearsText() const {
    return m_arrears->text();
}
QString Purchase::welcomeText() const {
    return m_welcome->text();
}

// ---- Leaving, and the pages it opens ----

void Purchase::goToDashboard() {
    navigateTo(this, NavIndex::kDashboard);
}

void Purchase::cancel() {
    Navigator* nav = Navigator::of(this);
    // Escape or a button press does nothing while another page lies over this one; otherwise the
    // pop would take away that page instead.
    if (!nav || !nav->isOnTop(this))
        return;
    // Alone on the stack (opened from the sidebar), the dashboard is the page beneath.
    if (!nav->pop())
        goToDashboard();
}

QCoro::Task<> Purchase::pay() {
    // Drops a second press while the internet test is still running, which would otherwise lead to
    // two checkouts.
    if (m_paying)
        co_return;
    QPointer<Purchase> self(this);
    m_paying = true;
    const bool online = co_await checkInternet();
    // The screen may be destroyed during the wait, so no member is touched before this test.
    if (!self)
        co_return;
    // Cleared before the exits below, so that being offline or having the cart refused leaves the
    // button usable for another try.
    m_paying = false;
    if (!online) {
        AppOverlay::showInfo(kOfflineText);
        co_return;
    }
    // The cart, the supplier and the discount as they are once the test has answered.
    const qint64 number =
        m_setup.nextInvoiceNumber ? m_setup.nextInvoiceNumber(m_profile) : m_profile.purchaseInvoiceCounter;
    // Gives either a record ready to pay or a notice saying why not; the record is used only when
    // the notice is None.
    const PurchaseCart::Checkout out = m_cart.checkout(number, storedDateTextNow());
    if (out.notice != CartNotice::None) {
        showNotice(out.notice);
        co_return;
    }
    Navigator* nav = Navigator::of(this);
    // The user may have moved to another page during the test; the payment page must not open over
    // that one.
    if (!nav || !nav->isOnTop(this))
        co_return;
    // The page itself names the lines counted 0, above its buttons.
    auto* page = new PurchasePaymentPage(out.record, m_setup);
    // Called even with no unread price: an empty list sets an empty warning.
    page->showUnreadPrices(out.unreadPrices);
    pushPage(this, page);
}

void Purchase::openAddSupplier() {
    if (!session().finalUserRoleModel.partiesPermission) {
        AppOverlay::showError(kAccessRefused);
        return;
    }
    if (Navigator* nav = Navigator::of(this))
        nav->pushNamed(QStringLiteral("/addCustomer"),
                       AddCustomer::routeArgument(kSupplierWord, knownPhoneKeys(m_parties), m_setup.navIndex));
}

void Purchase::openAddProduct() {
    // The setup holds a pointer to the role's permission flag, so the same check serves setups
    // that depend on different rights. The inner parentheses are needed because "!" binds tighter
    // than ".*".
    if (!(session().finalUserRoleModel.*m_setup.addItemPermission)) {
        AppOverlay::showError(kAccessRefused);
        return;
    }
    // The names and codes already in the catalogue go along with the request to open the form.
    if (m_setup.openAddItem)
        m_setup.openAddItem(this, product::takenNames(products()), product::takenCodes(products()));
}

QCoro::Task<> Purchase::pickDate() {
    QPointer<Purchase> guard(this);
    const QDate current = m_date;
    // The namespace is spelled out because a plain pickDate here would name this method. The
    // calendar runs from 1 August 2015 to 1 January 2101.
    const std::optional<QDate> picked = co_await product::pickDate(this, current, QDate(2015, 8, 1), QDate(2101, 1, 1));
    // Nothing changes when the screen is gone, when no date was picked, or when the date is the
    // one already shown.
    if (!guard || !picked || *picked == guard->m_date)
        co_return;
    guard->m_date = *picked;
    guard->m_dateCard->setText(dueDateText(*picked));
}

// ---- Sizes ----

void Purchase::fitHeights() {
    // Heights are fitted to the whole window rather than to this widget, whose own height serves
    // only as a fallback.
    fitPurchaseHeights(m_panel, m_catalogue, window() ? window()->height() : height());
}

void Purchase::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitHeights();
}

} // namespace tindrel
