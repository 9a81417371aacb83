/*
 * Joins a catalogue panel and a search field to the cart operations that a derived screen
 * supplies. Typed text goes to the panel's filter, while Enter runs addByCode(), showNotice() and
 * refreshCart() in that order. The lists pass straight through to the panel, which holds them
 * together with the search text and the category. The derived screen must call setCatalogue()
 * before it feeds lists, reads them back or lets text be typed, because these paths go through
 * m_catalogue.
 */
#include "screens/common/catalogue_screen.h"

#include "screens/common/catalogue_panel.h"
#include "screens/common/trade_kit.h"
#include "shell/kit/icons.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace tindrel {

CatalogueCartScreen::CatalogueCartScreen(QWidget* parent)
    : QWidget(parent) {}

void CatalogueCartScreen::setCatalogue(CataloguePanel* catalogue) {
    m_catalogue = catalogue;
    connect(m_catalogue, &CataloguePanel::categoryClicked, this, [this] { backToSearch(); });
    connect(m_catalogue, &CataloguePanel::tileTapped, this, [this](int index) { tapProduct(index); });
    connect(m_catalogue, &CataloguePanel::addRequested, this, [this] { openAddProduct(); });
}

// The panel is looked up when the text changes, not when the signal is connected, so the field may
// be made before the panel as long as no text changes in between.
void CatalogueCartScreen::setSearchField(QLineEdit* search) {
    m_search = search;
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_catalogue->setSearch(text); });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { submitSearch(); });
}

// The returned box has no parent yet, so the caller must place it; the layout makes it the parent
// of the field and the button. addButton is an output, overwritten with the new button.
QWidget* CatalogueCartScreen::makeSearchArea(const QString& hint, const QString& name, QRgb addColor,
                                             QPushButton*& addButton) {
    // The search field is always there: a scanner may type before the lists arrive.
    auto* area = new QWidget;
    auto* h = new QHBoxLayout(area);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    QLineEdit* search = trade::field(hint, Qt::AlignLeft | Qt::AlignVCenter, 220);
    search->setObjectName(name);
    search->setMinimumHeight(42);
    search->addAction(shell::kitIcon(shell::KitIcon::Search, QColor::fromRgba(trade::kMuted), 20),
                      QLineEdit::LeadingPosition);
    setSearchField(search);
    h->addWidget(search, 1);
    addButton = trade::iconButton(shell::KitIcon::Inventory, addColor, QStringLiteral("Ajouter un produit"));
    addButton->setObjectName(QStringLiteral("addProduct"));
    connect(addButton, &QPushButton::clicked, this, [this] { openAddProduct(); });
    h->addWidget(addButton);
    return area;
}

// The profile and parties flags start false and this class does not set them; the derived screen
// must, or it never counts as loaded.
bool CatalogueCartScreen::isLoaded() const {
    return m_profileLoaded && m_partiesLoaded && m_catalogue->catalogueLoaded() && m_catalogue->categoriesLoaded();
}

const QList<ProductModel>& CatalogueCartScreen::products() const {
    return m_catalogue->products();
}
const QList<int>& CatalogueCartScreen::shownProducts() const {
    return m_catalogue->shownProducts();
}
QString CatalogueCartScreen::selectedCategory() const {
    return m_catalogue->category();
}
QString CatalogueCartScreen::searchText() const {
    return m_catalogue->searchText();
}
QListWidget* CatalogueCartScreen::categoryList() const {
    return m_catalogue->categoryList();
}
QListView* CatalogueCartScreen::productGrid() const {
    return m_catalogue->grid();
}
QPushButton* CatalogueCartScreen::emptyGridAddButton() const {
    return m_catalogue->emptyAddButton();
}

void CatalogueCartScreen::chooseCategory(const QString& category) {
    m_catalogue->chooseCategory(category);
}

void CatalogueCartScreen::onProducts(const AsyncValue<QList<ProductModel>>& value) {
    m_catalogue->showCatalogue(value);
}

void CatalogueCartScreen::onCategories(const AsyncValue<QList<CategoryModel>>& value) {
    m_catalogue->showCategories(value);
}

// An empty field does nothing, not even a notice. The code is copied before the field is cleared,
// and clearing fires textChanged, so setSearch() runs with an empty text and also puts the
// category back to every category.
void CatalogueCartScreen::submitSearch() {
    const QString code = m_search->text();
    if (code.isEmpty())
        return;
    const CartNotice notice = addByCode(code);
    // Found or not, and while the products still load, the field is emptied
    // for the next scan and keeps the focus: a code left in it would spoil
    // the next one.
    m_search->clear();
    showNotice(notice);
    refreshCart();
    backToSearch();
}

void CatalogueCartScreen::backToSearch() {
    if (m_search && m_search->isVisible())
        m_search->setFocus(Qt::OtherFocusReason);
}

// Runs at each show, so coming back to the page fits the heights and takes the focus again. The
// zero timer delays the focus until control returns to the event loop, after this show event is
// handled.
void CatalogueCartScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fitHeights();
    QPointer<CatalogueCartScreen> guard(this);
    QTimer::singleShot(0, this, [guard] {
        if (guard)
            guard->backToSearch();
    });
}

} // namespace tindrel
