#include "edit_product.h"

#include "core/store_binding.h"
#include "provider/providers.h"
#include "repository/catalogue_writes.h"
#include "screens/auth/auth_widgets.h"
#include "screens/product/product_form_kit.h"
#include "screens/product/product_rules.h"
#include "shell/kit/placeholders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <set>
#include <string>

namespace tindrel {

using namespace product;

namespace {

AuthField* prefilled(AuthField* field, const QString& text)
{
    field->setText(text);
    return field;
}

AuthField* readOnly(AuthField* field)
{
    field->lineEdit()->setReadOnly(true);
    return field;
}

} // namespace

EditProduct::EditProduct(ProductModel product, QStringList takenNames, QStringList takenCodes, int sidebarPosition,
                         QWidget* parent)
    : QWidget(parent)
    , m_stored(std::move(product))
    , m_takenNames(std::move(takenNames))
    , m_takenCodes(std::move(takenCodes))
    , m_pictureUrl(m_stored.productPicture)
{
    setObjectName(QStringLiteral("EditProduct"));
    // The product's own code is no duplicate of itself.
    m_takenCodes.removeOne(takenKey(m_stored.productCode));

    const WarrantyParts warranty = splitWarranty(m_stored.warranty);
    m_initialWarrantyNumber = warranty.number;
    m_initialWarrantyUnit = warranty.unit;
    m_warrantyUnitChoice = warranty.unit;
    m_initialItemCode = m_stored.itemCode.value_or(QString());

    buildFields();

    m_picture = new PicturePanel(QStringLiteral("Télécharger une image"), m_pictureUrl);
    connect(m_picture->uploadButton(), &QToolButton::clicked, this, [this] { uploadFile(); });

    auto* grid = new FieldGrid;
    grid->addPair(m_name, m_categoryBox);
    grid->addPair(m_size, m_color);
    grid->addPair(m_weight, m_capacity);
    grid->addPair(m_type, m_warrantyPair);
    grid->addPair(m_brand, m_code);
    grid->addPair(m_quantity, m_unit);
    grid->addPair(m_purchasePrice, m_salePrice);
    grid->addPair(m_dealerPrice, m_wholesalePrice);
    grid->addPair(m_manufacturer, m_identifier);
    grid->addWide(m_serials->switchBox());
    grid->addWide(m_serials);

    ProductPageFrame::Options frame;
    frame.sidebarPosition = sidebarPosition;
    frame.title = QStringLiteral("Mettre à jour le produit");
    frame.fields = grid;
    frame.picture = m_picture;
    frame.saveLabel = QStringLiteral("Mettre à jour");
    frame.saveFraction = 0.2;
    frame.saveNarrowWidth = 216;
    m_frame = new ProductPageFrame(frame, [this] { closeProductPage(this); }, [this] { save(); }, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    // The optional attributes show where the product has a value.
    m_size->setVisible(!m_stored.size.isEmpty());
    m_color->setVisible(!m_stored.color.isEmpty());
    m_weight->setVisible(!m_stored.weight.isEmpty());
    m_capacity->setVisible(!m_stored.capacity.isEmpty());
    m_type->setVisible(!m_stored.type.isEmpty());
    m_warrantyPair->setVisible(!m_stored.warranty.isEmpty());

    onCategories(categoryProvider().watch(this, [this](const auto& v) { onCategories(v); }));
}

EditProduct::~EditProduct() = default;

QPushButton* EditProduct::cancelButton() const { return m_frame->cancelButton(); }
QPushButton* EditProduct::saveButton() const { return m_frame->saveButton(); }

void EditProduct::buildFields()
{
    const ProductModel& p = m_stored;
    m_name = prefilled(makeFormField(QStringLiteral("Nom du produit*"), QStringLiteral("Entrez le nom du produit"),
                                     [this](const QString& t) -> ValidationResult {
                                         if (auto missing = checkRequiredName(t, QStringLiteral("Le nom du produit est requis.")))
                                             return missing;
                                         if (t != m_stored.productName && isTaken(t, m_takenNames))
                                             return QStringLiteral("Nom du produit existe déjà.");
                                         return std::nullopt;
                                     }),
                       p.productName);

    // The category: free text with a menu of the shop's categories; the loading
    // animation or a message stands in its place until the list is read.
    m_categoryBox = new QWidget;
    auto* categoryColumn = new QVBoxLayout(m_categoryBox);
    categoryColumn->setContentsMargins(0, 0, 0, 0);
    m_categoryMenu = makeFieldButton(QStringLiteral("▾"), QStringLiteral("Choisir une catégorie"));
    connect(m_categoryMenu, &QToolButton::clicked, this, [this] {
        QMenu menu(this);
        for (const QString& name : m_categoryEntries)
            menu.addAction(name, this, [this, name] { pickCategory(name); });
        menu.exec(m_categoryMenu->mapToGlobal(QPoint(0, m_categoryMenu->height())));
    });
    m_category = prefilled(makeFormField(QStringLiteral("Catégorie de produit"), QString(), {}, m_categoryMenu), p.productCategory);
    m_categoryLoader = new shell::CardLoaderLottie(40);
    auto* failure = new QLabel(QStringLiteral("Impossible de charger les catégories."));
    failure->setAlignment(Qt::AlignCenter);
    failure->setStyleSheet(QStringLiteral("color: #DC2626;"));
    m_categoryFailure = failure;
    categoryColumn->addWidget(m_category);
    categoryColumn->addWidget(m_categoryLoader, 0, Qt::AlignHCenter);
    categoryColumn->addWidget(m_categoryFailure);

    m_size = prefilled(makeFormField(QStringLiteral("Taille du produit"), QStringLiteral("Entrez la taille du produit"), {}), p.size);
    m_color = prefilled(makeFormField(QStringLiteral("Couleur du produit"), QStringLiteral("Entrez la couleur du produit"), {}), p.color);
    m_weight = prefilled(makeFormField(QStringLiteral("Poids du produit"), QStringLiteral("Entrez le poids du produit"), {}), p.weight);
    m_capacity = prefilled(makeFormField(QStringLiteral("Capacité du produit"), QStringLiteral("Entrez la capacité du produit"), {}),
                           p.capacity);
    m_type = prefilled(makeFormField(QStringLiteral("Type de produit"), QStringLiteral("Entrez le type de produit"), {}), p.type);
    m_warranty = prefilled(makeFormField(QStringLiteral("Garantie"), QStringLiteral("Entrez la garantie"), [](const QString& t) {
                               return checkOptionalNumber(t, QStringLiteral("Entrez la garantie en nombre."));
                           }),
                           m_initialWarrantyNumber);
    m_warrantyUnit = new ChoiceField(QStringLiteral("Garantie"), QStringLiteral("Temps de garantie"));
    m_warrantyUnit->setFixedWidth(200);
    m_warrantyUnit->setChoices(warrantyUnits(), m_warrantyUnitChoice);
    connect(m_warrantyUnit, &ChoiceField::chosen, this, [this](const QString& unit) { chooseWarrantyUnit(unit); });
    m_warrantyPair = new QWidget;
    auto* pair = new QHBoxLayout(m_warrantyPair);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->addWidget(m_warranty, 1);
    pair->addWidget(m_warrantyUnit, 0, Qt::AlignTop);

    m_brand = readOnly(prefilled(makeFormField(QStringLiteral("Marque"), QStringLiteral("Entrez le nom de la marque du produit"), {}),
                                 p.brandName));
    // The scanner icon of the edit form has no action: a stored code is not regenerated.
    auto* scan = makeFieldButton(QStringLiteral("▥"), QString());
    m_code = prefilled(makeFormField(QStringLiteral("Code produit*"), QStringLiteral("Entrer le code produit"),
                                     [this](const QString& t) -> ValidationResult {
                                         if (auto missing = checkRequiredName(t, QStringLiteral("Le code produit est requis.")))
                                             return missing;
                                         if (isTaken(t, m_takenCodes))
                                             return QStringLiteral("Le code produit existe déjà.");
                                         return std::nullopt;
                                     },
                                     scan),
                       p.productCode);
    m_quantity = prefilled(makeFormField(QStringLiteral("Quantité*"), QStringLiteral("Entrez la quantité de produit"), [](const QString& t) {
                               return checkRequiredNumber(t, QStringLiteral("La quantité de produit est requise."),
                                                          QStringLiteral("Entrez la quantité en nombre."));
                           }),
                           p.productStock);
    m_unit = readOnly(prefilled(makeFormField(QStringLiteral("Unité du produit"), QStringLiteral("Entre l'unité du produit"), {}), p.productUnit));
    const bool menuItem = p.productContext == 1;
    m_purchasePrice = prefilled(makeFormField(QStringLiteral("Prix d'achat *"), QStringLiteral("Entrer le prix d'achat"),
                                              [menuItem](const QString& t) -> ValidationResult {
                                                  if (menuItem) // a menu item has no purchase of its own
                                                      return std::nullopt;
                                                  return checkRequiredNumber(t, QStringLiteral("Le prix d'achat du produit est requis."),
                                                                             QStringLiteral("Entrez le prix d'achat"));
                                              }),
                                p.productPurchasePrice);
    m_salePrice = prefilled(makeFormField(QStringLiteral("Prix de vente*"), QStringLiteral("Entrez le prix de vente"), [](const QString& t) {
                                return checkRequiredNumber(t, QStringLiteral("Le prix de vente est requis."),
                                                           QStringLiteral("Entrez le prix de vente."));
                            }),
                            p.productSalePrice);
    m_dealerPrice = prefilled(makeFormField(QStringLiteral("Prix du marchand"), QStringLiteral("Entrez le prix du marchand"), [](const QString& t) {
                                  return checkOptionalNumber(t, QStringLiteral("Entrez le prix en nombre."));
                              }),
                              p.productDealerPrice);
    m_wholesalePrice = prefilled(makeFormField(QStringLiteral("Prix en gros"), QStringLiteral("Entrez le prix en gros"), [](const QString& t) {
                                     return checkOptionalNumber(t, QStringLiteral("Entrez le prix en gros."));
                                 }),
                                 p.productWholeSalePrice);
    m_manufacturer = prefilled(makeFormField(QStringLiteral("Fabricant"), QStringLiteral("Entrez le nom du fabricant"), {}), p.productManufacturer);
    m_identifier = prefilled(makeFormField(QStringLiteral("Identifiant du produit"), QStringLiteral("Entrez l'dentifiant du produit"), {}),
                             m_initialItemCode);
    m_serials = new SerialSection(QStringLiteral("Saisissez le numéro de série du produit:"), p.serialNumber);
}

// ---------------------------------------------------------------- category

void EditProduct::showCategoryPart(QWidget* part)
{
    m_category->setVisible(part == m_category);
    m_categoryLoader->setVisible(part == m_categoryLoader);
    m_categoryFailure->setVisible(part == m_categoryFailure);
}

void EditProduct::onCategories(const AsyncValue<QList<CategoryModel>>& value)
{
    if (value.hasError()) {
        showCategoryPart(m_categoryFailure);
        return;
    }
    if (!value.hasData()) {
        if (!value.isRefreshing())
            showCategoryPart(m_categoryLoader);
        return;
    }
    // The menu is filled from the first list read; later reloads leave it.
    if (m_categoriesFilled == 0) {
        for (const CategoryModel& c : *value.value()) {
            m_categoryEntries << c.categoryName;
            ++m_categoriesFilled;
        }
    }
    showCategoryPart(m_category);
}

void EditProduct::pickCategory(const QString& name)
{
    m_pickedCategory = name;
    m_category->setText(name);
}

void EditProduct::chooseWarrantyUnit(const QString& unit)
{
    m_warrantyUnitChoice = unit;
    if (m_warrantyUnit->comboBox()->currentText() != unit)
        m_warrantyUnit->setChoices(warrantyUnits(), unit);
}

// ---------------------------------------------------------------- save

bool EditProduct::categoryValidateAndSave()
{
    QList<AuthField*> fields{m_name, m_code, m_quantity, m_purchasePrice, m_salePrice, m_dealerPrice, m_wholesalePrice};
    if (!m_warrantyPair->isHidden())
        fields << m_warranty;
    bool valid = true;
    for (AuthField* field : fields)
        valid = field->validate() && valid;
    return valid;
}

Json EditProduct::changedFields() const
{
    // A field counts as changed when its input no longer holds what it was
    // opened with; only those reach the record.
    ProductModel edited = m_stored;
    std::set<std::string> changed;
    auto take = [&changed](QString& target, const QString& now, const QString& before, const char* key) {
        if (now == before)
            return;
        target = now;
        changed.insert(key);
    };
    const ProductModel& s = m_stored;
    take(edited.productName, m_name->text(), s.productName, "productName");
    take(edited.productCategory, m_pickedCategory.value_or(m_category->text()), s.productCategory, "productCategory");
    take(edited.size, m_size->text(), s.size, "size");
    take(edited.color, m_color->text(), s.color, "color");
    take(edited.weight, m_weight->text(), s.weight, "weight");
    take(edited.capacity, m_capacity->text(), s.capacity, "capacity");
    take(edited.type, m_type->text(), s.type, "type");
    if (m_warranty->text() != m_initialWarrantyNumber || m_warrantyUnitChoice != m_initialWarrantyUnit) {
        edited.warranty = composeWarranty(m_warranty->text(), m_warrantyUnitChoice);
        changed.insert("warranty");
    }
    take(edited.productCode, m_code->text(), s.productCode, "productCode");
    take(edited.productStock, m_quantity->text(), s.productStock, "productStock");
    take(edited.productSalePrice, m_salePrice->text(), s.productSalePrice, "productSalePrice");
    take(edited.productPurchasePrice, m_purchasePrice->text(), s.productPurchasePrice, "productPurchasePrice");
    take(edited.productDealerPrice, m_dealerPrice->text(), s.productDealerPrice, "productDealerPrice");
    take(edited.productWholeSalePrice, m_wholesalePrice->text(), s.productWholeSalePrice, "productWholeSalePrice");
    take(edited.productManufacturer, m_manufacturer->text(), s.productManufacturer, "productManufacturer");
    take(edited.productPicture, m_pictureUrl, s.productPicture, "productPicture");
    if (m_identifier->text() != m_initialItemCode) {
        edited.itemCode = m_identifier->text();
        changed.insert("itemCode");
    }
    if (m_serials->serials() != s.serialNumber) {
        edited.serialNumber = m_serials->serials();
        changed.insert("serialNumber");
    }
    changed.insert("time"); // a fresh stamp moves the product to the top of the catalogue

    Json fields = Json::object();
    const Json whole = edited.toJson();
    for (auto it = whole.begin(); it != whole.end(); ++it) {
        if (changed.count(it.key()))
            fields[it.key()] = it.value();
    }
    return fields;
}

QCoro::Task<> EditProduct::save()
{
    QPointer<EditProduct> self(this);
    std::function<bool()> validate = [self] { return self && self->categoryValidateAndSave(); };
    std::function<QCoro::Task<HttpResponse>()> write = [self] {
        return CatalogueWrites::patchProduct(self->productKey(), self->changedFields());
    };
    std::function<void()> afterSaved = [] {
        const QStringList ids(QString::fromLatin1("ProductController"));
        productController()->update(ids);
    };
    co_await runProductSave(this, saveButton(), validate, write, afterSaved);
}

QCoro::Task<> EditProduct::uploadFile()
{
    QPointer<EditProduct> self(this);
    // A new object per upload: the stored picture stays intact until the save.
    const QString prefix = productKey();
    const std::optional<UploadedPicture> picture = co_await uploadProductPicture(prefix, true);
    if (!self || !picture)
        co_return;
    m_pictureUrl = picture->url;
    m_picture->showPicture(picture->url, picture->bytes);
}

} // namespace tindrel
