/*
 * Shows a stored product or article in a form filled with its values and writes back only what the
 * user changed. The constructor copies the record into m_stored, builds the inputs from it and
 * lays them out; m_stored then stays the reference against which changedFields() compares the
 * form. Both the button and Ctrl+S lead to save(), which hands a check, a write and a follow-up
 * step to runProductSave. Articles branch off into saveArticle(), which asks for a permission
 * first and sends serial numbers as additions and removals. The category list arrives separately
 * through onCategories(), which decides what stands in the category's place.
 */
#include "edit_product.h"

#include "core/store_binding.h"
#include "provider/providers.h"
#include "repository/catalogue_writes.h"
#include "repository/exact_writes.h"
#include "screens/product/product_form_kit.h"
#include "screens/product/product_rules.h"
#include "shell/frame/nav_table.h"
#include "shell/frame/navigator.h"
#include "shell/kit/form_fields.h"
#include "shell/kit/placeholders.h"
#include "shell/overlay/app_overlay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <set>
#include <string>

namespace tindrel {

using namespace product;

// Fixes the kind to Product and leaves all the work to the constructor below, which is the one
// that can also be given ItemKind::Article.
EditProduct::EditProduct(ProductModel product, QStringList takenNames, QStringList takenCodes, int sidebarPosition,
                         QWidget* parent)
    : EditProduct(ItemKind::Product, std::move(product), std::move(takenNames), std::move(takenCodes), sidebarPosition,
                  parent) {}

// The order of the steps matters: the taken codes and the warranty unit are settled before
// buildFields(), the grid can only place inputs that buildFields() has made, and the category
// watch comes last because onCategories() touches those widgets. The warranty is split from
// m_stored, as the parameter has been moved from by then.
EditProduct::EditProduct(ItemKind kind, ProductModel product, QStringList takenNames, QStringList takenCodes,
                         int sidebarPosition, QWidget* parent)
    : QWidget(parent)
    , m_itemKind(kind)
    , m_stored(std::move(product))
    , m_initialWarranty(splitWarranty(m_stored.warranty))
    , m_takenNames(std::move(takenNames))
    , m_takenCodes(std::move(takenCodes)) {
    const bool article = kind == ItemKind::Article;
    setObjectName(article ? QStringLiteral("EditArticle") : QStringLiteral("EditProduct"));
    // The product's own code is no duplicate of itself.
    m_takenCodes.removeOne(takenKey(m_stored.productCode));

    // Set before buildFields(), which preselects this unit. changedFields() compares it with
    // m_initialWarranty.unit later, so both must start out equal or an untouched warranty would
    // count as changed.
    m_warrantyUnitChoice = m_initialWarranty.unit;

    buildFields();

    m_picture = new PicturePanel(QStringLiteral("Télécharger une image"), m_stored.productPicture);
    connect(m_picture->uploadButton(), &QToolButton::clicked, this, [this] { uploadFile(); });

    const ProductFields& f = m_fields;
    auto* grid = new shell::FieldGrid;
    grid->addPair(f.name, m_categoryBox);
    grid->addPair(f.size, f.color);
    grid->addPair(f.weight, f.capacity);
    grid->addPair(f.type, f.warrantyPair);
    grid->addPair(m_brand, f.code);
    grid->addPair(f.quantity, m_unit);
    grid->addPair(f.purchasePrice, f.salePrice);
    grid->addPair(f.dealerPrice, f.wholesalePrice);
    grid->addPair(f.manufacturer, article ? nullptr : f.identifier);
    grid->addWide(f.serials->switchBox());
    grid->addWide(f.serials);

    ProductPageFrame::Options frame;
    frame.sidebarPosition = sidebarPosition;
    frame.title = QStringLiteral("Mettre à jour le produit");
    frame.fields = grid;
    frame.picture = m_picture;
    frame.saveLabel = QStringLiteral("Mettre à jour");
    frame.saveFraction = 0.2;
    frame.saveNarrowWidth = 216;
    m_frame = new ProductPageFrame(
        frame, [this] { closeProductPage(this); }, [this] { save(); }, this);
    // Ctrl+S goes through the same save as the button, so one press still makes one write.
    auto* saveKey = new QShortcut(QKeySequence::Save, this);
    // Limits the shortcut to moments when the focus is on this page or one of its children. With
    // the default window-wide context, Ctrl+S could also fire while another part of the same
    // window has the focus.
    saveKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(saveKey, &QShortcut::activated, this, [this] { save(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    // The optional attributes show where the product has a value (a missing one reads as "null": no box).
    const ProductModel& p = m_stored;
    f.showAttributes(!isEmptyText(p.size), !isEmptyText(p.color), !isEmptyText(p.weight), !isEmptyText(p.capacity),
                     !isEmptyText(p.type), !isEmptyText(p.warranty));

    if (article) {
        // The article's category, code, quantity and unit are shown, not changed, here.
        showCategoryPart(m_category);
        // An article's category cannot be picked here, so its menu button goes as well; read-only
        // on the line edit alone would still leave the menu working.
        m_categoryMenu->hide();
        m_category->lineEdit()->setReadOnly(true);
        f.code->lineEdit()->setReadOnly(true);
        f.quantity->lineEdit()->setReadOnly(true);
        // The identifier was left out of the grid above, so no layout has taken it over. Making it
        // a child of the page gives it an owner that deletes it, and hiding it keeps it from
        // appearing loose on the page.
        f.identifier->setParent(this);
        f.identifier->hide();
        // Leaving here skips the category watch, so for an article no loader or error message
        // replaces the field that showCategoryPart() has just shown.
        return;
    }
    // The value watch() returns is handled at once, which puts the category box into its first
    // state; later values come in through the callback.
    onCategories(categoryProvider().watch(this, [this](const auto& v) { onCategories(v); }));
}

EditProduct::~EditProduct() = default;

QPushButton* EditProduct::cancelButton() const {
    return m_frame->cancelButton();
}
QPushButton* EditProduct::saveButton() const {
    return m_frame->saveButton();
}

// Makes the inputs and fills them with the stored texts exactly as they are. changedFields()
// compares these same texts with m_stored, so reformatting a value here would make an untouched
// field count as changed.
void EditProduct::buildFields() {
    const ProductModel& p = m_stored;
    ProductFieldRules rules;
    rules.kind = m_itemKind;
    // Keeping the product's own name exactly as stored is no duplicate.
    rules.nameTaken = [this](const QString& name) {
        // The own name is not taken out of m_takenNames as the own code is from m_takenCodes. Only
        // the exact stored spelling skips the check; any other spelling goes through isTaken().
        return name != m_stored.productName && isTaken(name, m_takenNames, m_itemKind);
    };
    // Needs no exception for the stored code, because the constructor has already removed one
    // entry for it. If a second product holds the same code, its entry is still in the list and
    // the code is refused.
    rules.codeTaken = [this](const QString& code) { return isTaken(code, m_takenCodes, m_itemKind); };
    const bool menuItem = p.productContext == 1;
    // The flag is captured by value: whether the record is a menu item is settled when the page
    // opens and does not change with the form.
    rules.purchaseRequired = [menuItem] { return !menuItem; }; // a menu item has no purchase of its own
    // The scanner icon of the edit form has no action: a stored code is not regenerated.
    m_fields =
        ProductFields::build(editFormTexts(), rules, makeFieldButton(QStringLiteral("▥"), QString()), p.serialNumber);
    const ProductFields& f = m_fields;
    f.name->setText(p.productName);
    f.size->setText(p.size);
    f.color->setText(p.color);
    f.weight->setText(p.weight);
    f.capacity->setText(p.capacity);
    f.type->setText(p.type);
    // Number and unit were split from one stored text and are edited apart; changedFields() joins
    // them again with composeWarranty() if either differs.
    f.warranty->setText(m_initialWarranty.number);
    f.warrantyUnit->setFixedWidth(200);
    f.warrantyUnit->setChoices(warrantyUnits(), m_warrantyUnitChoice);
    connect(f.warrantyUnit, &shell::ChoiceField::chosen, this,
            [this](const QString& unit) { chooseWarrantyUnit(unit); });
    f.code->setText(p.productCode);
    f.quantity->setText(p.productStock);
    f.salePrice->setText(p.productSalePrice);
    f.purchasePrice->setText(p.productPurchasePrice);
    f.dealerPrice->setText(p.productDealerPrice);
    f.wholesalePrice->setText(p.productWholeSalePrice);
    f.manufacturer->setText(p.productManufacturer);
    // A missing identifier shows as an empty input. changedFields() uses the same fallback, so
    // leaving it empty does not write an empty identifier into a record that had none.
    f.identifier->setText(p.itemCode.value_or(QString()));

    // The category: free text with a menu of the shop's categories; the loading
    // animation or a message stands in its place until the list is read.
    m_categoryBox = new QWidget;
    auto* categoryColumn = new QVBoxLayout(m_categoryBox);
    categoryColumn->setContentsMargins(0, 0, 0, 0);
    m_categoryMenu = makeFieldButton(QStringLiteral("▾"), QStringLiteral("Choisir une catégorie"));
    connect(m_categoryMenu, &QToolButton::clicked, this, [this] {
        // Built anew at each click from the entries known by then. popup() returns while the menu
        // is still open, so the menu must live on the heap, and WA_DeleteOnClose removes it once
        // it closes.
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // A single "&" in an action's text marks a shortcut letter and would not be shown, so
        // "Pain & Lait" becomes "Pain && Lait" for display. The lambda keeps the plain name, which
        // is what reaches the record.
        for (const QString& name : m_categoryEntries)
            menu->addAction(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")), this,
                            [this, name] { pickCategory(name); });
        menu->popup(m_categoryMenu->mapToGlobal(QPoint(0, m_categoryMenu->height())));
    });
    m_category = makeFormField(QStringLiteral("Catégorie de produit"), QString(), {}, m_categoryMenu);
    m_category->setText(p.productCategory);
    m_categoryLoader = new shell::CardLoaderLottie(40);
    auto* failure = new QLabel(QStringLiteral("Impossible de charger les catégories."));
    failure->setTextFormat(Qt::PlainText);
    failure->setAlignment(Qt::AlignCenter);
    failure->setStyleSheet(QStringLiteral("color: #DC2626;"));
    m_categoryFailure = failure;
    categoryColumn->addWidget(m_category);
    categoryColumn->addWidget(m_categoryLoader, 0, Qt::AlignHCenter);
    categoryColumn->addWidget(m_categoryFailure);

    // Brand and unit are for display: both are read-only and changedFields() does not read them,
    // so a save from this page leaves them as stored.
    m_brand = makeFormField(QStringLiteral("Marque"), QStringLiteral("Entrez le nom de la marque du produit"), {});
    m_brand->setText(p.brandName);
    m_brand->lineEdit()->setReadOnly(true);
    m_unit = makeFormField(QStringLiteral("Unité du produit"), QStringLiteral("Entre l'unité du produit"), {});
    m_unit->setText(p.productUnit);
    m_unit->lineEdit()->setReadOnly(true);
}

// ---------------------------------------------------------------- category

void EditProduct::showCategoryPart(QWidget* part) {
    // Comparing against one pointer keeps at most one of the three parts visible. Hiding the field
    // does not clear it, so its text is still there when it returns.
    m_category->setVisible(part == m_category);
    m_categoryLoader->setVisible(part == m_categoryLoader);
    m_categoryFailure->setVisible(part == m_categoryFailure);
}

// The error is tested first, so a value that carries both an error and older data shows the
// message. A later value with data brings the field back.
void EditProduct::onCategories(const AsyncValue<QList<CategoryModel>>& value) {
    if (value.hasError()) {
        showCategoryPart(m_categoryFailure);
        return;
    }
    if (!value.hasData()) {
        // During a refresh without data the part on screen stays, so the box does not jump to the
        // loader and back.
        if (!value.isRefreshing())
            showCategoryPart(m_categoryLoader);
        return;
    }
    // The menu is filled from the first list read; later reloads leave it.
    if (m_categoryEntries.isEmpty()) {
        // An empty first list leaves m_categoryEntries empty, so the next list that has entries
        // still fills the menu.
        for (const CategoryModel& c : *value.value())
            m_categoryEntries << c.categoryName;
    }
    showCategoryPart(m_category);
}

void EditProduct::pickCategory(const QString& name) {
    m_pickedCategory = name;
    m_category->setText(name);
}

// Keeps the unit for changedFields() and shows it in the field; the member, not the widget, is
// what the save reads.
void EditProduct::chooseWarrantyUnit(const QString& unit) {
    m_warrantyUnitChoice = unit;
    m_fields.warrantyUnit->showChoice(warrantyUnits(), unit);
}

// ---------------------------------------------------------------- save

bool EditProduct::categoryValidateAndSave() {
    // Despite its name this only runs the checks and writes nothing; runProductSave gets it as the
    // check that goes with the write.
    return m_fields.validate();
}

// Works on a copy of the stored record: each differing input is put into the copy and its key
// noted, then the copy is turned into JSON and cut down to the noted keys. If only the name was
// edited, the result holds productName and time, and fields changed elsewhere in the meantime are
// not overwritten.
Json EditProduct::changedFields() const {
    // A field counts as changed when its input no longer holds what it was
    // opened with; only those reach the record.
    ProductModel edited = m_stored;
    std::set<std::string> changed;
    // The comparison is exact, so even an added space counts as a change.
    auto take = [&changed](QString& target, const QString& now, const QString& before, const char* key) {
        if (now == before)
            return;
        target = now;
        changed.insert(key);
    };
    // Product amounts and quantities are stored in their plain form ("12,5" as "12.5"); articles' as typed.
    const ItemKind kind = m_itemKind;
    // Compares the typed text before converting it. With "12.5" stored, typing "12,5" in a product
    // counts as a change although the value written is "12.5" again.
    auto takeNumber = [&changed, kind](QString& target, const QString& now, const QString& before, const char* key) {
        if (now == before)
            return;
        target = product::storedNumberText(now, kind);
        changed.insert(key);
    };
    const ProductModel& s = m_stored;
    take(edited.productName, m_fields.name->text(), s.productName, "productName");
    take(edited.productCategory, m_pickedCategory.value_or(m_category->text()), s.productCategory, "productCategory");
    take(edited.size, m_fields.size->text(), s.size, "size");
    take(edited.color, m_fields.color->text(), s.color, "color");
    take(edited.weight, m_fields.weight->text(), s.weight, "weight");
    take(edited.capacity, m_fields.capacity->text(), s.capacity, "capacity");
    take(edited.type, m_fields.type->text(), s.type, "type");
    // Number and unit are compared as split, not as the joined text. A stored warranty that
    // composeWarranty() would write differently is therefore left alone until one of its parts is
    // edited.
    if (m_fields.warranty->text() != m_initialWarranty.number || m_warrantyUnitChoice != m_initialWarranty.unit) {
        edited.warranty = composeWarranty(m_fields.warranty->text(), m_warrantyUnitChoice);
        changed.insert("warranty");
    }
    take(edited.productCode, m_fields.code->text(), s.productCode, "productCode");
    takeNumber(edited.productStock, m_fields.quantity->text(), s.productStock, "productStock");
    takeNumber(edited.productSalePrice, m_fields.salePrice->text(), s.productSalePrice, "productSalePrice");
    takeNumber(edited.productPurchasePrice, m_fields.purchasePrice->text(), s.productPurchasePrice,
               "productPurchasePrice");
    takeNumber(edited.productDealerPrice, m_fields.dealerPrice->text(), s.productDealerPrice, "productDealerPrice");
    takeNumber(edited.productWholeSalePrice, m_fields.wholesalePrice->text(), s.productWholeSalePrice,
               "productWholeSalePrice");
    take(edited.productManufacturer, m_fields.manufacturer->text(), s.productManufacturer, "productManufacturer");
    take(edited.productPicture, pictureUrl(), s.productPicture, "productPicture");
    // The article form does not show the identifier, so it is never sent for an article.
    if (kind == ItemKind::Product && m_fields.identifier->text() != s.itemCode.value_or(QString())) {
        edited.itemCode = m_fields.identifier->text();
        changed.insert("itemCode");
    }
    // List comparison includes the order, so moving a serial number counts too. For articles, the
    // presence of this key also makes saveArticle() take its serial-number branch.
    if (m_fields.serials->serials() != s.serialNumber) {
        edited.serialNumber = m_fields.serials->serials();
        changed.insert("serialNumber");
    }
    changed.insert("time"); // a fresh stamp moves the product to the top of the catalogue

    Json fields = Json::object();
    const Json whole = edited.toJson();
    // The keys noted above must match the names toJson() uses; one that does not occur there would
    // be dropped without notice.
    for (auto it = whole.begin(); it != whole.end(); ++it) {
        if (changed.count(it.key()))
            fields[it.key()] = it.value();
    }
    return fields;
}

// Products and articles part here because an article save needs the permission check and its own
// handling of serial numbers. The page is held through a QPointer, since it may be closed while
// the save is waiting.
QCoro::Task<> EditProduct::save() {
    QPointer<EditProduct> self(this);
    if (m_itemKind == ItemKind::Article) {
        co_await saveArticle();
        co_return;
    }
    std::function<bool()> validate = [self] { return self && self->categoryValidateAndSave(); };
    std::function<QCoro::Task<WriteResult>()> write = [self] {
        return CatalogueWrites::patchProduct(self->productKey(), self->changedFields());
    };
    // Captures nothing of the page, so it also works once the page is gone. Without a product
    // controller there is nothing to refresh and the step is skipped.
    std::function<void()> afterSaved = [] {
        const QStringList ids(QString::fromLatin1("ProductController"));
        if (ProductControllerX* controller = productController())
            controller->update(ids);
    };
    co_await runProductSave(this, saveButton(), validate, write, afterSaved);
}

QCoro::Task<> EditProduct::uploadFile() {
    // A new object per upload: the stored picture stays intact until the save.
    return m_picture->upload(productKey(), true);
}

// A press without the permission ends with an error message before any field is checked or
// written. Otherwise the write takes one of two paths, depending on whether the serial numbers
// changed.
QCoro::Task<> EditProduct::saveArticle() {
    QPointer<EditProduct> self(this);
    // The role is read at the press: a role changed since the list opened counts.
    if (!shell::checkPermission(kArticlesPermission)) {
        shell::AppOverlay::showError(kNoPermissionText);
        co_return;
    }
    std::function<bool()> validate = [self] { return self && self->categoryValidateAndSave(); };
    std::function<QCoro::Task<WriteResult>()> write = [self]() -> QCoro::Task<WriteResult> {
        // A coroutine lambda's captures live in the lambda object, not in the coroutine's own
        // frame. This local copy stays valid after the wait below, and everything needed from the
        // form is read before that wait.
        QPointer<EditProduct> page = self;
        const QString key = page->productKey();
        Json fields = page->changedFields();
        // With the serial numbers untouched, an ordinary patch of the changed fields is enough.
        if (!fields.contains("serialNumber")) {
            QCoro::Task<WriteResult> patch = CatalogueWrites::patchArticle(key, std::move(fields));
            co_return co_await std::move(patch);
        }
        // What the page added and removed, applied to the list stored now.
        const QStringList before = page->m_stored.serialNumber;
        // With A, B, C stored and A, C, D in the form, added is D and removed is B. A serial E
        // that someone else stored meanwhile is in neither list, so this edit does not ask for its
        // removal. A mere change of order leaves both lists empty.
        const QStringList now = page->m_fields.serials->serials();
        QStringList added;
        QStringList removed;
        for (const QString& serial : now)
            if (!before.contains(serial))
                added << serial;
        for (const QString& serial : before)
            if (!now.contains(serial))
                removed << serial;
        // The id is made at the first try and kept if that try does not succeed, so pressing save
        // again sends the change under the same id.
        if (page->m_serialChangeId.isEmpty())
            page->m_serialChangeId = ExactWrites::newKey();
        QCoro::Task<WriteResult> change =
            CatalogueWrites::patchArticleWithSerials(key, std::move(fields), added, removed, page->m_serialChangeId);
        const WriteResult result = co_await std::move(change);
        // The page may have closed during the wait, hence the second test. Clearing the id after a
        // success gives the next serial change a new one; the result is returned either way.
        if (result.ok() && page)
            page->m_serialChangeId.clear();
        co_return result;
    };
    std::function<void()> afterSaved = [self] {
        // A saved edit shows the article list anew, as the only page.
        if (self)
            if (auto* nav = shell::Navigator::of(self))
                nav->replaceAll(QStringLiteral("/articles"));
    };
    co_await runProductSave(this, saveButton(), validate, write, afterSaved, ItemKind::Article);
}

} // namespace tindrel
