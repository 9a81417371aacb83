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
#include "shell/kit/placeholders.h"
#include "shell/kit/slow_load_hint.h"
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

QString dueDateText(const QDate& date) {
    return date.toString(QStringLiteral("d/M/yyyy"));
}

} // namespace

Purchase::Purchase(PurchaseSetup setup, QWidget* parent)
    : QWidget(parent)
    , m_setup(std::move(setup))
    , m_date(QDate::currentDate()) {
    setObjectName(QStringLiteral("PurchaseScreen"));
    setStyleSheet(QStringLiteral("#PurchaseScreen{background:#F1F5F9;}"));
    setAttribute(Qt::WA_StyledBackground);

    ScreenHeaderBar::Options header;
    header.backLabel = QStringLiteral("Tableau de bord");
    header.title = m_setup.title;
    header.icon = m_setup.headerIcon;
    header.iconColor = kOrange;
    header.onBack = [this] { goToDashboard(); };
    auto* bar = new ScreenHeaderBar(header);

    buildContent();

    // The whole screen waits for the profile (the invoice number).
    m_pageStack = new QStackedWidget;
    auto* loading = new QWidget;
    auto* lc = new QVBoxLayout(loading);
    lc->addStretch(1);
    lc->addWidget(new CardLoaderLottie(80), 0, Qt::AlignCenter);
    lc->addWidget(new SlowLoadHint([] { profileDetailsProvider().invalidate(); }), 0, Qt::AlignHCenter);
    lc->addStretch(1);
    auto* oops = label(QStringLiteral("Oups, erreur"), 16, 700, kRed);
    oops->setAlignment(Qt::AlignCenter);
    m_pageStack->addWidget(loading);
    m_pageStack->addWidget(oops);
    m_pageStack->addWidget(m_scroll);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(bar);
    outer->addWidget(m_pageStack, 1);

    refreshCart();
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

void Purchase::buildContent() {
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("purchaseContent"));
    m_content->setMinimumWidth(kMinContentWidth);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(12);
    column->addWidget(buildCardsRow());
    column->addWidget(buildChoosersRow());
    auto* work = new QHBoxLayout;
    work->setSpacing(12);
    m_panel = new PurchaseCartPanel(m_cart);
    m_panel->setNameTitle(m_setup.cartNameTitle);
    connect(m_panel, &PurchaseCartPanel::editLineRequested, this, [this](int line) { editLine(line); });
    connect(m_panel, &PurchaseCartPanel::cancelRequested, this, [this] { cancel(); });
    connect(m_panel, &PurchaseCartPanel::payRequested, this, [this] { pay(); });
    work->addWidget(m_panel, 6, Qt::AlignTop);
    buildCatalogue();
    work->addWidget(m_catalogue->categoryArea(), 0, Qt::AlignTop);
    work->addWidget(m_catalogue->gridArea(), 5, Qt::AlignTop);
    column->addLayout(work);
    column->addStretch(1);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("purchaseScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidget(m_content);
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
    auto* welcome = new QWidget;
    auto* wh = new QHBoxLayout(welcome);
    wh->setContentsMargins(0, 0, 0, 0);
    wh->setSpacing(6);
    auto* person = new QLabel;
    person->setPixmap(kitPixmap(KitIcon::People, QColor::fromRgba(kGreen), 22, devicePixelRatioF()));
    wh->addWidget(person);
    m_welcome = label(QStringLiteral("Bienvenue "), 15, 700, kDark);
    wh->addWidget(m_welcome);
    h->addWidget(welcome);
    return row;
}

QWidget* Purchase::buildChoosersRow() {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);

    auto* supplier = new QWidget;
    auto* ch = new QHBoxLayout(supplier);
    ch->setContentsMargins(0, 0, 0, 0);
    ch->setSpacing(6);
    m_supplierBox = chooser(kSupplierHint);
    m_supplierBox->setObjectName(QStringLiteral("supplierBox"));
    m_supplierBox->setMinimumContentsLength(24);
    connect(m_supplierBox, &QComboBox::activated, this,
            [this](int index) { chooseSupplier(m_supplierBox->itemData(index).toString()); });
    ch->addWidget(m_supplierBox, 1);
    m_addSupplier = iconButton(KitIcon::People, kBlue, QStringLiteral("Ajouter un fournisseur"));
    m_addSupplier->setObjectName(QStringLiteral("addSupplier"));
    connect(m_addSupplier, &QPushButton::clicked, this, [this] { openAddSupplier(); });
    ch->addWidget(m_addSupplier);
    m_supplierStack = areaStack(supplier, allCustomerProvider(), 32);
    m_supplierStack->setMinimumWidth(330);
    h->addWidget(m_supplierStack, 3);

    h->addWidget(label(QStringLiteral("Facture:"), 14, 600, kMuted));
    m_invoice = infoCard(QStringLiteral("#"));
    m_invoice->setObjectName(QStringLiteral("invoiceCard"));
    h->addWidget(m_invoice);

    // The search field is always there: a scanner may type before the lists arrive.
    auto* search = new QWidget;
    auto* sh = new QHBoxLayout(search);
    sh->setContentsMargins(0, 0, 0, 0);
    sh->setSpacing(6);
    m_search = field(QStringLiteral("Nom ou code ou catégorie"), Qt::AlignLeft | Qt::AlignVCenter, 220);
    m_search->setObjectName(QStringLiteral("purchaseSearch"));
    m_search->setMinimumHeight(42);
    m_search->addAction(kitIcon(KitIcon::Search, QColor::fromRgba(kMuted), 20), QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { searchChanged(text); });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { submitSearch(); });
    sh->addWidget(m_search, 1);
    m_addProduct = iconButton(KitIcon::Inventory, kBlue, QStringLiteral("Ajouter un produit"));
    m_addProduct->setObjectName(QStringLiteral("addProduct"));
    connect(m_addProduct, &QPushButton::clicked, this, [this] { openAddProduct(); });
    sh->addWidget(m_addProduct);
    h->addWidget(search, 4);

    auto* kind = infoCard(m_setup.kindCard);
    if (m_setup.kindCard.isEmpty())
        kind->setMinimumWidth(120); // a card without caption still stands as a card
    h->addWidget(kind);
    return row;
}

void Purchase::buildCatalogue() {
    ProviderBase& items = m_setup.catalogueProvider ? m_setup.catalogueProvider() : productProvider();
    m_catalogue = purchaseCataloguePanel(items, this, m_setup.emptyGridAddText, m_setup.searchesNames);
    connect(m_catalogue, &CataloguePanel::categoryClicked, this, [this] { backToSearch(); });
    connect(m_catalogue, &CataloguePanel::tileTapped, this, [this](int index) { tapProduct(index); });
    connect(m_catalogue, &CataloguePanel::addRequested, this, [this] { openAddProduct(); });
}

// ---- Lists ----

bool Purchase::isLoaded() const {
    return m_profileLoaded && m_partiesLoaded && m_catalogue->catalogueLoaded() && m_catalogue->categoriesLoaded();
}

const QList<ProductModel>& Purchase::products() const {
    return m_catalogue->products();
}
const QList<int>& Purchase::shownProducts() const {
    return m_catalogue->shownProducts();
}
QString Purchase::selectedCategory() const {
    return m_catalogue->category();
}
QListWidget* Purchase::categoryList() const {
    return m_catalogue->categoryList();
}
QListView* Purchase::productGrid() const {
    return m_catalogue->grid();
}
QPushButton* Purchase::emptyGridAddButton() const {
    return m_catalogue->emptyAddButton();
}

void Purchase::onProfile(const AsyncValue<PersonalInformationModel>& value) {
    if (const PersonalInformationModel* p = value.latestValue()) {
        m_profile = *p;
        const bool first = !m_profileLoaded;
        m_profileLoaded = true;
        const qint64 next =
            m_setup.nextInvoiceNumber ? m_setup.nextInvoiceNumber(m_profile) : m_profile.purchaseInvoiceCounter;
        m_invoice->setText(QStringLiteral("#") + QString::number(next));
        m_welcome->setText(QStringLiteral("Bienvenue ") + m_profile.companyName);
        m_pageStack->setCurrentIndex(AreaShown);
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
        const QSignalBlocker block(m_supplierBox);
        m_supplierBox->clear();
        for (const CustomerEntry& e : supplierEntries(m_parties))
            m_supplierBox->addItem(e.label, e.value);
        if (!m_setup.cutsLongSupplierNames) {
            // Every name whole: the entries follow the suppliers' order.
            int i = 0;
            for (const CustomerModel& c : m_parties) {
                if (c.type == kSupplierWord && i < m_supplierBox->count())
                    m_supplierBox->setItemText(i++, c.customerName + QLatin1Char(' ') + c.phoneNumber);
            }
        }
        refreshSupplierBox();
    }
}

void Purchase::onProducts(const AsyncValue<QList<ProductModel>>& value) {
    m_catalogue->showCatalogue(value);
}

void Purchase::onCategories(const AsyncValue<QList<CategoryModel>>& value) {
    m_catalogue->showCategories(value);
}

// ---- Search, code and tiles ----

void Purchase::searchChanged(const QString& text) {
    m_catalogue->setSearch(text);
}

void Purchase::submitSearch() {
    const QString code = m_search->text();
    if (code.isEmpty())
        return;
    const CartNotice notice = m_cart.addByCode(code, products());
    // Found or not, the field is emptied for the next scan and keeps the focus.
    m_search->clear();
    showNotice(notice);
    refreshCart();
    backToSearch();
}

void Purchase::chooseCategory(const QString& category) {
    m_catalogue->chooseCategory(category);
}

void Purchase::showNotice(CartNotice notice) {
    if (const QString text = m_setup.textOf(notice); !text.isEmpty())
        AppOverlay::showError(text);
}

void Purchase::tapProduct(int index) {
    if (index < 0 || index >= products().size())
        return;
    showNotice(m_cart.addByTap(products().at(index)));
    refreshCart();
    backToSearch();
}

void Purchase::chooseSupplier(const QString& phone) {
    m_cart.chooseSupplier(phone, m_parties);
    refreshCart();
}

void Purchase::editLine(int line) {
    if (line < 0 || line >= m_cart.lines().size())
        return;
    QPointer<Purchase> guard(this);
    PurchaseLineDialog::open(this, &m_cart, line, [guard] {
        if (guard)
            guard->refreshCart();
    });
}

void Purchase::backToSearch() {
    if (m_search && m_search->isVisible())
        m_search->setFocus(Qt::OtherFocusReason);
}

void Purchase::refreshSupplierBox() {
    const std::optional<QString>& phone = m_cart.partyPhone();
    const QSignalBlocker block(m_supplierBox);
    const int index = phone ? m_supplierBox->findData(*phone) : -1;
    if (index < 0)
        m_supplierBox->setPlaceholderText(kSupplierHint);
    m_supplierBox->setCurrentIndex(index);
}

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
    if (!nav || !nav->isOnTop(this))
        return;
    // Alone on the stack (opened from the sidebar), the dashboard is the page beneath.
    if (!nav->pop())
        goToDashboard();
}

QCoro::Task<> Purchase::pay() {
    if (m_paying)
        co_return;
    QPointer<Purchase> self(this);
    m_paying = true;
    const bool online = co_await checkInternet();
    if (!self)
        co_return;
    m_paying = false;
    if (!online) {
        AppOverlay::showInfo(kOfflineText);
        co_return;
    }
    // The cart, the supplier and the discount as they are once the test has answered.
    const qint64 number =
        m_setup.nextInvoiceNumber ? m_setup.nextInvoiceNumber(m_profile) : m_profile.purchaseInvoiceCounter;
    const PurchaseCart::Checkout out = m_cart.checkout(number, storedDateTextNow());
    if (out.notice != CartNotice::None) {
        showNotice(out.notice);
        co_return;
    }
    if (!out.unreadPrices.isEmpty())
        AppOverlay::showInfo(QString::fromUtf8("Prix d'achat illisible, compté 0 : ") +
                             out.unreadPrices.join(QStringLiteral(", ")));
    Navigator* nav = Navigator::of(this);
    if (!nav || !nav->isOnTop(this))
        co_return;
    pushPage(this, new PurchasePaymentPage(out.record, m_setup));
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
    if (!(session().finalUserRoleModel.*m_setup.addItemPermission)) {
        AppOverlay::showError(kAccessRefused);
        return;
    }
    if (m_setup.openAddItem)
        m_setup.openAddItem(this, product::takenNames(products()), product::takenCodes(products()));
}

QCoro::Task<> Purchase::pickDate() {
    QPointer<Purchase> guard(this);
    const QDate current = m_date;
    const std::optional<QDate> picked = co_await product::pickDate(this, current, QDate(2015, 8, 1), QDate(2101, 1, 1));
    if (!guard || !picked || *picked == guard->m_date)
        co_return;
    guard->m_date = *picked;
    guard->m_dateCard->setText(dueDateText(*picked));
}

// ---- Sizes ----

void Purchase::fitHeights() {
    const int h = window() ? window()->height() : height();
    m_panel->setLinesHeight(h < 720 ? 246 : qMax(160, h - 450));
    m_catalogue->fitHeights(h);
}

void Purchase::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitHeights();
}

void Purchase::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fitHeights();
    QPointer<Purchase> guard(this);
    QTimer::singleShot(0, this, [guard] {
        if (guard)
            guard->backToSearch();
    });
}

} // namespace tindrel
