/*
 * Runs a sale from picking products to opening the payment. Scans, taps and typed fields go to
 * m_cart, which applies the rules and answers with a notice or with texts for other fields;
 * refreshCart then redraws the lines, totals, customer and type from it, so a handler that changes
 * the cart has to call it. Profile, parties, categories and products come from watched providers,
 * and the work area stays hidden until the first profile. Paying or making a proforma turns the
 * cart into a record for another page, whose result decides whether the cart is emptied for the
 * next sale.
 */
#include "screens/pos_sale/pos_sale_screen.h"

#include "core/session.h"
#include "core/util/dates.h"
#include "core/util/format.h"
#include "core/util/json.h"
#include "core/util/numbers.h"
#include "model/party_rules.h"
#include "provider/providers.h"
#include "screens/common/catalogue_panel.h"
#include "screens/common/trade_kit.h"
#include "screens/party/party_form.h"
#include "screens/pos_sale/pos_product_grid.h"
#include "screens/product/add_product.h"
#include "screens/product/product_form_kit.h"
#include "screens/product/product_rules.h"
#include "shell/calculator/simple_calculator.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/nav_table.h"
#include "shell/frame/navigator.h"
#include "shell/frame/top_bar.h"
#include "shell/kit/icons.h"
#include "shell/kit/kit_font.h"
#include "shell/kit/placeholders.h"
#include "shell/kit/shown_rows_proxy.h"
#include "shell/kit/slow_load_hint.h"
#include "shell/overlay/app_overlay.h"

#include <QComboBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tindrel {

using namespace shell;
using namespace trade;

namespace {

const QString kAccessRefused = QString::fromUtf8("Accès refusé");
constexpr int kLineHeight = 44;

QString textOf(const std::optional<Json>& value) {
    return value ? textualForm(*value) : QString();
}

} // namespace

// One row of the cart table.
struct PosSale::LineRow {
    // The uncut name. The label holds a version cut to two lines, so every new cut has to start
    // from here.
    QString fullName;
    QLabel* name = nullptr;
    QToolButton* minus = nullptr;
    QLineEdit* quantity = nullptr;
    QToolButton* plus = nullptr;
    QLineEdit* price = nullptr;
    QLabel* total = nullptr;
    QToolButton* remove = nullptr;
    QWidget* controls = nullptr;

    // Deleted later, not at once, since refreshCart can get here from the click of a button in the
    // very row being removed. The minus, quantity and plus widgets are children of `controls` and
    // go with it; the struct itself is left to the caller.
    void destroy() {
        for (QWidget* w : {static_cast<QWidget*>(name), static_cast<QWidget*>(controls), static_cast<QWidget*>(price),
                           static_cast<QWidget*>(total), static_cast<QWidget*>(remove)})
            w->deleteLater();
    }
};

PosSale::PosSale(std::optional<sales::PosProforma> proforma, QWidget* parent)
    : CatalogueCartScreen(parent)
    , m_date(QDate::currentDate()) {
    setObjectName(QStringLiteral("PosSale"));
    setStyleSheet(QStringLiteral("#PosSale{background:#F1F5F9;}"));
    // A plain QWidget subclass paints a style sheet background only with this attribute; without
    // it the colour set above would not show.
    setAttribute(Qt::WA_StyledBackground);

    ScreenHeaderBar::Options header;
    header.backLabel = QStringLiteral("Tableau de bord");
    header.title = QStringLiteral("Point de vente");
    header.icon = KitIcon::PointOfSale;
    header.iconColor = kGreen;
    header.onBack = [this] { goToDashboard(); };
    auto* bar = new ScreenHeaderBar(header);
    m_headerBack = bar->backButton();

    // Built before the page stack, which takes the m_scroll it creates, and before the providers
    // are watched, as their handlers write into these widgets.
    buildContent();

    // The whole screen waits for the profile.
    m_pageStack = new QStackedWidget;
    auto* loading = new QWidget;
    auto* lc = new QVBoxLayout(loading);
    lc->addStretch(1);
    lc->addWidget(new CardLoaderLottie(80), 0, Qt::AlignCenter);
    lc->addWidget(new SlowLoadHint([] { profileDetailsProvider().invalidate(); }), 0, Qt::AlignHCenter);
    lc->addStretch(1);
    auto* failed = new QWidget;
    auto* fc = new QVBoxLayout(failed);
    fc->addStretch(1);
    auto* oops = label(QStringLiteral("Oups, un soucis..."), 18, 700, kDark);
    oops->setAlignment(Qt::AlignCenter);
    fc->addWidget(oops, 0, Qt::AlignHCenter);
    auto* retry = new QToolButton;
    retry->setObjectName(QStringLiteral("profileRetry"));
    retry->setIcon(kitIcon(KitIcon::Refresh, QColor::fromRgba(kBlue), 28));
    retry->setIconSize({28, 28});
    retry->setAutoRaise(true);
    retry->setAccessibleName(QStringLiteral("Actualiser"));
    // A failed profile is not reloaded from here: the button swaps this page for the route "/".
    connect(retry, &QToolButton::clicked, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->replaceCurrent(QStringLiteral("/"));
    });
    fc->addWidget(retry, 0, Qt::AlignHCenter);
    fc->addStretch(1);
    // onProfile selects these pages by AreaLoading, AreaError and AreaShown, so the order of
    // insertion has to agree with those values.
    m_pageStack->addWidget(loading);
    m_pageStack->addWidget(failed);
    m_pageStack->addWidget(m_scroll);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(bar);
    outer->addWidget(m_pageStack, 1);

    // Loaded before the first refreshCart, so that an edited proforma's lines, customer and type
    // are already in the cart when the lists arrive and onParties looks up the customer.
    if (proforma)
        m_cart.loadProforma(proforma->lines, proforma->customerName, proforma->customerPhone, proforma->customerType,
                            proforma->key);
    refreshCart();

    // watch hands back the present state, which is applied at once; the callback handles later
    // ones. A value already loaded thus shows without waiting for a change.
    onProfile(profileDetailsProvider().watch(this, [this](const auto& v) { onProfile(v); }));
    onParties(allCustomerProvider().watch(this, [this](const auto& v) { onParties(v); }));
    onCategories(categoryProvider().watch(this, [this](const auto& v) { onCategories(v); }));
    onProducts(productProvider().watch(this, [this](const auto& v) { onProducts(v); }));
}

PosSale::~PosSale() {
    // Frees the structs only. Their widgets belong to the Qt parent tree and are destroyed with
    // it.
    for (LineRow* row : m_rows)
        delete row;
}

// Lays out the part shown once the profile is loaded. The catalogue supplies two areas, the
// categories and the grid, so buildCatalogue has to run before they are placed beside the cart. A
// window narrower than kMinContentWidth scrolls sideways instead of squeezing the panels.
void PosSale::buildContent() {
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("posContent"));
    m_content->setMinimumWidth(kMinContentWidth);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(12);
    column->addWidget(buildCardsRow());
    column->addWidget(buildChoosersRow());
    auto* work = new QHBoxLayout;
    work->setSpacing(12);
    work->addWidget(buildCartPanel(), 5, Qt::AlignTop);
    buildCatalogue();
    work->addWidget(m_catalogue->categoryArea(), 0, Qt::AlignTop);
    work->addWidget(m_catalogue->gridArea(), 6, Qt::AlignTop);
    column->addLayout(work);
    column->addStretch(1);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("posScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidget(m_content);
}

QWidget* PosSale::buildCardsRow() {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);

    m_dateCard = cardButton(QString(), kDark, KitIcon::DateRange, kBlue);
    m_dateCard->setObjectName(QStringLiteral("dateCard"));
    m_dateCard->setText(m_date.toString(QStringLiteral("d/M/yyyy")));
    connect(m_dateCard, &QPushButton::clicked, this, [this] { pickDate(); });
    h->addWidget(m_dateCard);

    h->addWidget(label(QString::fromUtf8("Impayé:"), 14, 600, kMuted));
    m_due = infoCard(QStringLiteral("XOF 0"));
    m_due->setObjectName(QStringLiteral("dueCard"));
    h->addWidget(m_due);

    h->addWidget(label(QStringLiteral("Calculatrice:"), 14, 600, kMuted));
    m_calcCard = cardButton(QString(), kDark, KitIcon::Calculate, kBlue);
    m_calcCard->setAccessibleName(QStringLiteral("Calculatrice"));
    connect(m_calcCard, &QPushButton::clicked, this, [this] { showCalculatorPopup(this); });
    h->addWidget(m_calcCard);

    m_dashboard = cardButton(QStringLiteral("Tableau de bord"), kRed, KitIcon::Dashboard, kRed);
    connect(m_dashboard, &QPushButton::clicked, this, [this] { goToDashboard(); });
    h->addWidget(m_dashboard);

    m_proformas = cardButton(QStringLiteral("Proformas"), kOrange, KitIcon::Document, kOrange);
    connect(m_proformas, &QPushButton::clicked, this, [this] {
        // Opened from the proforma list (to edit one): back to that list, which
        // reloads, rather than a second list and point of sale piled on it.
        if (Navigator* nav = Navigator::of(this); nav && nav->isOnTop(this)) {
            const QWidget* below = nav->pageBelow(this);
            if (below && below->objectName() == QLatin1String("ProformaListPage")) {
                nav->pop();
                return;
            }
        }
        sales::openProformaList(this);
    });
    h->addWidget(m_proformas);

    h->addStretch(1);
    h->addWidget(welcomeCard(m_welcome, devicePixelRatioF()));
    return row;
}

QWidget* PosSale::buildChoosersRow() {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);

    m_customerBox = chooser(QStringLiteral("Sélectionner ou ajouter le client"));
    m_customerBox->setObjectName(QStringLiteral("customerBox"));
    m_customerBox->setMinimumContentsLength(22);
    // activated comes only from the user's own choice, so setting the index from code in
    // refreshCustomerBox does not choose a customer again. The item's data, not its label,
    // identifies the party.
    connect(m_customerBox, &QComboBox::activated, this,
            [this](int index) { chooseCustomer(m_customerBox->itemData(index).toString()); });
    m_addParty = iconButton(KitIcon::People, kBlue, QStringLiteral("Ajouter un client"));
    m_addParty->setObjectName(QStringLiteral("addParty"));
    connect(m_addParty, &QPushButton::clicked, this, [this] { openAddParty(); });
    m_customerStack = partyArea(m_customerBox, m_addParty, 300);
    h->addWidget(m_customerStack, 3);

    h->addWidget(label(QStringLiteral("Facture:"), 14, 600, kMuted));
    m_invoice = infoCard(QStringLiteral("#"));
    m_invoice->setObjectName(QStringLiteral("invoiceCard"));
    h->addWidget(m_invoice);

    h->addWidget(
        makeSearchArea(QStringLiteral("Nom ou Code ou Catégorie"), QStringLiteral("posSearch"), kGreen, m_addProduct),
        4);
    m_search->installEventFilter(this);

    m_typeBox = chooser(QString());
    m_typeBox->setObjectName(QStringLiteral("typeBox"));
    // refreshCart selects the entry by customerTypeIndex, so this order has to match what that
    // function returns.
    m_typeBox->addItems({kRetailType, kWholesaleType, kDealerType});
    m_typeBox->setMinimumContentsLength(10);
    connect(m_typeBox, &QComboBox::activated, this,
            [this](int index) { chooseCustomerType(m_typeBox->itemText(index)); });
    h->addWidget(m_typeBox, 1);
    return row;
}

QWidget* PosSale::buildCartPanel() {
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("cartPanel"));
    panel->setStyleSheet(QStringLiteral("#cartPanel{background:white;border:1px solid #E5E7EB;border-radius:12px;}"));
    panel->setMinimumWidth(470);
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(12, 12, 12, 12);
    v->setSpacing(8);

    auto* lines = new QWidget;
    lines->setObjectName(QStringLiteral("cartLines"));
    // One sheet for every row: a row added by a scan is polished from it
    // instead of parsing sheets of its own.
    lines->setStyleSheet(
        QStringLiteral("#cartLines{background:white;}"
                       "#cartLines QLabel{color:#0F172A;background:transparent;}"
                       "#cartLines QLineEdit{background:white;border:1px solid #CBD5E1;border-radius:8px;"
                       "padding:4px 8px;color:#0F172A;}"
                       "#cartLines QLineEdit:focus{border:2px solid #2563EB;}"
                       "#cartLines QToolButton#minus{background:#64748B;color:white;border:none;border-radius:6px;}"
                       "#cartLines QToolButton#plus{background:#2563EB;color:white;border:none;border-radius:6px;}"
                       "#cartLines QToolButton#remove{background:transparent;border:none;}"));
    m_linesGrid = new QGridLayout(lines);
    m_linesGrid->setContentsMargins(0, 0, 0, 0);
    m_linesGrid->setHorizontalSpacing(8);
    m_linesGrid->setVerticalSpacing(4);
    const QStringList heads{QStringLiteral("Nom du produit"), QString::fromUtf8("Quantité"), QStringLiteral("Prix"),
                            QStringLiteral("Total"), QStringLiteral("Action")};
    // Row 0 holds the heads, so cart line i sits in row i + 1.
    for (int c = 0; c < heads.size(); ++c) {
        auto* head = label(heads[c], 13, 700, kMuted);
        m_linesGrid->addWidget(head, 0, c, c == 0 ? Qt::AlignLeft : Qt::AlignCenter);
    }
    m_linesGrid->setColumnStretch(0, 1);
    // A far row takes the spare height, which keeps a short cart packed under the heads instead of
    // spread over the area.
    m_linesGrid->setRowStretch(1000, 1);
    m_linesScroll = new QScrollArea;
    m_linesScroll->setWidgetResizable(true);
    m_linesScroll->setFrameShape(QFrame::NoFrame);
    m_linesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_linesScroll->setWidget(lines);
    v->addWidget(m_linesScroll);

    v->addLayout(totalsRow(m_articleTotal, m_total));

    auto* amounts = new QGridLayout;
    amounts->setHorizontalSpacing(8);
    amounts->setVerticalSpacing(6);
    amounts->addWidget(label(QStringLiteral("Service/Expédition"), 13, 600), 0, 0);
    m_service = field(QStringLiteral("Entrer le montant"), Qt::AlignCenter, 120);
    m_service->setObjectName(QStringLiteral("serviceField"));
    m_service->setText(QStringLiteral("0"));
    // textEdited reports typing only, not setText. The handlers below rely on that too: when one
    // field rewrites its partner, the partner's handler does not run and answer back.
    connect(m_service, &QLineEdit::textEdited, this, [this](const QString& text) {
        showNotice(m_cart.typeService(text));
        refreshCart();
    });
    amounts->addWidget(m_service, 0, 1, 1, 4);

    const auto pair = [&](int row, const QString& title, QLineEdit*& percent, QLineEdit*& amount) {
        amounts->addWidget(label(title, 13, 600), row, 0);
        percent = field(QStringLiteral("0"), Qt::AlignRight | Qt::AlignVCenter, 70);
        amounts->addWidget(percent, row, 1);
        amounts->addWidget(label(QStringLiteral("%"), 13, 700, kMuted), row, 2);
        amount = field(QStringLiteral("0"), Qt::AlignRight | Qt::AlignVCenter, 110);
        amounts->addWidget(amount, row, 3);
        amounts->addWidget(label(QStringLiteral("XOF"), 13, 700, kMuted), row, 4);
    };
    pair(1, QStringLiteral("TVA/TPS"), m_vatPercent, m_vatAmount);
    pair(2, QStringLiteral("Réduction (Remise)"), m_discountPercent, m_discountAmount);
    m_vatPercent->setObjectName(QStringLiteral("vatPercent"));
    m_vatAmount->setObjectName(QStringLiteral("vatAmount"));
    m_discountPercent->setObjectName(QStringLiteral("discountPercent"));
    m_discountAmount->setObjectName(QStringLiteral("discountAmount"));
    amounts->setColumnStretch(1, 1);
    amounts->setColumnStretch(3, 2);
    // Shared by the four percent and amount fields. The cart answers each edit with an optional
    // text for either field; one without a text keeps what it shows.
    const auto apply = [this](const FieldTexts& texts, QLineEdit* amount, QLineEdit* percent) {
        if (texts.amountField)
            amount->setText(*texts.amountField);
        if (texts.percentField)
            percent->setText(*texts.percentField);
        showNotice(texts.notice);
        refreshCart();
    };
    connect(m_discountAmount, &QLineEdit::textEdited, this, [this, apply](const QString& t) {
        apply(m_cart.typeDiscountAmount(t), m_discountAmount, m_discountPercent);
    });
    connect(m_discountPercent, &QLineEdit::textEdited, this, [this, apply](const QString& t) {
        apply(m_cart.typeDiscountPercent(t), m_discountAmount, m_discountPercent);
    });
    connect(m_vatAmount, &QLineEdit::textEdited, this,
            [this, apply](const QString& t) { apply(m_cart.typeVatAmount(t), m_vatAmount, m_vatPercent); });
    connect(m_vatPercent, &QLineEdit::textEdited, this,
            [this, apply](const QString& t) { apply(m_cart.typeVatPercent(t), m_vatAmount, m_vatPercent); });
    // Enter in an amount field ends the entry and gives the keyboard back to the code field, where
    // the scanner types.
    for (QLineEdit* f : {m_service, m_vatPercent, m_vatAmount, m_discountPercent, m_discountAmount})
        connect(f, &QLineEdit::returnPressed, this, [this] { backToSearch(); });
    v->addLayout(amounts);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_cancel = actionButton(QStringLiteral("Annuler"), kRed);
    m_proformaButton = actionButton(QStringLiteral("Proforma"), kOrange);
    m_pay = actionButton(QStringLiteral("Paiement"), kBlue);
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_proformaButton, &QPushButton::clicked, this, [this] { makeProforma(); });
    connect(m_pay, &QPushButton::clicked, this, [this] { pay(); });
    // Reached from the code field with Tab; Enter or Space on it pays. A
    // click still leaves the keyboard where it was.
    m_pay->setObjectName(QStringLiteral("payButton"));
    m_pay->setFocusPolicy(Qt::TabFocus);
    m_pay->setAutoDefault(true);
    // Appended to the button's own sheet, since setStyleSheet replaces the previous one and would
    // lose the look given by actionButton.
    m_pay->setStyleSheet(
        m_pay->styleSheet() +
        QStringLiteral("QPushButton{outline:none;}QPushButton:focus{border:3px solid #1E3A8A;padding:5px 11px;}"));
    m_pay->installEventFilter(this);
    buttons->addWidget(m_cancel, 1);
    buttons->addWidget(m_proformaButton, 1);
    buttons->addWidget(m_pay, 1);
    v->addLayout(buttons);
    return panel;
}

void PosSale::buildCatalogue() {
    // The filter reads the customer type from the cart when called, not when built, so after a
    // change of type refreshCart only needs to call refilter.
    setCatalogue(new CataloguePanel(
        productProvider(), categoryProvider(), QStringLiteral("Ajouter un produit"),
        [this](const QString& search, const QString& category) {
            return PosGridFilter::of(search, category, m_cart.customerType());
        },
        this));
    m_catalogue->model()->setCustomerType(m_cart.customerType());
}

// ---- Lists ----

void PosSale::onProfile(const AsyncValue<PersonalInformationModel>& value) {
    // A latest value wins over a reload or an error: once a profile has come, later states that
    // still carry it leave the sale on screen. Only without one does the loading or the failure
    // page show.
    if (const PersonalInformationModel* p = value.latestValue()) {
        m_profile = *p;
        const bool first = !m_profileLoaded;
        m_profileLoaded = true;
        m_invoice->setText(QStringLiteral("#") + QString::number(m_profile.saleInvoiceCounter));
        m_welcome->setText(QStringLiteral("Bienvenue ") + m_profile.companyName);
        m_pageStack->setCurrentIndex(AreaShown);
        // Only when the screen appears: a later reload (the counter after a
        // sale) must not pull the focus out of a field being typed in.
        if (first)
            backToSearch();
        return;
    }
    m_pageStack->setCurrentIndex(value.hasError() ? AreaError : AreaLoading);
}

// Refills the chooser from the new list. Clearing it drops the selection, so refreshCustomerBox
// runs last to find the cart's customer again; the blocker keeps the refill from being reported as
// index changes. m_listed is the list chooseCustomer hands to the cart.
void PosSale::onParties(const AsyncValue<QList<CustomerModel>>& value) {
    m_customerStack->setCurrentIndex(areaOf(value));
    if (const QList<CustomerModel>* parties = value.latestValue()) {
        m_parties = *parties;
        m_listed = listedCustomers(m_parties);
        m_partiesLoaded = true;
        const QList<CustomerEntry> entries = customerEntries(m_parties);
        const QSignalBlocker block(m_customerBox);
        m_customerBox->clear();
        for (const CustomerEntry& e : entries)
            m_customerBox->addItem(e.label, e.value);
        refreshCustomerBox();
    }
}

// ---- Cart actions ----

CartNotice PosSale::addByCode(const QString& code) {
    // Only returns the notice; unlike tapProduct it neither shows it nor redraws, which is left to
    // the caller.
    return m_cart.addByCode(code, products());
}

// Picks how an answer of the cart is shown. A retail price notice names the product and the type;
// a cart emptied by a change of type is information, any other notice with a text is an error, and
// one with no text shows nothing.
void PosSale::showNotice(CartNotice notice) {
    if (notice == CartNotice::RetailPrice && !m_cart.lines().isEmpty()) {
        // The line just added, last in the cart.
        AppOverlay::showInfo(
            retailPriceNotice(m_cart.lines().last().productName.value_or(QString()), m_cart.customerType()));
        return;
    }
    const QString text = cartNoticeText(notice);
    if (notice == CartNotice::TypeEmptiedCart || notice == CartNotice::TypeEmptiedCartAndDiscount)
        AppOverlay::showInfo(text);
    else if (!text.isEmpty())
        AppOverlay::showError(text);
}

void PosSale::tapProduct(int index) {
    if (index < 0 || index >= products().size())
        return;
    // Copied, not referenced: the picker's answer comes later and a reload may have replaced the
    // list by then.
    const ProductModel product = products().at(index);
    const CartNotice notice = m_cart.addByTap(product);
    // Here the tap alone does not finish the job: the cart asks for serial numbers, and
    // addWithSerials is called only when the picker hands them back.
    if (notice == CartNotice::SerialPicker) {
        // The cart's numbers of this product are picked already: never offered again.
        QStringList lineSerials;
        for (const AddToCartModel& line : m_cart.lines()) {
            if (textOf(line.productId) == product.productCode)
                lineSerials << line.serialNumbers();
        }
        QPointer<PosSale> guard(this);
        sales::openSerialPicker(this, sales::SerialPickerVariant::PointOfSale, product, lineSerials,
                                [guard, product](QStringList picked) {
                                    if (!guard)
                                        return;
                                    // Back from the picker the usual three steps run here, as the
                                    // early return below skips the ones at the end.
                                    guard->showNotice(guard->m_cart.addWithSerials(product, picked));
                                    guard->refreshCart();
                                    guard->backToSearch();
                                });
        return;
    }
    showNotice(notice);
    refreshCart();
    backToSearch();
}

void PosSale::chooseCustomerType(const QString& type) {
    // The cart changes type first, then the discount fields take its texts, then refreshCart
    // updates the chooser, the lines and the grid.
    showTypeChange(m_cart.chooseType(type));
    refreshCart();
}

void PosSale::chooseCustomer(const QString& value) {
    // Handled like a change of type, since the cart answers with the same kind of discount texts
    // and notice.
    showTypeChange(m_cart.chooseCustomer(value, m_listed));
    refreshCart();
}

void PosSale::showTypeChange(const FieldTexts& texts) {
    if (texts.amountField)
        m_discountAmount->setText(*texts.amountField);
    if (texts.percentField)
        m_discountPercent->setText(*texts.percentField);
    showNotice(texts.notice);
}

// Shows the cart's customer without choosing one: no phone gives the prompt, a listed phone its
// entry, an unlisted one a placeholder. A placeholder is visible only at index -1, which is why
// both of those cases clear the index.
void PosSale::refreshCustomerBox() {
    const std::optional<QString>& phone = m_cart.customerPhone();
    const QSignalBlocker block(m_customerBox);
    if (!phone) {
        m_customerBox->setPlaceholderText(QStringLiteral("Sélectionner ou ajouter le client"));
        m_customerBox->setCurrentIndex(-1);
        return;
    }
    const int index = m_customerBox->findData(*phone);
    if (index >= 0) {
        m_customerBox->setCurrentIndex(index);
        return;
    }
    // A proforma's customer who is no longer among the parties: shown as the
    // sale will carry it, with no entry chosen.
    const CustomerModel& c = m_cart.customer();
    m_customerBox->setPlaceholderText(c.customerName + QLatin1Char(' ') + c.phoneNumber);
    m_customerBox->setCurrentIndex(-1);
}

// Brings the screen in line with the cart. Rows are matched to lines by position: they are added
// and dropped only at the end, then their texts are rewritten. Removing the first of three lines
// thus destroys the third row and moves the other two lines' texts up. This is what lets the
// handlers below keep a fixed index.
void PosSale::refreshCart() {
    const QList<AddToCartModel>& lines = m_cart.lines();
    while (int(m_rows.size()) > lines.size()) {
        m_rows.back()->destroy();
        delete m_rows.back();
        m_rows.pop_back();
    }
    bool added = false;
    while (int(m_rows.size()) < lines.size()) {
        const int i = int(m_rows.size());
        auto* row = new LineRow;
        const auto text = [](int px, int weight) {
            auto* l = new QLabel;
            l->setTextFormat(Qt::PlainText);
            l->setFont(kitFont(px, weight));
            return l;
        };
        const auto edit = [](Qt::Alignment align, int minWidth, int maxWidth) {
            auto* f = new QLineEdit;
            f->setAlignment(align);
            f->setFont(kitFont(14, 500));
            f->setMinimumSize(minWidth, 36);
            f->setMaximumWidth(maxWidth);
            return f;
        };
        row->name = text(13, 600);
        row->name->setWordWrap(true);
        row->name->setMinimumWidth(110);
        // Ignoring the text's own width keeps a long name from widening the table; the name gets
        // what column 0, the only one that stretches, has left.
        row->name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->controls = new QWidget;
        auto* ch = new QHBoxLayout(row->controls);
        ch->setContentsMargins(0, 0, 0, 0);
        ch->setSpacing(2);
        const auto small = [](const QString& text, const QString& name) {
            auto* b = new QToolButton;
            b->setObjectName(name);
            b->setText(text);
            // Like the remove button below, takes no focus, so a click leaves the keyboard where
            // it was.
            b->setFocusPolicy(Qt::NoFocus);
            b->setCursor(Qt::PointingHandCursor);
            b->setFixedSize(26, 30);
            b->setFont(kitFont(16, 800));
            return b;
        };
        row->minus = small(QStringLiteral("−"), QStringLiteral("minus"));
        row->plus = small(QStringLiteral("+"), QStringLiteral("plus"));
        row->quantity = edit(Qt::AlignCenter, 48, 64);
        row->price = edit(Qt::AlignRight | Qt::AlignVCenter, 80, 110);
        ch->addWidget(row->minus);
        ch->addWidget(row->quantity);
        ch->addWidget(row->plus);
        row->total = text(13, 700);
        row->total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->remove = new QToolButton;
        row->remove->setObjectName(QStringLiteral("remove"));
        row->remove->setFocusPolicy(Qt::NoFocus);
        row->remove->setCursor(Qt::PointingHandCursor);
        row->remove->setIcon(kitIcon(KitIcon::Delete, QColor::fromRgba(kRed), 20));
        row->remove->setAutoRaise(true);
        row->remove->setAccessibleName(QStringLiteral("Retirer"));
        m_linesGrid->addWidget(row->name, i + 1, 0);
        m_linesGrid->addWidget(row->controls, i + 1, 1, Qt::AlignCenter);
        m_linesGrid->addWidget(row->price, i + 1, 2);
        m_linesGrid->addWidget(row->total, i + 1, 3);
        m_linesGrid->addWidget(row->remove, i + 1, 4, Qt::AlignCenter);

        // `i` is the row's own position and stays valid, since no row is ever inserted or taken
        // out before it.
        connect(row->minus, &QToolButton::clicked, this, [this, i] {
            m_cart.minus(i);
            refreshCart();
        });
        connect(row->plus, &QToolButton::clicked, this, [this, i] {
            showNotice(m_cart.plus(i));
            refreshCart();
        });
        connect(row->remove, &QToolButton::clicked, this, [this, i] {
            m_cart.remove(i);
            refreshCart();
            backToSearch();
        });
        QLineEdit* quantity = row->quantity;
        quantity->installEventFilter(this);
        connect(quantity, &QLineEdit::textEdited, this, [this, i, quantity](const QString& text) {
            const CartNotice notice = m_cart.typeQuantity(i, text);
            // Refused for stock, the text is cleared here because refreshCart leaves a focused
            // field alone and would let the refused quantity stand.
            if (notice == CartNotice::OutOfStock)
                quantity->clear();
            showNotice(notice);
            refreshCart();
        });
        connect(quantity, &QLineEdit::returnPressed, this, [this, i, quantity] {
            // The order matters: the cart takes the quantity, the focus moves away, and only then
            // can refreshCart write the cart's figure into the field, which it skips while
            // focused.
            m_cart.enterQuantity(i, quantity->text());
            backToSearch();
            refreshCart();
        });
        // Leaving the field by Tab or a click redraws too, so a half-typed or empty text gives way
        // to the quantity in the cart.
        connect(quantity, &QLineEdit::editingFinished, this, [this] { refreshCart(); });
        QLineEdit* price = row->price;
        connect(price, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            showNotice(m_cart.typePrice(i, text));
            refreshCart();
        });
        connect(price, &QLineEdit::returnPressed, this, [this, i, price] {
            showNotice(m_cart.typePrice(i, price->text()));
            backToSearch();
            refreshCart();
        });
        connect(price, &QLineEdit::editingFinished, this, [this] { refreshCart(); });
        m_rows.push_back(row);
        added = true;
    }
    if (added) {
        // A new row has its width once laid out: cut its name to two lines then.
        QPointer<PosSale> guard(this);
        QTimer::singleShot(0, this, [guard] {
            if (guard)
                guard->elideNames();
        });
    }
    // Second pass over every line, old rows included. Each text is set only when it differs, so
    // unchanged labels and fields are not touched on every keystroke.
    for (int i = 0; i < lines.size(); ++i) {
        const AddToCartModel& line = lines[i];
        LineRow* row = m_rows[size_t(i)];
        const QString name = line.productName.value_or(QString());
        if (row->fullName != name || row->name->text().isEmpty()) {
            row->fullName = name;
            // A label width of 20 or less is taken as not yet laid out and 150 stands in for it;
            // elideNames cuts again once the real one is known.
            row->name->setText(twoLines(name, row->name->font(), row->name->width() > 20 ? row->name->width() : 150));
            row->name->setToolTip(name);
        }
        // A field being typed in keeps what is typed.
        const QString quantity = QString::number(line.quantity);
        if (!row->quantity->hasFocus() && row->quantity->text() != quantity)
            row->quantity->setText(quantity);
        const QString price = textOf(line.subTotal);
        if (!row->price->hasFocus() && row->price->text() != price)
            row->price->setText(price);
        // Computed from the cart's price, not from the field, which may hold unfinished text. A
        // price of 1500 and a quantity of 3 give the text for 4500.
        const double unit = readDecimalOrZero(price);
        const QString total = moneyText(unit * double(line.quantity));
        if (row->total->text() != total)
            row->total->setText(total);
    }
    m_articleTotal->setText(QStringLiteral("Article total: ") + QString::number(lines.size()));
    m_total->setText(QStringLiteral("XOF ") + moneyText(m_cart.total()));
    // A discount typed as a percentage follows the lines.
    if (const std::optional<QString> amount = m_cart.followedDiscountAmount();
        amount && m_discountAmount && m_discountAmount->text() != *amount)
        m_discountAmount->setText(*amount);
    m_due->setText(QStringLiteral("XOF ") + m_cart.customerDue());

    // A type that is not one of the chooser's entries has no index: the chooser then shows it as
    // its placeholder.
    const std::optional<int> type = customerTypeIndex(m_cart.customerType());
    {
        const QSignalBlocker block(m_typeBox);
        m_typeBox->setPlaceholderText(m_cart.customerType());
        m_typeBox->setCurrentIndex(type.value_or(-1));
    }
    refreshCustomerBox();
    // The cards' prices and the filter follow the customer type, so the grid is redone only when
    // that has changed and not for each edit of a line.
    if (m_catalogue->model()->customerType() != m_cart.customerType()) {
        m_catalogue->model()->setCustomerType(m_cart.customerType());
        m_catalogue->refilter();
    }
}

// ---- Cart table accessors ----

QLineEdit* PosSale::quantityField(int line) const {
    // This and the accessors below count lines from 0 and return null, or an empty text for
    // lineTotalText, when the row does not exist.
    return line >= 0 && line < int(m_rows.size()) ? m_rows[size_t(line)]->quantity : nullptr;
}
QLineEdit* PosSale::priceField(int line) const {
    return line >= 0 && line < int(m_rows.size()) ? m_rows[size_t(line)]->price : nullptr;
}
QToolButton* PosSale::plusButton(int line) const {
    return line >= 0 && line < int(m_rows.size()) ? m_rows[size_t(line)]->plus : nullptr;
}
QToolButton* PosSale::minusButton(int line) const {
    return line >= 0 && line < int(m_rows.size()) ? m_rows[size_t(line)]->minus : nullptr;
}
QToolButton* PosSale::removeButton(int line) const {
    return line >= 0 && line < int(m_rows.size()) ? m_rows[size_t(line)]->remove : nullptr;
}
QString PosSale::lineTotalText(int line) const {
    return line >= 0 && line < int(m_rows.size()) ? m_rows[size_t(line)]->total->text() : QString();
}
int PosSale::shownLineCount() const {
    return int(m_rows.size());
}
QString PosSale::articleTotalText() const {
    return m_articleTotal->text();
}
QString PosSale::totalText() const {
    return m_total->text();
}
QString PosSale::invoiceText() const {
    return m_invoice->text();
}
QString PosSale::dueText() const {
    return m_due->text();
}
QString PosSale::welcomeText() const {
    return m_welcome->text();
}

// ---- Leaving, and the pages it opens ----

void PosSale::goToDashboard() {
    navigateTo(this, NavIndex::kDashboard);
}

void PosSale::cancel() {
    Navigator* nav = Navigator::of(this);
    // Nothing happens without a navigator or while another page covers this one, as leave pops
    // whatever is on top.
    if (!nav || !nav->isOnTop(this))
        return;
    if (m_cart.lines().isEmpty()) {
        leave();
        return;
    }
    // A cart being rung up is not thrown away by a stray press.
    confirmCancel(QPointer<PosSale>(this));
}

// Works through a QPointer passed by value, because the screen can be destroyed while the dialog
// waits and a plain `this` would then dangle. What the message needs from the cart is read before
// the wait.
QCoro::Task<> PosSale::confirmCancel(QPointer<PosSale> screen) {
    const qsizetype count = screen->m_cart.lines().size();
    const QString message =
        count == 1
            ? QStringLiteral("Le panier contient 1 article. Il sera retiré si vous quittez la vente.")
            : QStringLiteral("Le panier contient %1 articles. Ils seront retirés si vous quittez la vente.").arg(count);
    // The confirm button only closes the dialog with true, which comes back as the awaited answer;
    // the leaving is done below, after the checks.
    ConfirmAction onConfirm = [](DialogPage* dialog) -> QCoro::Task<> {
        dialog->close(true);
        co_return;
    };
    const bool confirmed = co_await showAppConfirmDialog(screen, QStringLiteral("Abandonner la vente ?"), message,
                                                         QStringLiteral("Abandonner"), onConfirm, KitIcon::Warning);
    // After the wait both are checked again: the screen may be gone, or covered by another page
    // that leave must not pop.
    if (!screen || !confirmed)
        co_return;
    Navigator* nav = Navigator::of(screen);
    if (!nav || !nav->isOnTop(screen))
        co_return;
    screen->leave();
}

void PosSale::leave() {
    Navigator* nav = Navigator::of(this);
    if (!nav)
        return;
    // Alone on the stack (opened from the navigation table), there is no page
    // beneath to return to: the dashboard is.
    if (!nav->pop())
        goToDashboard();
}

// Decides by the result text of the closed page. "OK" ends the sale for both; "SAVED" ends it only
// for a proforma, so the same word from the payment page keeps the cart. Any other text changes
// nothing.
void PosSale::afterPageClosed(const QString& result, bool proforma) {
    const bool done = result == QLatin1String("OK") || (proforma && result == QLatin1String("SAVED"));
    if (!done)
        return;
    QPointer<PosSale> guard(this);
    // The reset is put off to a timer, so the screen is checked again when it fires.
    QTimer::singleShot(50, this, [guard, proforma] {
        if (!guard)
            return;
        guard->m_cart.clearLines();
        if (proforma)
            guard->m_cart.forgetProforma();
        guard->refreshCart();
        // The ticket's printer chooser may have taken the keyboard: the
        // scanner must type the next sale's first code into the field.
        if (QWidget* top = guard->window(); top && !top->isActiveWindow())
            top->activateWindow();
        guard->backToSearch();
    });
}

void PosSale::pay() {
    // checkout gives either a record or a notice saying why the cart cannot go on; anything but
    // None stops here and no page opens.
    const Cart::Checkout out = m_cart.checkout(m_profile.saleInvoiceCounter, storedDateTextNow());
    if (out.notice != CartNotice::None) {
        showNotice(out.notice);
        return;
    }
    QPointer<PosSale> guard(this);
    // The payment page receives the proforma's key, or an empty text when the cart has none. Its
    // result comes later, by when the screen may be gone, hence the guard.
    sales::openSalePayment(this, out.record, m_cart.proformaKey().value_or(QString()), [guard](const QString& result) {
        if (guard)
            guard->afterPageClosed(result, false);
    });
}

// Same checks and same record as pay, but the page opened is the proforma editor, and passing true
// lets "SAVED" as well as "OK" clear the cart.
void PosSale::makeProforma() {
    const Cart::Checkout out = m_cart.checkout(m_profile.saleInvoiceCounter, storedDateTextNow());
    if (out.notice != CartNotice::None) {
        showNotice(out.notice);
        return;
    }
    QPointer<PosSale> guard(this);
    sales::openProformaEditor(this, out.record, m_cart.proformaKey().value_or(QString()), false,
                              [guard](const QString& result) {
                                  if (guard)
                                      guard->afterPageClosed(result, true);
                              });
}

QStringList PosSale::knownPhones() const {
    return knownPhoneKeys(m_parties);
}

void PosSale::openAddParty() {
    if (!session().finalUserRoleModel.partiesPermission) {
        AppOverlay::showError(kAccessRefused);
        return;
    }
    if (Navigator* nav = Navigator::of(this))
        nav->pushNamed(QStringLiteral("/addCustomer"),
                       AddCustomer::routeArgument(kCustomerWord, knownPhones(), NavIndex::kPosSale));
}

void PosSale::openAddProduct() {
    if (!session().finalUserRoleModel.productPermission) {
        AppOverlay::showError(kAccessRefused);
        return;
    }
    pushPage(this,
             new AddProduct(product::takenNames(products()), product::takenCodes(products()), NavIndex::kPosSale));
}

// The guard is needed because the coroutine resumes after the picker closes, when the screen may
// be gone. No pick, or the same day, leaves the card as it is.
QCoro::Task<> PosSale::pickDate() {
    QPointer<PosSale> guard(this);
    const QDate current = m_date;
    const std::optional<QDate> picked = co_await product::pickDate(this, current, QDate(2015, 8, 1), QDate(2101, 1, 1));
    if (!guard || !picked || *picked == guard->m_date)
        co_return;
    guard->m_date = *picked;
    guard->m_dateCard->setText(picked->toString(QStringLiteral("d/M/yyyy")));
}

// ---- Sizes ----

void PosSale::fitHeights() {
    const int h = window() ? window()->height() : height();
    // Below 720 the cart list stays at 246 and the page scrolls; from there it takes the window
    // height less 474. The two meet at the limit (720 - 474 = 246), so the list does not jump, and
    // a window of 900 gives 426.
    const bool low = h < 720;
    m_linesScroll->setFixedHeight(low ? 246 : qMax(160, h - 474));
    m_catalogue->fitHeights(h);
}

void PosSale::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitHeights();
    elideNames();
}

// Cuts again from fullName, not from the shown text, so a name cut in a narrow window gets its
// words back in a wider one. Widths under 60 count as 60.
void PosSale::elideNames() {
    for (LineRow* row : m_rows) {
        const QString shown = twoLines(row->fullName, row->name->font(), qMax(60, row->name->width()));
        if (row->name->text() != shown)
            row->name->setText(shown);
    }
}

// Installed on the code field, the pay button and every quantity field. Everything but Tab and
// Backtab, which is how Qt reports Shift+Tab, passes through.
bool PosSale::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Tab && key != Qt::Key_Backtab)
        return QWidget::eventFilter(watched, event);
    // The cashier's round by keyboard: code field, the quantity of the line
    // just added, "Paiement", and back to the code field.
    QLineEdit* lastQuantity = m_rows.empty() ? nullptr : m_rows.back()->quantity;
    // With an empty cart the round is just the code field and the pay button. Quantity fields of
    // earlier lines match no case, so `next` stays null and Qt moves the focus as usual.
    QWidget* next = nullptr;
    const bool forward = key == Qt::Key_Tab;
    if (watched == m_search)
        next = forward ? (lastQuantity ? static_cast<QWidget*>(lastQuantity) : m_pay) : m_pay;
    else if (watched == m_pay)
        next = forward ? static_cast<QWidget*>(m_search) : (lastQuantity ? lastQuantity : m_search);
    else if (watched == lastQuantity)
        next = forward ? static_cast<QWidget*>(m_pay) : m_search;
    if (!next)
        return QWidget::eventFilter(watched, event);
    next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Selected so that typed digits replace the quantity instead of being added to it, and a
    // scanned code replaces an old search.
    if (auto* edit = qobject_cast<QLineEdit*>(next))
        edit->selectAll();
    // Consumed, or Qt would move the focus once more from the field reached here.
    return true;
}

namespace {
// Installed when the library loads: the proforma list pushes the point of sale with a proforma.
[[maybe_unused]] const bool kPosSaleOpenerInstalled = [] {
    // The list calls the stored function and so needs no knowledge of this class. The constant has
    // no other use than to make its initialiser run.
    sales::setPosSaleOpener([](QWidget* context, std::optional<sales::PosProforma> proforma) {
        pushPage(context, new PosSale(std::move(proforma)));
    });
    return true;
}();
} // namespace

} // namespace tindrel
