/*
 * Builds the page on which a new product, menu item or article is entered and stored. Watched
 * provider lists fill the category, brand and unit choosers, while the names picked there are kept
 * in members rather than read back from the widgets. Pop-ups hand new names back through
 * callbacks, which set the choice and empty the cached list so that the next provider value
 * refills it. Saving checks the fields, gathers widgets and members into one ProductModel and
 * writes it under a key the page keeps between presses. The steps that wait hold a QPointer to the
 * page, since it can be closed before they resume.
 */
#include "add_product.h"

#include "core/util/clock.h"
#include "core/util/dates.h"
#include "provider/providers.h"
#include "repository/catalogue_writes.h"
#include "repository/exact_writes.h"
#include "screens/product/product_form_kit.h"
#include "screens/product/product_popups.h"
#include "screens/product/product_rules.h"
#include "shell/kit/form_fields.h"
#include "shell/kit/placeholders.h"
#include "shell/overlay/app_overlay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>

namespace tindrel {

using namespace product;
using shell::AppOverlay;

namespace {

// Brings names to their comparable form and drops repeats, keeping the order of first appearance.
// The pop-ups receive the result as the names already taken, so two spellings that compare equal
// take up one entry.
QStringList comparableNames(const QStringList& names) {
    QStringList out;
    for (const QString& n : names) {
        const QString c = comparableName(n);
        if (!out.contains(c))
            out << c;
    }
    return out;
}

QPushButton* headerButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFixedHeight(40);
    button->setCursor(Qt::PointingHandCursor);
    styleKindTab(button, false);
    return button;
}

} // namespace

AddProduct::AddProduct(QStringList takenNames, QStringList takenCodes, int sidebarPosition, QWidget* parent)
    : AddProduct(ItemKind::Product, std::move(takenNames), std::move(takenCodes), sidebarPosition, parent) {}

// The order of the steps matters: the fields must exist before the grid places them, the grid and
// picture before the frame takes them, and all choosers before watchLists, which calls the list
// handlers straight away. m_popUpInputs is one shared object handed to each pop-up opened from
// here, so it stays alive as long as either side holds it.
AddProduct::AddProduct(ItemKind kind, QStringList takenNames, QStringList takenCodes, int sidebarPosition,
                       QWidget* parent)
    : QWidget(parent)
    , m_itemKind(kind)
    , m_takenNames(std::move(takenNames))
    , m_takenCodes(std::move(takenCodes))
    , m_popUpInputs(std::make_shared<PopUpInputs>()) {
    const bool article = kind == ItemKind::Article;
    setObjectName(article ? QStringLiteral("AddArticle") : QStringLiteral("AddProduct"));

    // Kind tabs on the left; "Fermer" and "Catégories" on the right (products only).
    QWidget* header = article ? nullptr : new QWidget;
    // An article has no header, so its tabs and category button are not created. setKind and
    // updateCategoriesButton therefore test those pointers before using them.
    if (header) {
        auto* headerRow = new QHBoxLayout(header);
        headerRow->setContentsMargins(0, 0, 0, 0);
        m_productTab = headerButton(QStringLiteral("Produit"), header);
        m_menuTab = headerButton(QStringLiteral("Menu"), header);
        m_productTab->setFixedWidth(100);
        m_menuTab->setFixedWidth(100);
        connect(m_productTab, &QPushButton::clicked, this, [this] { setKind(kProduct); });
        connect(m_menuTab, &QPushButton::clicked, this, [this] { setKind(kMenu); });
        m_close = headerButton(QStringLiteral("Fermer"), header);
        m_close->setMinimumWidth(100);
        connect(m_close, &QPushButton::clicked, this, [this] { closeProductPage(this); });
        m_categories = headerButton(QStringLiteral("Catégories"), header);
        m_categories->setMinimumWidth(120);
        connect(m_categories, &QPushButton::clicked, this, [this] { openCategoryList(); });
        m_categoriesLoader = new shell::CardLoaderLottie(40, header);
        headerRow->addWidget(m_productTab);
        headerRow->addWidget(m_menuTab);
        headerRow->addStretch(1);
        headerRow->addWidget(m_close);
        headerRow->addWidget(m_categories);
        headerRow->addWidget(m_categoriesLoader);
    }

    buildFields();

    m_picture = new PicturePanel(QStringLiteral("Télécharger une image PNG, JPG, JPEG"), QString());
    connect(m_picture->uploadButton(), &QToolButton::clicked, this, [this] { uploadFile(); });

    ProductPageFrame::Options frame;
    frame.sidebarPosition = sidebarPosition;
    frame.title = article ? QStringLiteral("Ajouter l'article") : QStringLiteral("Ajouter le produit");
    frame.headerRow = header;
    frame.picture = m_picture;
    frame.saveLabel = QStringLiteral("Enregistrer");
    frame.saveFraction = 0.15;
    frame.saveNarrowWidth = 162;
    const ProductFields& f = m_fields;
    auto* grid = new shell::FieldGrid;
    grid->addPair(f.name, m_category);
    grid->addPair(f.size, f.color);
    grid->addPair(f.weight, f.capacity);
    grid->addPair(f.type, f.warrantyPair);
    grid->addPair(m_brand, f.code);
    grid->addPair(f.quantity, m_unit);
    if (article) {
        grid->addPair(f.purchasePrice, f.salePrice);
        grid->addPair(f.dealerPrice, f.wholesalePrice);
        grid->addPair(f.manufacturer, nullptr);
        grid->addWide(f.serials->switchBox());
    } else {
        grid->addPair(f.salePrice, f.purchasePrice);
        grid->addPair(f.dealerPrice, f.wholesalePrice);
        grid->addPair(f.manufacturer, f.identifier);
        grid->addPair(f.serials->switchBox(), m_date);
    }
    grid->addWide(f.serials);
    frame.fields = grid;
    m_frame = new ProductPageFrame(
        frame, [this] { closeProductPage(this); }, [this] { save(); }, this);
    // Ctrl+S goes through the same save as the button, so one press still makes one write.
    auto* saveKey = new QShortcut(QKeySequence::Save, this);
    // The shortcut fires when the focus is on this page or one of its children, so Ctrl+S pressed
    // elsewhere in the window does not save this form.
    saveKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(saveKey, &QShortcut::activated, this, [this] { save(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    // Runs the tab logic once so that the Produit tab is styled as selected and the quantity is
    // editable before the first click.
    if (!article)
        setKind(kProduct);
    applyVisibility();
    // Comes last because the handlers write into the choosers, the loader and the category button
    // at once, with whatever the providers hold now.
    watchLists();
}

AddProduct::~AddProduct() = default;

QPushButton* AddProduct::cancelButton() const {
    return m_frame->cancelButton();
}
QPushButton* AddProduct::saveButton() const {
    return m_frame->saveButton();
}

// Creates the inputs without placing them; the constructor puts them in the grid. Each small
// button is made before its field, because the field takes it as a constructor or build argument.
void AddProduct::buildFields() {
    const bool article = m_itemKind == ItemKind::Article;
    ProductFieldRules rules;
    rules.kind = m_itemKind;
    // The rules read the members when they are called, not when they are set up. Taken lists
    // rebuilt after an unanswered save, or a switch to Menu, thus count at the next check without
    // building the fields again.
    rules.nameTaken = [this](const QString& name) { return isTaken(name, m_takenNames, m_itemKind); };
    rules.codeTaken = [this](const QString& code) { return isTaken(code, m_takenCodes, m_itemKind); };
    rules.purchaseRequired = [this] { return m_kind != kMenu; }; // a menu item has no purchase of its own
    m_scan = makeFieldButton(QStringLiteral("▥"), QStringLiteral("Générer un code"));
    connect(m_scan, &QToolButton::clicked, this, [this] { scanCode(); });
    m_fields = ProductFields::build(article ? addArticleFormTexts() : addFormTexts(), rules, m_scan, {});
    m_fields.warrantyUnit->setChoices(warrantyUnits(), m_warrantyUnitChoice);
    connect(m_fields.warrantyUnit, &shell::ChoiceField::chosen, this,
            [this](const QString& unit) { chooseWarrantyUnit(unit); });

    m_addCategory = makeFieldButton(QStringLiteral("+"), QStringLiteral("Ajouter une catégorie"));
    connect(m_addCategory, &QToolButton::clicked, this, [this] { openAddCategoryPopUp(); });
    m_category = new shell::ChoiceField(QStringLiteral("Catégorie"), QString(), m_addCategory);
    connect(m_category, &shell::ChoiceField::chosen, this, [this](const QString& name) { chooseCategory(name); });

    m_addBrand = makeFieldButton(QStringLiteral("+"), QStringLiteral("Ajouter une marque"));
    connect(m_addBrand, &QToolButton::clicked, this, [this] { openBrandPopUp(); });
    m_brand = new shell::ChoiceField(QStringLiteral("Marque"), QStringLiteral("Marque de produit"), m_addBrand);
    connect(m_brand, &shell::ChoiceField::chosen, this, [this](const QString& name) { chooseBrand(name); });

    m_addUnit = makeFieldButton(QStringLiteral("+"), QStringLiteral("Ajouter une unité"));
    connect(m_addUnit, &QToolButton::clicked, this, [this] { openUnitPopUp(); });
    m_unit = new shell::ChoiceField(QStringLiteral("Unité de produit"), QString(), m_addUnit);
    connect(m_unit, &shell::ChoiceField::chosen, this, [this](const QString& name) { chooseUnit(name); });

    // The identifier field is built for articles too, but their grid does not place it. Making the
    // page its parent gives it an owner, and hiding it keeps it from being drawn over the layout.
    // The return also means that m_date is not created for an article.
    if (article) {
        // Articles carry neither an identifier nor a date of their own.
        m_fields.identifier->setParent(this);
        m_fields.identifier->hide();
        return;
    }
    m_date = makeFormField(QStringLiteral("Date du produit"), QStringLiteral("Entrez la date du produit"), {});
    // The date can be set through the picker alone: text typed here would change the display but
    // not m_createAt, which is what gets stored.
    m_date->lineEdit()->setReadOnly(true);
    m_date->lineEdit()->setCursor(Qt::PointingHandCursor);
    callOnPress(m_date->lineEdit(), [this] { pickProductDate(); });
}

// Each watch call returns the current value, which goes through the same handler as later changes.
// A list that is already loaded thus fills its chooser without waiting for a change.
void AddProduct::watchLists() {
    onCategories(categoryProvider().watch(this, [this](const auto& v) { onCategories(v); }));
    onBrands(brandProvider().watch(this, [this](const auto& v) { onBrands(v); }));
    onUnits(unitProvider().watch(this, [this](const auto& v) { onUnits(v); }));
    if (m_itemKind == ItemKind::Article)
        onArticles(articleProvider().watch(this, [this](const auto& v) { onArticles(v); }));
    else
        onProducts(productProvider().watch(this, [this](const auto& v) { onProducts(v); }));
}

// ---------------------------------------------------------------- choice lists

void AddProduct::onCategories(const AsyncValue<QList<CategoryModel>>& value) {
    // Set before the early returns, so that a value without data also hides the category button
    // again.
    m_categoriesLoaded = value.hasData();
    updateCategoriesButton();
    if (value.hasError()) {
        m_category->setFailed(QStringLiteral("Impossible de charger les catégories."));
        return;
    }
    // During a refresh the present choices stay in place; the loading state is for a first load,
    // when there is nothing to show yet.
    if (!value.hasData()) {
        if (!value.isRefreshing())
            m_category->setLoading();
        return;
    }
    const QList<CategoryModel>& list = *value.value();
    m_loadedCategories = list;
    // Only a list read whole can tell an empty node; the default category is
    // then posted once, after the node is read again and found empty.
    if (list.isEmpty() && !m_generalAsked)
        postGeneralCategory();
    // The names are copied when the cache is empty, so later values leave the chooser's entries
    // alone until categoryAdded or categoriesChanged clears it. m_loadedCategories follows each
    // value, because the flag lookup and the pop-ups need the current models.
    if (m_categoryChoices.isEmpty()) {
        for (const CategoryModel& c : list)
            m_categoryChoices << c.categoryName;
    }
    showCategoryChoices();
}

// Repeats are removed from a copy. The chosen name is passed along each time because setting the
// choices again must not lose the selection.
void AddProduct::showCategoryChoices() {
    QStringList distinct = m_categoryChoices;
    distinct.removeDuplicates();
    m_category->setChoices(distinct, m_chosenCategory);
}

void AddProduct::onBrands(const AsyncValue<QList<BrandsModel>>& value) {
    if (value.hasError()) {
        m_brand->setFailed(QStringLiteral("Impossible de charger les marques."));
        return;
    }
    if (!value.hasData()) {
        if (!value.isRefreshing())
            m_brand->setLoading();
        return;
    }
    // The models are replaced with each value, while the names below are refilled only after
    // brandAdded has emptied them. openBrandPopUp relies on the models for its list of taken
    // names.
    m_loadedBrands = *value.value();
    if (m_brandChoices.isEmpty()) {
        for (const BrandsModel& b : m_loadedBrands)
            m_brandChoices << b.brandName;
    }
    m_brand->setChoices(m_brandChoices, m_chosenBrand.value_or(QString()));
}

void AddProduct::onUnits(const AsyncValue<QList<UnitModel>>& value) {
    if (value.hasError()) {
        m_unit->setFailed(QStringLiteral("Impossible de charger les unités."));
        return;
    }
    if (!value.hasData()) {
        if (!value.isRefreshing())
            m_unit->setLoading();
        return;
    }
    // unitAdded empties this cache to have the names read again; otherwise the first non-empty
    // list stands.
    if (m_storedUnitNames.isEmpty()) {
        for (const UnitModel& u : *value.value())
            m_storedUnitNames << u.unitName;
    }
    showUnitChoices();
}

// Built-in units come first, then the stored ones. With built-ins A, B and stored names B, C, C
// the result is A, B, B, C: the second C goes, but B stays in both parts.
QStringList AddProduct::unitChoices() const {
    // The stored names are made distinct among themselves only.
    QStringList stored = m_storedUnitNames;
    stored.removeDuplicates();
    return builtInUnits(m_itemKind) + stored;
}

void AddProduct::showUnitChoices() {
    m_unit->setChoices(unitChoices(), m_chosenUnit);
}

// The taken names and codes given to the constructor stand until a save gets no answer and sets
// m_reloadTaken. From then on each loaded list replaces them. The loaded products themselves are
// kept in either case, for the category list pop-up.
void AddProduct::onProducts(const AsyncValue<QList<ProductModel>>& value) {
    m_productsLoaded = value.hasData();
    if (value.hasData()) {
        m_loadedProducts = *value.value();
        if (m_reloadTaken) {
            // This page's own product may already be stored under its key: it is no duplicate of itself.
            QList<ProductModel> others;
            // A product without a key compares as an empty string and so counts as another one,
            // because save has filled m_productKey before m_reloadTaken can be set.
            for (const ProductModel& p : m_loadedProducts)
                if (p.keyId.value_or(QString()) != m_productKey)
                    others.append(p);
            m_takenNames = product::takenNames(others);
            m_takenCodes = product::takenCodes(others);
        }
    }
    updateCategoriesButton();
}

// Works as onProducts does for the taken lists. A value without data leaves the previous lists in
// force, so the duplicate check does not lapse while articles reload.
void AddProduct::onArticles(const AsyncValue<QList<ArticleModel>>& value) {
    if (!value.hasData() || !m_reloadTaken)
        return;
    // This page's own article may already be stored under its key: it is no duplicate of itself.
    QList<ArticleModel> others;
    for (const ArticleModel& a : *value.value())
        if (a.keyId.value_or(QString()) != m_productKey)
            others.append(a);
    m_takenNames = product::takenNames(others);
    m_takenCodes = product::takenCodes(others);
}

void AddProduct::updateCategoriesButton() {
    if (!m_categories)
        return;
    // Both lists are needed because openCategoryList hands both to its pop-up. Until then the
    // loader stands in the button's place.
    const bool ready = m_productsLoaded && m_categoriesLoaded;
    m_categories->setVisible(ready);
    m_categoriesLoader->setVisible(!ready);
}

// m_generalAsked is set before the first wait, so an empty list that arrives meanwhile does not
// start a second post. The provider is refreshed even if the page has closed, as that touches no
// member; m_generalDone is set only while the page still exists.
QCoro::Task<> AddProduct::postGeneralCategory() {
    QPointer<AddProduct> self(this);
    m_generalAsked = true;
    // Re-reads the node and posts only when it is really empty, once per shop.
    const bool posted = co_await CatalogueWrites::postGeneralCategoryIfNone();
    if (posted)
        categoryProvider().invalidate();
    if (self)
        m_generalDone = true;
}

void AddProduct::chooseCategory(const QString& name) {
    m_chosenCategory = name;
    // The lookup runs to the end of the list, so with two categories of the same name the flags of
    // the last one apply. A name that is not found leaves the shown attributes as they were.
    for (const CategoryModel& c : m_loadedCategories) {
        if (c.categoryName != name)
            continue;
        m_shown = VariationFlags::from(c);
    }
    // After a pick by hand the box already shows the name and nothing is rebuilt; a call from code
    // with another name sets the choices again to select it.
    if (m_category->comboBox()->currentText() != name)
        showCategoryChoices();
    applyVisibility();
}

void AddProduct::chooseBrand(const QString& name) {
    m_chosenBrand = name;
    m_brand->showChoice(m_brandChoices, name);
    AppOverlay::showInfo(name);
}

void AddProduct::chooseUnit(const QString& name) {
    m_chosenUnit = name;
    if (m_unit->comboBox()->currentText() != name)
        showUnitChoices();
    AppOverlay::showInfo(name);
}

void AddProduct::chooseWarrantyUnit(const QString& unit) {
    m_warrantyUnitChoice = unit;
    m_fields.warrantyUnit->showChoice(warrantyUnits(), unit);
}

void AddProduct::applyVisibility() {
    m_fields.showAttributes(m_shown.size, m_shown.color, m_shown.weight, m_shown.capacity, m_shown.type,
                            m_shown.warranty);
}

// ---------------------------------------------------------------- pop-up hand-backs

void AddProduct::unitAdded(const QString& name) {
    m_chosenUnit = name;
    // Emptying the names makes onUnits read them from its next value. Until then the chooser
    // offers the built-in units alone, and m_chosenUnit keeps the new name to be passed again with
    // the full list.
    m_storedUnitNames.clear();
    showUnitChoices();
}

void AddProduct::brandAdded(const QString& name) {
    m_chosenBrand = name;
    m_brandChoices.clear();
    m_brand->setChoices(m_brandChoices, name);
}

// The flags come straight from the pop-up, since m_loadedCategories may not hold the new category
// yet and a lookup like the one in chooseCategory could miss it.
void AddProduct::categoryAdded(const QString& name, const VariationFlags& flags) {
    m_chosenCategory = name;
    m_shown = flags;
    m_categoryChoices.clear();
    showCategoryChoices();
    applyVisibility();
}

// A deletion passes true, because the chosen category may be the one that went, and the choice
// falls back to General. A rename passes false and leaves the choice alone.
void AddProduct::categoriesChanged(bool backToGeneral) {
    m_categoryChoices.clear();
    if (backToGeneral)
        m_chosenCategory = QStringLiteral("General");
    showCategoryChoices();
}

QCoro::Task<> AddProduct::openUnitPopUp() {
    QPointer<AddProduct> self(this);
    const QStringList taken = comparableNames(unitChoices());
    // The callback holds the QPointer instead of a bare this, so a name handed back after the page
    // is destroyed is ignored.
    std::function<void(const QString&)> added = [self](const QString& name) {
        if (self)
            self->unitAdded(name);
    };
    co_await showUnitPopUp(this, taken, m_popUpInputs, added);
}

QCoro::Task<> AddProduct::openBrandPopUp() {
    QPointer<AddProduct> self(this);
    QStringList names;
    // Taken from the models and not from m_brandChoices, which is empty between brandAdded and the
    // next provider value and would then let an existing brand through as new.
    for (const BrandsModel& b : m_loadedBrands)
        names << b.brandName;
    const QStringList taken = comparableNames(names);
    std::function<void(const QString&)> added = [self](const QString& name) {
        if (self)
            self->brandAdded(name);
    };
    co_await showBrandPopUp(this, taken, m_popUpInputs, added);
}

QCoro::Task<> AddProduct::openAddCategoryPopUp() {
    QPointer<AddProduct> self(this);
    QStringList names;
    for (const CategoryModel& c : m_loadedCategories)
        names << c.categoryName;
    const QStringList taken = comparableNames(names);
    std::function<void(const QString&, const VariationFlags&)> added = [self](const QString& name,
                                                                              const VariationFlags& flags) {
        if (self)
            self->categoryAdded(name, flags);
    };
    co_await addCategoryShowPopUp(this, taken, m_popUpInputs, added);
}

QCoro::Task<> AddProduct::openCategoryList() {
    QPointer<AddProduct> self(this);
    // Copies, so the pop-up's arguments stay the same while a provider update replaces the members
    // during the wait.
    const QList<CategoryModel> categories = m_loadedCategories;
    const QList<ProductModel> products = m_loadedProducts;
    std::function<void()> renamed = [self] {
        if (self)
            self->categoriesChanged(false);
    };
    std::function<void()> deleted = [self] {
        if (self)
            self->categoriesChanged(true);
    };
    co_await listCategoryPopUp(this, categories, products, m_popUpInputs, renamed, deleted);
}

// ---------------------------------------------------------------- kind, code, date

void AddProduct::setKind(const QString& kind) {
    if (!m_productTab)
        return; // the article form has no kinds
    // Read before m_kind is overwritten, because the quantity may be cleared only on leaving Menu.
    // A typed 12 becomes 1 on Menu and empty on going back to Produit; pressing Produit while
    // already on it keeps the 12.
    const bool wasMenu = m_kind == kMenu;
    m_kind = kind;
    const bool menu = kind == kMenu;
    styleKindTab(m_productTab, !menu);
    styleKindTab(m_menuTab, menu);
    // A menu item is sold without stock of its own: its quantity is fixed to 1.
    m_fields.quantity->lineEdit()->setReadOnly(menu);
    if (menu)
        m_fields.quantity->setText(QStringLiteral("1"));
    else if (wasMenu)
        m_fields.quantity->setText(QString());
}

// Uses the current time in milliseconds since the epoch as the code, a 13-digit number for
// present-day times. It replaces whatever was typed, and two presses within the same millisecond
// give the same code.
void AddProduct::scanCode() {
    m_fields.code->setText(QString::number(Clock::currentMSecsSinceEpoch()));
}

// Keeps two forms of the day: m_createAt holds local midnight in the stored format, and the field
// shows day/month/year without leading zeros, so the fifth of March reads 5/3 and then the year.
void AddProduct::setProductDate(const QDate& day) {
    m_createAt = storedDateText(QDateTime(day, QTime(0, 0)));
    m_date->setText(QStringLiteral("%1/%2/%3").arg(day.day()).arg(day.month()).arg(day.year()));
}

QCoro::Task<> AddProduct::pickProductDate() {
    QPointer<AddProduct> self(this);
    const QDate today = Clock::now().date();
    const QDate first(2000, 1, 1);
    const QDate last(2101, 1, 1);
    const std::optional<QDate> day = co_await pickDate(this, today, first, last);
    // An empty result leaves the earlier date, or the lack of one, untouched.
    if (self && day)
        self->setProductDate(*day);
}

// ---------------------------------------------------------------- save

bool AddProduct::validateAndSave() {
    return m_fields.validate();
}

// Gathers the form as it stands at the call. The constructor takes its values by position, and
// many are strings, so two swapped arguments would still compile and end up in each other's
// fields. A brand that was not chosen becomes an empty string, and without a picked date the
// moment of this call is stored.
ProductModel AddProduct::productFromForm() const {
    const ProductFields& f = m_fields;
    const ItemKind kind = m_itemKind;
    const std::optional<qint64> context = m_kind == kMenu ? std::optional<qint64>(1) : std::nullopt;
    ProductModel p(f.name->text(), m_chosenCategory, f.size->text(), f.color->text(), f.weight->text(),
                   f.capacity->text(), f.type->text(), composeWarranty(f.warranty->text(), m_warrantyUnitChoice),
                   m_chosenBrand.value_or(QString()), f.code->text(), storedNumberText(f.quantity->text(), kind),
                   m_chosenUnit, storedNumberText(f.salePrice->text(), kind),
                   storedNumberText(f.purchasePrice->text(), kind), QString(),
                   storedNumberText(f.wholesalePrice->text(), kind), storedNumberText(f.dealerPrice->text(), kind),
                   f.manufacturer->text(), pictureUrl(), f.serials->serials(), context,
                   m_createAt.value_or(storedDateTextNow()), f.identifier->text());
    if (kind == ItemKind::Article) {
        // An article is stored in the product's shape without a date or identifier of its own.
        p.createAt.reset();
        p.itemCode.reset();
    }
    return p;
}

// Hands a check and a write to runProductSave. The key is made on the first press and reused
// afterwards, also when that press fails validation.
QCoro::Task<> AddProduct::save() {
    QPointer<AddProduct> self(this);
    std::function<bool()> validate = [self] { return self && self->validateAndSave(); };
    if (m_productKey.isEmpty())
        m_productKey = ExactWrites::newKey();
    // The key stays with the page: a press after an unclear outcome stores the same product.
    std::function<QCoro::Task<WriteResult>()> write = [self]() -> QCoro::Task<WriteResult> {
        // Captures live in the lambda object, not in the coroutine's frame. This local copy
        // belongs to the frame and can still be tested after the wait, when the page may be gone.
        QPointer<AddProduct> page = self;
        const bool article = page->m_itemKind == ItemKind::Article;
        // The form is read here, before the wait, so edits made while the write is under way do
        // not change what is sent.
        QCoro::Task<WriteResult> create =
            article ? CatalogueWrites::postArticle(page->productFromForm(), page->m_productKey)
                    : CatalogueWrites::postProduct(page->productFromForm(), page->m_productKey);
        const WriteResult result = co_await std::move(create);
        // With no answer the product may or may not be stored. If it was, the fresh list contains
        // it under m_productKey, and onProducts or onArticles leaves it out of the taken names;
        // otherwise the next press would be refused because of the page's own name and code. The
        // flag is set before the invalidation so that the reloaded list is already used this way.
        if (result.outcome == WriteResult::Outcome::NoAnswer && page) {
            // Another till may have added the same name or code meanwhile: check the next press on a fresh list.
            page->m_reloadTaken = true;
            if (article)
                articleProvider().invalidate();
            else
                productProvider().invalidate();
        }
        co_return result;
    };
    co_await runProductSave(this, saveButton(), validate, write, {}, m_itemKind);
}

QCoro::Task<> AddProduct::uploadFile() {
    return m_picture->upload(QString(), false);
}

} // namespace tindrel
