/*
 * Builds the page where a stored purchase is corrected and routes its gestures to one
 * PurchaseEditCart, m_cart. Product taps, search codes and line edits go to that cart, then
 * refreshCart asks the panel to redraw. Profile, categories and products come through watches that
 * feed the same handlers for the first value and for later ones. Those handlers use the widget
 * pointers at once, so the constructor has to build the rows and the frame before it starts a
 * watch. pay turns the cart into a corrected record for the payment page, and a static installer
 * registers the opener the purchase list calls.
 */
#include "screens/purchase_edit/purchase_edit.h"

#include "core/util/dates.h"
#include "core/util/format.h"
#include "core/util/numbers.h"
#include "provider/providers.h"
#include "repository/exact_writes.h"
#include "screens/common/catalogue_panel.h"
#include "screens/common/trade_kit.h"
#include "screens/purchase/catalogue_column.h"
#include "screens/purchase/purchase_cart_panel.h"
#include "screens/purchase/purchase_line_dialog.h"
#include "screens/purchase_edit/purchase_edit_payment_page.h"
#include "services/purchase_service.h"
#include "shell/calculator/simple_calculator.h"
#include "shell/frame/nav_table.h"
#include "shell/frame/navigator.h"
#include "shell/frame/top_bar.h"
#include "shell/kit/icons.h"
#include "shell/kit/placeholders.h"
#include "shell/overlay/app_overlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tindrel {

using namespace shell;
using namespace trade;

// Members are initialised in the order the class declares them, so m_setup must stay declared
// ahead of m_cart, which reads two options from it. They are read from m_setup and not from setup
// because setup has already been moved from by then.
PurchaseEdit::PurchaseEdit(PurchaseSetup setup, QString purchaseKey, PurchaseTransactionModel stored, QWidget* parent)
    : QWidget(parent)
    , m_setup(std::move(setup))
    , m_purchaseKey(std::move(purchaseKey))
    , m_editId(ExactWrites::newKey())
    , m_cart(std::move(stored), {m_setup.editQuantityAsWritten, m_setup.editKeepsGoneLines}) {
    setObjectName(QStringLiteral("PurchaseEditScreen"));
    setStyleSheet(QStringLiteral("#PurchaseEditScreen{background:#F1F5F9;}"));
    setAttribute(Qt::WA_StyledBackground);

    ScreenHeaderBar::Options header;
    header.backLabel = m_setup.editBackLabel;
    header.title = m_setup.editTitle;
    header.icon = m_setup.headerIcon;
    header.iconColor = kOrange;
    header.onBack = [this] { cancel(); };
    auto* bar = new ScreenHeaderBar(header);

    // The whole screen waits for the shop profile. "Ajouter le produit" has no
    // action here: the edit buys from the catalogue as it is.
    ProviderBase& catalogue = m_setup.catalogueProvider ? m_setup.catalogueProvider() : productProvider();
    // Both rows are built before the frame exists, so m_catalogue is still null while they are
    // made. Their slots capture this and read the pointer only when they fire, by which time it is
    // set below.
    const PurchaseFrame frame = makePurchaseFrame(this, m_cart, catalogue, {buildCardsRow(), buildSecondRow()},
                                                  m_setup.emptyGridAddText, m_setup.searchesNames);
    m_pageStack = frame.pages;
    m_scroll = frame.scroll;
    m_panel = frame.panel;
    m_catalogue = frame.catalogue;
    connect(m_panel, &PurchaseCartPanel::editLineRequested, this, [this](int line) { editLine(line); });
    connect(m_panel, &PurchaseCartPanel::cancelRequested, this, [this] { cancel(); });
    connect(m_panel, &PurchaseCartPanel::payRequested, this, [this] { pay(); });
    connect(m_catalogue, &CataloguePanel::tileTapped, this, [this](int index) { tapProduct(index); });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(bar);
    outer->addWidget(m_pageStack, 1);

    // The discount opens as stored, set without counting as typed.
    {
        // setText emits textChanged, which a listener would take for typing. Both blockers are in
        // place before either text is set and hold until the closing brace, so neither field's
        // opening value reaches a listener.
        const QSignalBlocker a(m_panel->discountAmountField());
        const QSignalBlocker b(m_panel->discountPercentField());
        m_panel->discountAmountField()->setText(m_cart.openingDiscountAmount());
        m_panel->discountPercentField()->setText(m_cart.openingDiscountPercent());
    }
    // The two fields signalled nothing, so the panel is asked for its first refresh here.
    refreshCart();
    // watch returns the value held now and keeps the callback for later ones; passing the result
    // to onProfile shows the current state without waiting for a change.
    onProfile(profileDetailsProvider().watch(this, [this](const auto& v) { onProfile(v); }));
    m_catalogue->showCategories(
        categoryProvider().watch(this, [this](const auto& v) { m_catalogue->showCategories(v); }));
    // A setup may come without a catalogue watch, hence the test. This stays after the frame and
    // the first refresh because onProducts can load the cart and refresh the panel immediately.
    if (m_setup.watchCatalogue)
        onProducts(m_setup.watchCatalogue(this, [this](const PurchaseSetup::Catalogue& v) { onProducts(v); }));
    // The QPointer turns null when the screen is destroyed, so a late Escape does nothing. Escape,
    // the header's back button and the panel's cancel all end in cancel().
    closeOnEscape(this, [self = QPointer<PurchaseEdit>(this)] {
        if (self)
            self->cancel();
    });
}

QWidget* PurchaseEdit::buildCardsRow() {
    const PurchaseTransactionModel& stored = m_cart.stored();
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    // The purchase keeps the date it was made on: the card only shows it.
    const QString date = stored.purchaseDate.value_or(QString());
    // When frenchDate gives no result, the card falls back on the first ten characters of the
    // stored text, the length of a day written yyyy-MM-dd.
    m_dateCard = infoCard(frenchDate(date).value_or(date.left(10)));
    m_dateCard->setObjectName(QStringLiteral("purchaseEditDate"));
    h->addWidget(m_dateCard);
    h->addWidget(label(QString::fromUtf8("Échéance précédente:"), 14, 600, kMuted));
    m_previousDue = infoCard(plainDecimalText(stored.dueAmount.value_or(0)));
    h->addWidget(m_previousDue);
    h->addWidget(label(QStringLiteral("Calculatrice:"), 14, 600, kMuted));
    QPushButton* calc = cardButton(QString(), kDark, KitIcon::Calculate, kBlue);
    calc->setAccessibleName(QStringLiteral("Calculatrice"));
    connect(calc, &QPushButton::clicked, this, [this] { showCalculatorPopup(this); });
    h->addWidget(calc);
    m_dashboard = cardButton(QStringLiteral("Tableau de bord"), kRed, KitIcon::Dashboard, kRed);
    connect(m_dashboard, &QPushButton::clicked, this, [this] { goToDashboard(); });
    h->addWidget(m_dashboard);
    h->addStretch(1);
    // welcomeCard fills m_welcome with the label it makes. onProfile writes to that label, so this
    // row must exist before the profile is watched.
    h->addWidget(welcomeCard(m_welcome, devicePixelRatioF()));
    return row;
}

QWidget* PurchaseEdit::buildSecondRow() {
    const PurchaseTransactionModel& stored = m_cart.stored();
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    QLabel* supplier = infoCard(stored.customerName.value_or(QString()));
    supplier->setMinimumWidth(240);
    h->addWidget(supplier, 3);
    h->addWidget(label(QStringLiteral("Facture:"), 14, 600, kMuted));
    h->addWidget(infoCard(QStringLiteral("#") + stored.invoiceNumber.value_or(QString())));
    m_search = field(QStringLiteral("Nom ou Code ou Catégorie"), Qt::AlignLeft | Qt::AlignVCenter, 220);
    m_search->setMinimumHeight(42);
    m_search->addAction(kitIcon(KitIcon::Search, QColor::fromRgba(kMuted), 20), QLineEdit::LeadingPosition);
    // This also fires when submitSearch clears the field, so the catalogue then receives an empty
    // search text.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_catalogue->setSearch(text); });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { submitSearch(); });
    h->addWidget(m_search, 4);
    h->addWidget(infoCard(stored.customerType.value_or(QString())));
    return row;
}

void PurchaseEdit::onProfile(const AsyncValue<PersonalInformationModel>& value) {
    // The stack page follows the state of the profile on every change. The welcome text is touched
    // only when a value is there, so a state without one keeps the name already shown.
    m_pageStack->setCurrentIndex(areaOf(value));
    if (const PersonalInformationModel* p = value.latestValue())
        m_welcome->setText(QStringLiteral("Bienvenue ") + p->companyName);
}

void PurchaseEdit::onProducts(const AsyncValue<QList<ProductModel>>& value) {
    // The stored lines come in once every one of their products is listed in
    // the catalogue as it stands now: while it reloads, the list of the last
    // load may still hold a product deleted since.
    m_catalogue->showCatalogue(value);
    // When tryLoad answers false nothing is redrawn, and the next catalogue value tries again. On
    // success the panel is refreshed before the message, so the loaded lines are in place when the
    // gone ones are named.
    if (const QList<ProductModel>* current = value.value(); current && m_cart.tryLoad(*current)) {
        refreshCart();
        if (!m_cart.goneLines().isEmpty())
            AppOverlay::showInfo(goneItemsText(m_cart.goneLines()));
    }
}

// Enter in the search field adds a product by its code. The text is copied first because clear()
// empties the field, and the focus goes back so that the next code can be entered straight away.
// The field is emptied whether or not the code was accepted; an empty field does nothing.
void PurchaseEdit::submitSearch() {
    const QString code = m_search->text();
    if (code.isEmpty())
        return;
    const CartNotice notice = m_cart.addByCode(code, m_catalogue->products());
    m_search->clear();
    m_search->setFocus();
    showNotice(notice);
    refreshCart();
}

void PurchaseEdit::tapProduct(int index) {
    const QList<ProductModel>& products = m_catalogue->products();
    // The index refers to the catalogue's list as it stands now, which may have changed since the
    // tile was drawn; one outside it is ignored. With 3 products, 0 to 2 pass and 3 is dropped.
    if (index < 0 || index >= products.size())
        return;
    showNotice(m_cart.addByTap(products.at(index)));
    refreshCart();
}

void PurchaseEdit::editLine(int line) {
    if (line < 0 || line >= m_cart.lines().size())
        return;
    // The dialog gets a pointer to this screen's own cart, not a copy, so the panel only needs a
    // refresh afterwards. The guard skips that refresh if the screen is gone when the callback
    // runs.
    QPointer<PurchaseEdit> guard(this);
    PurchaseLineDialog::open(this, &m_cart, line, [guard] {
        if (guard)
            guard->refreshCart();
    });
}

// Callers pass on whatever the cart answered without testing it: a notice with no text shows
// nothing.
void PurchaseEdit::showNotice(CartNotice notice) {
    if (const QString text = cartNoticeText(notice); !text.isEmpty())
        AppOverlay::showError(text);
}

void PurchaseEdit::refreshCart() {
    m_panel->refresh();
}

QString PurchaseEdit::dateText() const {
    return m_dateCard->text();
}

QString PurchaseEdit::previousDueText() const {
    return m_previousDue->text();
}

QString PurchaseEdit::welcomeText() const {
    return m_welcome->text();
}

void PurchaseEdit::pay() {
    const PurchaseEditCart::EditCheckout out = m_cart.editCheckout();
    // A refused checkout stops here with its notice, before a payment page exists.
    if (out.notice != CartNotice::None) {
        showNotice(out.notice);
        return;
    }
    Navigator* nav = Navigator::of(this);
    // With another page already on top, such as the payment page from a first press, a second
    // press opens nothing.
    if (!nav || !nav->isOnTop(this))
        return;
    QPointer<PurchaseEdit> self(this);
    // The payment page receives the current id, so leaving it after a failure and paying again
    // sends the same id. Only the stored callback replaces it, and it goes through the QPointer
    // because the screen may be gone by then.
    pushPage(this,
             new PurchaseEditPaymentPage(m_editId, m_setup.book, m_purchaseKey, out.record, out.paidBefore, [self] {
                 // Stored: a later edit is a new update.
                 if (self)
                     self->m_editId = ExactWrites::newKey();
             }));
}

void PurchaseEdit::cancel() {
    // The order of the tests matters: a screen that is not on top does nothing, and the dashboard
    // is opened only when pop() answers that it could not go back.
    if (Navigator* nav = Navigator::of(this); nav && nav->isOnTop(this) && !nav->pop())
        goToDashboard();
}

void PurchaseEdit::goToDashboard() {
    navigateTo(this, NavIndex::kDashboard);
}

void PurchaseEdit::fitHeights() {
    // Heights are fitted to the whole window, not to this widget, whose own height is used only if
    // there is no window.
    fitPurchaseHeights(m_panel, m_catalogue, window() ? window()->height() : height());
}

void PurchaseEdit::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitHeights();
}

void openPurchaseEditScreen(QWidget* context, PurchaseSetup setup, QString purchaseKey,
                            PurchaseTransactionModel purchase) {
    pushPage(context, new PurchaseEdit(std::move(setup), std::move(purchaseKey), std::move(purchase)));
}

} // namespace tindrel

#include "screens/purchase_hooks/purchase_hooks.h"

namespace {

// The purchase list opens the edit screen through its hook.
const bool kInstalled = [] {
    // The setup is built afresh for each opening, then its book is replaced by the one in the
    // request. pay hands that book to the payment page, so the update goes to the book the
    // purchase was listed from.
    tindrel::purchases::setPurchaseEditOpener([](QWidget* context, tindrel::purchases::PurchaseEditRequest request) {
        tindrel::PurchaseSetup setup = tindrel::PurchaseSetup::products();
        setup.book = request.book;
        tindrel::openPurchaseEditScreen(context, std::move(setup), std::move(request.purchaseKey),
                                        std::move(request.purchase));
    });
    // The value itself carries nothing: the constant exists so that its initialiser runs and
    // registers the opener.
    return true;
}();

} // namespace
