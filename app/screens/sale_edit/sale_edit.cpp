/*
 * Edits a sale's lines, prices, quantities and charges before payment. m_cart holds the edited
 * state: input goes to it first, then the rows or totals are redrawn from it. Beside it,
 * m_category and m_searchText filter m_products into the row numbers the grid's proxy shows, and a
 * tap or an entered code adds a product to the cart. The profile, product and category providers
 * are followed from the end of the constructor, once the widgets their handlers fill exist.
 * openPayment passes the checked-out record, or one already sent, to EditPaymentPage under the id
 * made for this screen.
 */
#include "screens/sale_edit/sale_edit.h"

#include "core/session.h"
#include "core/util/format.h"
#include "core/util/numbers.h"
#include "provider/providers.h"
#include "repository/exact_writes.h"
#include "screens/pos_sale/pos_product_grid.h"
#include "screens/sale_edit/edit_payment_page.h"
#include "screens/sale_hooks/sale_hooks.h"
#include "services/sale_edit_service.h"
#include "shell/calculator/simple_calculator.h"
#include "shell/frame/nav_table.h"
#include "shell/frame/navigator.h"
#include "shell/kit/buttons.h"
#include "shell/kit/icons.h"
#include "shell/kit/placeholders.h"
#include "shell/kit/shown_rows_proxy.h"
#include "shell/kit/slow_load_hint.h"
#include "shell/overlay/app_overlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tindrel {

namespace {

QString s(const char* text) {
    return QString::fromUtf8(text);
}

// The content does not get narrower than this; a smaller window scrolls sideways instead of
// squeezing the panels.
constexpr int kMinWidth = 1080;

// The alpha byte counts: 0xFFDC2626 is an opaque red, and without the leading FF the fill would be
// transparent.
shell::BoxDecoration filled(QRgb color) {
    shell::BoxDecoration d;
    d.color = QColor::fromRgba(color);
    return d;
}

// A small rounded card holding a text (the date, the due, the customer...).
QLabel* infoCard(const QString& text, QWidget* parent, const QString& name = {}) {
    auto* l = new QLabel(text, parent);
    if (!name.isEmpty())
        l->setObjectName(name);
    l->setStyleSheet(QStringLiteral("QLabel { background: white; border: 1px solid #E2E8F0; border-radius: 8px;"
                                    " padding: 8px 12px; color: #0F172A; }"));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// Loading animation, "Oups, erreur", then the area itself.
QStackedWidget* areaStack(QWidget* content, ProviderBase& provider, int loaderSide = 48) {
    // The pages are added in the order of the Area values, which are used directly as stack
    // indexes. The provider is captured by reference and so has to outlive the stack.
    auto* stack = new QStackedWidget;
    auto* loading = new QWidget;
    auto* lc = new QVBoxLayout(loading);
    lc->setContentsMargins(0, 0, 0, 0);
    lc->addStretch(1);
    lc->addWidget(new shell::CardLoaderLottie(loaderSide), 0, Qt::AlignCenter);
    lc->addWidget(new shell::SlowLoadHint([&provider] { provider.invalidate(); }), 0, Qt::AlignHCenter);
    lc->addStretch(1);
    auto* error = new QWidget;
    auto* ec = new QVBoxLayout(error);
    ec->addStretch(1);
    auto* oops = new QLabel(s("Oups, erreur"));
    oops->setObjectName(QStringLiteral("areaError"));
    oops->setAlignment(Qt::AlignCenter);
    oops->setStyleSheet(QStringLiteral("QLabel { color: #DC2626; font-weight: 600; }"));
    ec->addWidget(oops, 0, Qt::AlignHCenter);
    auto* retry = new QPushButton(s("Réessayer"));
    retry->setObjectName(QStringLiteral("areaRetry"));
    retry->setCursor(Qt::PointingHandCursor);
    retry->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: #2563EB; }"));
    // Retrying only invalidates the provider. The stack changes page when the watching screen
    // receives the new state, not here.
    QObject::connect(retry, &QPushButton::clicked, &provider, [&provider] { provider.invalidate(); });
    ec->addWidget(retry, 0, Qt::AlignHCenter);
    ec->addStretch(1);
    stack->addWidget(loading);
    stack->addWidget(error);
    stack->addWidget(content);
    return stack;
}

enum Area { AreaLoading = 0, AreaError = 1, AreaShown = 2 };

// `held`: something to show already, whatever the value says.
template <typename T> int areaOf(const AsyncValue<T>& value, bool held) {
    // A value wins over an error, so a reload that fails keeps the earlier data on screen. With
    // nothing held and no value, an error gives AreaError and anything else AreaLoading.
    if (held || value.latestValue())
        return AreaShown;
    return value.hasError() ? AreaError : AreaLoading;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("QLabel { color: #475569; }"));
    return l;
}

QLineEdit* smallField(const QString& text, const QString& hint, QWidget* parent) {
    auto* f = new QLineEdit(text, parent);
    f->setPlaceholderText(hint);
    f->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 1px solid #CBD5E1; border-radius: 6px;"
                                    " padding: 4px 6px; }"));
    return f;
}

// Wide enough for its text: a number is never cut.
void fitToText(QLineEdit* field, int least) {
    // The 22 covers the 6 pixel padding and 1 pixel border on both sides, 14 in all, and leaves 8
    // to spare. A text 60 wide needs 82, so a least width of 110 wins.
    const int text = field->fontMetrics().horizontalAdvance(field->text()) + 22;
    field->setMinimumWidth(std::max(least, text));
}

// A cart row's field: as wide as its text needs, no wider, so the name keeps the room.
void fitRowField(QLineEdit* field, int least) {
    // Same measure as fitToText, but fixed: the layout can then neither stretch the field nor
    // shrink it below its text.
    const int text = field->fontMetrics().horizontalAdvance(field->text()) + 22;
    field->setFixedWidth(std::max(least, text));
}

// A product name on at most two lines, ending in "…" when longer.
class TwoLineLabel : public QWidget {
public:
    TwoLineLabel(QString text, QWidget* parent)
        : QWidget(parent)
        , m_text(std::move(text)) {
        setToolTip(m_text);
        setMinimumWidth(60);
        // Two lines whatever the text, so a long name does not make its row taller than the
        // others.
        setFixedHeight(fontMetrics().lineSpacing() * 2 + 2);
        // Ignoring the width hint keeps a long name from widening the row; the label takes what
        // the fixed columns leave.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect box = rect();
        const QFontMetrics fm = fontMetrics();
        QString shown = m_text;
        const int flags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter;
        // The height is measured with the same flags and box as the drawing, so what passes the
        // test is also what fits when painted.
        if (fm.boundingRect(box, flags, shown).height() > box.height()) {
            // Drops one character at a time, measuring with the ellipsis in place, since the
            // ellipsis itself can start a third line. It stops at one character, so a very narrow
            // label still shows something.
            while (shown.size() > 1 && fm.boundingRect(box, flags, shown + s("…")).height() > box.height())
                shown.chop(1);
            shown = shown.trimmed() + s("…");
        }
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(box, flags, shown);
    }

private:
    QString m_text;
};

QToolButton* roundButton(const QString& text, QRgb color, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setFixedSize(28, 28);
    b->setCursor(Qt::PointingHandCursor);
    // A radius of 14 on a 28 pixel square makes the circle. name() gives the colour as #rrggbb, so
    // the alpha byte does not reach the style sheet.
    b->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: white; border: none; border-radius: 14px;"
                                    " font-weight: bold; }")
                         .arg(QColor::fromRgba(color).name()));
    return b;
}

} // namespace

// Builds the screen in a fixed order: cart, widgets, first fill, then the providers. m_editId is
// made once here and goes with every payment page opened from this screen, which is how an update
// already sent can be found again.
SaleEdit::SaleEdit(QString saleKey, SaleTransactionModel sale, QList<ProductModel> products, QWidget* parent)
    : QWidget(parent)
    , m_saleKey(std::move(saleKey))
    , m_sale(std::move(sale))
    , m_editId(ExactWrites::newKey())
    , m_products(std::move(products)) {
    setObjectName(QStringLiteral("saleEdit"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF1F5F9));
    setPalette(pal);
    // Comes before buildCartPanel, which reads the opening charge texts from the cart, and before
    // rebuildRows, which reads its lines.
    m_cart.emplace(m_sale, m_products);

    auto* content = new QWidget;
    content->setMinimumWidth(kMinWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(10);
    column->addWidget(buildTopRows());

    m_work = new QWidget(content);
    auto* work = new QHBoxLayout(m_work);
    work->setContentsMargins(0, 0, 0, 0);
    work->setSpacing(10);
    work->addWidget(buildCartPanel(), 0, Qt::AlignTop);

    m_categoryList = new QListWidget(m_work);
    m_categoryList->setObjectName(QStringLiteral("saleEditCategories"));
    m_categoryList->setFixedWidth(150);
    m_categoryList->setStyleSheet(
        QStringLiteral("QListWidget { background: white; border: 1px solid #E2E8F0; border-radius: 8px; }"
                       "QListWidget::item { padding: 8px 6px; }"
                       "QListWidget::item:selected { background: #DBEAFE; color: #1D4ED8; }"));
    // item->text() is a separate string, which matters because selectCategory refills the list and
    // so deletes the clicked item.
    connect(m_categoryList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { selectCategory(item->text()); });
    work->addWidget(m_categoryList, 0, Qt::AlignTop);

    m_gridModel = new PosProductModel(this);
    // The grid shows the sale's own price rule, as stored, on a green badge.
    const QString saleType = m_sale.customerType.value_or(QString());
    // The sale's type is captured by value, so the price rule stays that of the sale as opened.
    m_gridModel->setPriceText([saleType](const ProductModel& p) { return editGridPrice(saleType, p); });
    m_gridModel->setInStockColor(QColor(0x16, 0xA3, 0x4A));
    m_gridProxy = new shell::ShownRowsProxy(this);
    m_gridProxy->setSourceModel(m_gridModel);
    // One view painting the cards in sight: every product that passes is
    // there, and a keystroke over a big catalogue resets one proxy.
    m_grid = new QListView;
    m_grid->setObjectName(QStringLiteral("saleEditGrid"));
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setMovement(QListView::Static);
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setFlow(QListView::LeftToRight);
    m_grid->setWrapping(true);
    m_grid->setUniformItemSizes(true);
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setFocusPolicy(Qt::NoFocus);
    m_grid->setMouseTracking(true);
    m_grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A cell is the card plus its gap, so the space between cards comes from the grid size and not
    // from the delegate's card.
    m_grid->setGridSize({PosProductDelegate::kCardWidth + PosProductDelegate::kGap,
                         PosProductDelegate::kCardHeight + PosProductDelegate::kGap});
    m_grid->setStyleSheet(QStringLiteral("QListView{background:transparent;border:none;}"));
    m_grid->setModel(m_gridProxy);
    m_grid->setItemDelegate(new PosProductDelegate(m_gridModel, m_grid->viewport(), m_grid));
    connect(m_grid, &QListView::clicked, this, [this](const QModelIndex& index) {
        // A row in the view counts shown products only. Mapped back to the source it is an index
        // into m_products, because the model is filled from that list; the bound covers a model
        // and list of different lengths.
        const QModelIndex source = m_gridProxy->mapToSource(index);
        if (source.isValid() && source.row() < m_products.size())
            tapProduct(m_products.at(source.row()));
    });
    m_gridNote = new QLabel(s("Aucun produit à afficher."));
    m_gridNote->setObjectName(QStringLiteral("saleEditGridEmpty"));
    m_gridNote->setWordWrap(true);
    m_gridNote->setAlignment(Qt::AlignCenter);
    m_gridNote->setStyleSheet(QStringLiteral("QLabel { color: #64748B; padding: 12px; }"));
    m_gridShown = new QStackedWidget;
    m_gridShown->addWidget(m_grid);
    m_gridShown->addWidget(m_gridNote);
    m_gridStack = areaStack(m_gridShown, productProvider());
    // Room for two cards with their gaps, plus 24 pixels of slack.
    m_gridStack->setMinimumWidth(2 * (PosProductDelegate::kCardWidth + PosProductDelegate::kGap) + 24);
    work->addWidget(m_gridStack, 1, Qt::AlignTop);
    column->addWidget(m_work, 1);

    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidget(content);
    // The whole screen waits for the shop profile.
    m_pageStack = areaStack(m_scroll, profileDetailsProvider(), 80);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_pageStack);

    // The first fill uses the sale and catalogue handed over, so the rows and grid are ready
    // before a provider answers.
    rebuildRows();
    rebuildCategories();
    rebuildGrid();

    const auto onProfile = [this](const AsyncValue<PersonalInformationModel>& value) {
        // Nothing is held for the profile, so this stack stays on loading or error until a first
        // profile has arrived.
        m_pageStack->setCurrentIndex(areaOf(value, false));
        if (const PersonalInformationModel* p = value.latestValue()) {
            m_companyName = p->companyName;
            m_welcome->setText(s("Bienvenu ") + m_companyName);
        }
    };
    // watch returns the present state and calls the handler for later ones. Passing the result to
    // the same handler covers a provider that is already loaded.
    onProfile(profileDetailsProvider().watch(this, onProfile));
    const auto onProducts = [this](const AsyncValue<QList<ProductModel>>& value) {
        // The grid follows the catalogue; the cart, once built, stays as edited.
        if (const QList<ProductModel>* list = value.latestValue(); list && !list->isEmpty()) {
            // An empty catalogue does not get this far, so the list handed over at opening is not
            // wiped by it.
            m_products = *list;
            // Set here explicitly because rebuildGrid compares sizes only and would miss a changed
            // price or name in a list of the same length.
            m_gridModel->setProducts(m_products);
            rebuildGrid();
        }
        // The catalogue handed over when the edit was chosen is shown while it reloads.
        m_gridStack->setCurrentIndex(areaOf(value, !m_products.isEmpty()));
    };
    onProducts(productProvider().watch(this, onProducts));
    const auto onCategories = [this](const AsyncValue<QList<CategoryModel>>& value) {
        if (const QList<CategoryModel>* list = value.latestValue()) {
            m_categories.clear();
            for (const CategoryModel& c : *list) {
                // Keeps the first of equal names and the provider's order. The list works by name
                // alone, so two equal entries could not be told apart.
                if (!m_categories.contains(c.categoryName))
                    m_categories << c.categoryName;
            }
            rebuildCategories();
        }
    };
    onCategories(categoryProvider().watch(this, onCategories));
}

QWidget* SaleEdit::buildTopRows() {
    auto* box = new QWidget;
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);

    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    // The first ten characters, which in an ISO timestamp are the day without the time.
    first->addWidget(infoCard(m_sale.purchaseDate.value_or(QString()).left(10), box, QStringLiteral("saleEditDate")));
    first->addWidget(caption(s("Échéance précédente:"), box));
    first->addWidget(infoCard(moneyText(m_sale.dueAmount.value_or(0)), box, QStringLiteral("saleEditPreviousDue")));
    first->addWidget(caption(s("Calculatrice:"), box));
    auto* calc = new QToolButton(box);
    // The kit's icon: the calculator glyph is in no font the app ships.
    calc->setText(s("Calculatrice"));
    calc->setIcon(shell::kitIcon(shell::KitIcon::Calculate, QColor(0x25, 0x63, 0xEB), 18));
    calc->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    calc->setCursor(Qt::PointingHandCursor);
    calc->setStyleSheet(QStringLiteral("QToolButton { background: white; border: 1px solid #E2E8F0; border-radius: 8px;"
                                       " padding: 7px 12px; }"));
    connect(calc, &QToolButton::clicked, this, [this] { shell::showCalculatorPopup(this); });
    first->addWidget(calc);
    auto* dashboard = new QToolButton(box);
    dashboard->setText(s("Tableau de bord"));
    dashboard->setCursor(Qt::PointingHandCursor);
    dashboard->setStyleSheet(QStringLiteral("QToolButton { background: #DC2626; color: white; border: none;"
                                            " border-radius: 8px; padding: 8px 14px; font-weight: 600; }"));
    // Through the shell, as every main screen is opened: its permission check
    // and the sidebar's selected entry follow.
    connect(dashboard, &QToolButton::clicked, this, [this] { shell::navigateTo(this, shell::NavIndex::kDashboard); });
    first->addWidget(dashboard);
    first->addStretch(1);
    // Created without a name; the profile handler completes the text when the profile arrives.
    m_welcome = infoCard(s("Bienvenu "), box, QStringLiteral("saleEditWelcome"));
    first->addWidget(m_welcome);
    rows->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(8);
    second->addWidget(infoCard(m_sale.customerName.value_or(QString()), box, QStringLiteral("saleEditCustomer")));
    second->addWidget(caption(s("Facture:"), box));
    second->addWidget(infoCard(QStringLiteral("#") + m_sale.invoiceNumber.value_or(QString()), box,
                               QStringLiteral("saleEditInvoice")));
    m_search = smallField(QString(), s("Nom ou Code ou Catégorie"), box);
    m_search->setObjectName(QStringLiteral("saleEditSearch"));
    m_search->setMinimumHeight(36);
    // textEdited fires for typing and not for setText or clear, so code that changes the field
    // must update m_searchText itself. Typing also returns to all categories, so the search covers
    // the whole catalogue and the list shows that selection.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_searchText = text;
        m_category = kAllCategories;
        rebuildCategories();
        rebuildGrid();
    });
    // Enter treats the whole text as a product code, while the typing before it has only been
    // filtering the grid.
    connect(m_search, &QLineEdit::returnPressed, this, [this] { enterCode(m_search->text()); });
    second->addWidget(m_search, 1);
    second->addWidget(infoCard(m_sale.customerType.value_or(QString()), box, QStringLiteral("saleEditType")));
    rows->addLayout(second);
    return box;
}

// Builds the cart side: column headings, scrolling rows, count and total, the charge fields and
// the two buttons. The rows themselves are left to rebuildRows, which needs m_rows and the labels
// made here.
QWidget* SaleEdit::buildCartPanel() {
    m_cartPanel = new QFrame;
    m_cartPanel->setObjectName(QStringLiteral("saleEditCart"));
    m_cartPanel->setStyleSheet(QStringLiteral("#saleEditCart { background: white; border-radius: 10px; }"));
    auto* column = new QVBoxLayout(m_cartPanel);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);

    auto* head = new QHBoxLayout;
    // A width of 0 leaves the heading free to stretch. The others, 124, 110, 110 and 52, repeat
    // the widths used in rebuildRows; changing one side alone puts the headings out of line with
    // the columns.
    const auto heading = [this](const char* text, int width) {
        auto* l = new QLabel(s(text), m_cartPanel);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        if (width > 0)
            l->setMinimumWidth(width);
        return l;
    };
    head->addWidget(heading("Nom du produit", 0), 1);
    head->addWidget(heading("Qte", 124));
    head->addWidget(heading("Prix", 110));
    head->addWidget(heading("Total", 110));
    head->addWidget(heading("Action", 52));
    column->addLayout(head);

    // The lines scroll on their own, so the total, charges and buttons below keep their place
    // however long the cart is.
    m_rowsScroll = new QScrollArea(m_cartPanel);
    m_rowsScroll->setWidgetResizable(true);
    m_rowsScroll->setFrameShape(QFrame::NoFrame);
    m_rowsHolder = new QWidget;
    m_rows = new QVBoxLayout(m_rowsHolder);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(4);
    m_rowsScroll->setWidget(m_rowsHolder);
    column->addWidget(m_rowsScroll);

    auto* countRow = new QHBoxLayout;
    m_count = new QLabel(m_cartPanel);
    m_count->setObjectName(QStringLiteral("saleEditCount"));
    countRow->addWidget(m_count);
    countRow->addStretch(1);
    countRow->addWidget(new QLabel(s("Total"), m_cartPanel));
    m_total = new QLabel(m_cartPanel);
    m_total->setObjectName(QStringLiteral("saleEditTotal"));
    m_total->setStyleSheet(QStringLiteral("QLabel { background: #16A34A; color: white; border-radius: 6px;"
                                          " padding: 4px 10px; font-weight: bold; }"));
    countRow->addWidget(m_total);
    column->addLayout(countRow);

    // A null percent field gives a single-amount row, without the % sign or the currency label;
    // the service charge uses it.
    const auto pairRow = [this](const char* label, QLineEdit* percent, QLineEdit* amount) {
        auto* row = new QHBoxLayout;
        auto* name = new QLabel(s(label), m_cartPanel);
        name->setMinimumWidth(140);
        row->addWidget(name);
        row->addStretch(1);
        if (percent) {
            row->addWidget(percent);
            row->addWidget(new QLabel(QStringLiteral("%"), m_cartPanel));
        }
        row->addWidget(amount);
        if (percent)
            row->addWidget(new QLabel(QStringLiteral("XOF"), m_cartPanel));
        return row;
    };
    // The charge fields open with the texts the cart derives from the sale, and after that they
    // pass on what is typed.
    m_service = smallField(m_cart->openingService(), s("Entrez le montant"), m_cartPanel);
    m_service->setObjectName(QStringLiteral("saleEditService"));
    fitToText(m_service, 160);
    connect(m_service, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_cart->typeService(t);
        fitToText(m_service, 160);
        refreshTotals();
    });
    m_vatPercent = smallField(m_cart->openingVatPercent(), QStringLiteral("0"), m_cartPanel);
    m_vatAmount = smallField(m_cart->openingVatAmount(), QStringLiteral("0"), m_cartPanel);
    m_discountPercent = smallField(m_cart->openingDiscountPercent(), QStringLiteral("0"), m_cartPanel);
    m_discountAmount = smallField(m_cart->openingDiscountAmount(), QStringLiteral("0"), m_cartPanel);
    m_vatPercent->setObjectName(QStringLiteral("saleEditVatPercent"));
    m_vatAmount->setObjectName(QStringLiteral("saleEditVatAmount"));
    m_discountPercent->setObjectName(QStringLiteral("saleEditDiscountPercent"));
    m_discountAmount->setObjectName(QStringLiteral("saleEditDiscountAmount"));
    for (QLineEdit* f : {m_vatPercent, m_discountPercent})
        fitToText(f, 70);
    for (QLineEdit* f : {m_vatAmount, m_discountAmount})
        fitToText(f, 110);
    // A typed amount or percent sets the other field of its pair.
    const auto wire = [this](QLineEdit* field, QLineEdit* other, bool percent,
                             std::function<FieldTexts(const QString&)> type) {
        // Both fields of a pair use this handler, each as field in one connection and as other in
        // the next. As textEdited ignores setText, filling one field from the other does not start
        // a loop.
        connect(field, &QLineEdit::textEdited, this, [this, field, other, percent, type](const QString& t) {
            const FieldTexts out = type(t);
            // The percent flag says which of the two was typed in, so the cart's answer lands in
            // the right field whichever side started it.
            QLineEdit* amountField = percent ? other : field;
            QLineEdit* percentField = percent ? field : other;
            // An absent text means leave the field alone. The field being typed in is then not
            // rewritten and its cursor does not jump.
            if (out.amountField)
                amountField->setText(*out.amountField);
            if (out.percentField)
                percentField->setText(*out.percentField);
            fitToText(amountField, 110);
            fitToText(percentField, 70);
            notice(out.notice);
            refreshTotals();
        });
    };
    wire(m_vatPercent, m_vatAmount, true, [this](const QString& t) { return m_cart->typeVatPercent(t); });
    wire(m_vatAmount, m_vatPercent, false, [this](const QString& t) { return m_cart->typeVatAmount(t); });
    wire(m_discountPercent, m_discountAmount, true,
         [this](const QString& t) { return m_cart->typeDiscountPercent(t); });
    wire(m_discountAmount, m_discountPercent, false,
         [this](const QString& t) { return m_cart->typeDiscountAmount(t); });
    column->addLayout(pairRow("Service/Expédition", nullptr, m_service));
    column->addLayout(pairRow("TVA / TPS", m_vatPercent, m_vatAmount));
    column->addLayout(pairRow("Remise", m_discountPercent, m_discountAmount));

    auto* buttons = new QHBoxLayout;
    auto* cancel = new shell::ButtonGlobalWithoutIcon(
        s("Annuler"), filled(0xFFDC2626),
        [this] {
            if (auto* nav = shell::Navigator::of(this))
                nav->popIfOnTop(this);
        },
        m_cartPanel);
    m_payment = new shell::ButtonGlobalWithoutIcon(
        s("Paiement"), filled(0xFF2563EB), [this] { openPayment(); }, m_cartPanel);
    m_payment->setObjectName(QStringLiteral("saleEditPayment"));
    buttons->addWidget(cancel);
    buttons->addWidget(m_payment);
    column->addLayout(buttons);
    return m_cartPanel;
}

// Turns a cart result into a message. None needs no words and SerialPicker is a request to open
// the picker, so both are silent; a retail price is given as information because the product was
// accepted, and the rest appear as errors.
void SaleEdit::notice(CartNotice n) {
    if (n == CartNotice::None || n == CartNotice::SerialPicker)
        return;
    if (n == CartNotice::RetailPrice && !m_cart->lines().isEmpty()) {
        // The line just added, last in the cart.
        shell::AppOverlay::showInfo(
            retailPriceNotice(m_cart->lines().last().productName.value_or(QString()), m_cart->customerType()));
        return;
    }
    shell::AppOverlay::showError(cartNoticeText(n));
}

// Recreates the row widgets from the cart's lines. Needed whenever lines are added or removed,
// because the handlers below keep a line's index, which would otherwise point at a different
// product.
void SaleEdit::rebuildRows() {
    // Cleared first, as these labels belong to rows about to be deleted and refreshTotals writes
    // through the list.
    m_rowTotals.clear();
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        // A rebuild is often started by a button inside one of these rows. deleteLater lets that
        // button's click finish before its row goes; the stretch at the end has no widget and only
        // its layout item is deleted.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    const QList<AddToCartModel>& lines = m_cart->lines();
    for (int i = 0; i < lines.size(); ++i) {
        const AddToCartModel& line = lines[i];
        auto* row = new QWidget(m_rowsHolder);
        row->setObjectName(QStringLiteral("saleEditRow%1").arg(i));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        h->setSpacing(6);
        h->addWidget(new TwoLineLabel(line.productName.value_or(QString()), row), 1);

        auto* qtyBox = new QWidget(row);
        // Holds 28 + 4 + 52 + 4 + 28 = 116 pixels of buttons, field and spacing within the 124 of
        // its heading.
        qtyBox->setFixedWidth(124);
        auto* q = new QHBoxLayout(qtyBox);
        q->setContentsMargins(0, 0, 0, 0);
        q->setSpacing(4);
        auto* minus = roundButton(QStringLiteral("−"), 0xFF64748B, qtyBox);
        auto* qty = smallField(QString::number(line.quantity), QString(), qtyBox);
        qty->setObjectName(QStringLiteral("quantity"));
        qty->setAlignment(Qt::AlignCenter);
        fitRowField(qty, 52);
        auto* plus = roundButton(QStringLiteral("+"), 0xFF2563EB, qtyBox);
        q->addWidget(minus);
        q->addWidget(qty);
        q->addWidget(plus);
        h->addWidget(qtyBox);

        // subTotal holds the unit price despite its name; refreshTotals multiplies it by the
        // quantity. A line without one opens with a blank field.
        auto* price = smallField(line.subTotal ? textualForm(*line.subTotal) : QString(), QString(), row);
        price->setObjectName(QStringLiteral("price"));
        fitRowField(price, 110);
        h->addWidget(price);

        auto* total = new QLabel(row);
        total->setObjectName(QStringLiteral("rowTotal"));
        total->setMinimumWidth(110);
        h->addWidget(total);
        // Appended once per line in the same order, so position i in this list is line i of the
        // cart.
        m_rowTotals << total;

        auto* remove = roundButton(QStringLiteral("✕"), 0xFFDC2626, row);
        remove->setToolTip(s("Retirer"));
        auto* removeBox = new QWidget(row);
        removeBox->setFixedWidth(52);
        auto* rb = new QHBoxLayout(removeBox);
        rb->setContentsMargins(0, 0, 0, 0);
        rb->addWidget(remove);
        rb->addStretch(1);
        h->addWidget(removeBox);

        // plus can be turned down, hence the notice, and the rebuild then shows the quantity the
        // cart really holds. minus and remove report nothing and just redraw.
        connect(plus, &QToolButton::clicked, this, [this, i] {
            notice(m_cart->plus(i));
            rebuildRows();
        });
        connect(minus, &QToolButton::clicked, this, [this, i] {
            m_cart->minus(i);
            rebuildRows();
        });
        connect(remove, &QToolButton::clicked, this, [this, i] {
            m_cart->remove(i);
            rebuildRows();
        });
        connect(qty, &QLineEdit::textEdited, this, [this, i, qty](const QString& t) {
            // Typing updates the cart and the totals without a rebuild, which would replace the
            // very field being typed in.
            const CartNotice n = m_cart->typeQuantity(i, t);
            // Clears the refused number so it does not stay beside a total that does not use it.
            // clear does not fire textEdited, so this handler is not entered again.
            if (n == CartNotice::OutOfStock)
                qty->clear();
            notice(n);
            fitRowField(qty, 52);
            refreshTotals();
        });
        connect(qty, &QLineEdit::returnPressed, this, [this, i, qty] {
            // Enter settles the quantity: the cart takes the text, then the field is rewritten
            // with the number the line now has. value(i) gives a default line instead of failing
            // if the index is out of range.
            m_cart->enterQuantity(i, qty->text());
            qty->setText(QString::number(m_cart->lines().value(i).quantity));
            refreshTotals();
        });
        // Takes no argument, so the same lambda serves both textEdited and returnPressed and
        // always reads the field's current text.
        const auto onPrice = [this, i, price] {
            notice(m_cart->typePrice(i, price->text()));
            fitRowField(price, 110);
            refreshTotals();
        };
        connect(price, &QLineEdit::textEdited, this, onPrice);
        connect(price, &QLineEdit::returnPressed, this, onPrice);
        m_rows->addWidget(row);
    }
    if (lines.isEmpty()) {
        auto* empty = new QLabel(s("Aucun produit dans le panier"), m_rowsHolder);
        empty->setAlignment(Qt::AlignCenter);
        empty->setStyleSheet(QStringLiteral("QLabel { color: #94A3B8; padding: 24px; }"));
        m_rows->addWidget(empty);
    }
    // Pushes the rows to the top when they do not fill the scroll area.
    m_rows->addStretch(1);
    refreshTotals();
}

// Rewrites the numbers without touching the row widgets, so it can run on each keystroke. It
// relies on m_rowTotals matching the cart's lines, which rebuildRows sets up.
void SaleEdit::refreshTotals() {
    const QList<AddToCartModel>& lines = m_cart->lines();
    for (int i = 0; i < m_rowTotals.size() && i < lines.size(); ++i) {
        // The price is read through its text form and a missing one is 0: 1500 with a quantity of
        // 3 shows as 4500.
        const double price = lines[i].subTotal ? readDecimalOrZero(textualForm(*lines[i].subTotal)) : 0.0;
        m_rowTotals[i]->setText(moneyText(price * double(lines[i].quantity)));
    }
    // Counts lines, not units: one product with a quantity of 5 is one article.
    m_count->setText(s("Article total: ") + QString::number(lines.size()));
    m_total->setText(QStringLiteral("XOF ") + moneyText(m_cart->total()));
    // A discount typed as a percentage follows the lines.
    const std::optional<QString> amount = m_cart->followedDiscountAmount();
    // No value means there is no discount amount to follow. Comparing first avoids a needless
    // setText, which would move the cursor to the end.
    if (amount && m_discountAmount && m_discountAmount->text() != *amount) {
        m_discountAmount->setText(*amount);
        fitToText(m_discountAmount, 110);
    }
}

// Refills the list and marks m_category in it. Filtering is not done here, so callers that change
// the category also call rebuildGrid.
void SaleEdit::rebuildCategories() {
    QStringList entries{kAllCategories};
    entries << m_categories;
    // Signals are held back while the rows are replaced, so emptying the list and restoring the
    // selection are not taken for a user's choice.
    m_categoryList->blockSignals(true);
    m_categoryList->clear();
    m_categoryList->addItems(entries);
    // A category that is no longer offered gives -1, and then no row is selected.
    const int current = int(entries.indexOf(m_category));
    if (current >= 0)
        m_categoryList->setCurrentRow(current);
    m_categoryList->blockSignals(false);
}

void SaleEdit::rebuildGrid() {
    // Covers the first call, when the model is still empty and m_products came through the
    // constructor. Replaced catalogues are set by the product handler.
    if (m_gridModel->products().size() != m_products.size())
        m_gridModel->setProducts(m_products);
    m_shownCodes.clear();
    // Row numbers in the full catalogue. The proxy gets these instead of a copied product list, so
    // filtering leaves the source model as it is; with products 0 to 4 and a match on 1 and 3, it
    // receives 1 and 3.
    QList<int> shown;
    const QString type = m_sale.customerType.value_or(QString());
    for (int i = 0; i < m_products.size(); ++i) {
        const ProductModel& p = m_products.at(i);
        // Price type, category and search text are judged together, so a product has to pass under
        // the three current values at once.
        if (!shownInEditGrid(p, type, m_category, m_searchText))
            continue;
        shown << i;
        m_shownCodes << p.productCode;
    }
    m_gridProxy->setShownRows(shown);
    // Page 1 is the note saying there is nothing to show, page 0 the grid, in the order the
    // constructor added them.
    m_gridShown->setCurrentIndex(shown.isEmpty() ? 1 : 0);
}

int SaleEdit::pageState() const {
    // The index reads as an Area value: 0 loading, 1 error, 2 shown.
    return m_pageStack->currentIndex();
}

// Leaves m_searchText as it is, so a category narrows a search already typed, whereas typing a new
// search resets the category.
void SaleEdit::selectCategory(const QString& category) {
    m_category = category;
    rebuildCategories();
    rebuildGrid();
}

void SaleEdit::tapProduct(const ProductModel& product) {
    const CartNotice n = m_cart->addByTap(product);
    // The product needs serial numbers before it can be added. The cart is completed later from
    // the picker's callback, so there is nothing to redraw yet.
    if (n == CartNotice::SerialPicker) {
        QPointer<SaleEdit> self(this);
        // The picker is given the serials already on this product's line. The product is captured
        // by value, because the reference points into m_products, which a catalogue reload may
        // replace while the picker is open.
        sales::openSerialPicker(this, sales::SerialPickerVariant::SaleEdit, product,
                                m_cart->lineSerials(product.productCode), [self, product](QStringList picked) {
                                    // The screen may have been closed before the picker answers.
                                    if (!self)
                                        return;
                                    self->notice(self->m_cart->addWithSerials(product, picked));
                                    self->rebuildRows();
                                });
        return;
    }
    notice(n);
    rebuildRows();
}

// Adds by the exact text entered, then readies the field for the next code. The caller passes a
// copy of the field's text, so code is still intact after the field is cleared.
void SaleEdit::enterCode(const QString& code) {
    const CartNotice n = m_cart->addByCode(code, m_products);
    notice(n);
    m_search->clear();
    m_search->setFocus();
    // Done by hand, because clear does not fire textEdited and the grid would otherwise stay
    // filtered by the old code.
    m_searchText.clear();
    // Rows are redrawn for the two results that come with an accepted product; after a refusal the
    // existing rows stand.
    if ((n == CartNotice::None || n == CartNotice::RetailPrice) && !code.isEmpty())
        rebuildRows();
    rebuildGrid();
}

// Opens payment either on the record already sent under m_editId or on a fresh checkout of the
// cart. The sent record is looked up first, so changes made in the cart since then are not part of
// what is submitted again.
void SaleEdit::openPayment() {
    if (std::optional<SaleTransactionModel> sent = SaleEditService::instance().sentRecord(m_editId)) {
        // An update of this edit is stored in part: it is finished as sent, never mixed with later changes.
        shell::AppOverlay::showInfo(
            s("La mise à jour déjà envoyée de cette vente doit d'abord être terminée : soumettez-la de nouveau."),
            4000);
        shell::pushPage(this, new EditPaymentPage(m_editId, m_saleKey, std::move(*sent), m_sale));
        return;
    }
    const SaleEditCart::Checkout out = m_cart->checkout();
    // A checkout that reports a notice stops here with its message, and its record is not used.
    if (out.notice != CartNotice::None) {
        notice(out.notice);
        return;
    }
    // m_sale goes along unchanged as the stored sale; the payment page takes the earlier payment
    // from it and sends it with the update.
    shell::pushPage(this, new EditPaymentPage(m_editId, m_saleKey, out.record, m_sale));
}

void SaleEdit::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // First showing only. When the screen is shown again later, the focus is not pulled back to
    // the search field.
    if (!m_focused) {
        // A scanned code and Enter add the product at once.
        m_focused = true;
        m_search->setFocus();
    }
}

void SaleEdit::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The panel sizes follow this widget's own width and height, so they are recalculated on each
    // resize and not left to the layouts.
    sizePanels();
}

void SaleEdit::sizePanels() {
    const int w = width();
    const int h = height();
    // Both branches meet at the limit: 1260 / 2 is 630, so the cart does not jump while the window
    // is being resized. At 1600 it is 800.
    const int cartWidth = w < 1260 ? 630 : w / 2;
    m_cartPanel->setFixedWidth(cartWidth);
    // The heights work the same way: at 720 the formulas give 310, 578 and 584, the fixed values
    // used below that. Anything shorter keeps those sizes and the page scrolls. A row added around
    // the cart lines changes the 410 and the 310 together.
    m_rowsScroll->setFixedHeight(h < 720 ? 310 : h - 410);
    m_categoryList->setFixedHeight(h < 720 ? 578 : h - 142);
    m_gridStack->setFixedHeight(h < 720 ? 584 : h - 136);
}

namespace {

// Runs during static initialisation to register the opener, so the sale list can open this screen
// through sale_hooks without including it. The bool exists just to give the lambda a place to run.
[[maybe_unused]] const bool kInstalled = [] {
    sales::setSaleEditOpener(
        [](QWidget* context, QString saleKey, SaleTransactionModel sale, QList<ProductModel> products) {
            // The owner may edit any sale. A sub-user has to match the sale's seller name exactly;
            // a missing name is compared as blank text. The check comes before the screen is
            // created, so a refusal leaves nothing to undo.
            if (session().isSubUser && sale.sellerName.value_or(QString()) != session().subUserTitle) {
                shell::AppOverlay::showError(s("Vous ne pouvez modifier que vos propres ventes."));
                return;
            }
            shell::pushPage(context, new SaleEdit(std::move(saleKey), std::move(sale), std::move(products)));
        });
    return true;
}();

} // namespace

} // namespace tindrel
