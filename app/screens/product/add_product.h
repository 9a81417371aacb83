#pragma once

#include "model/product_models.h"
#include "provider/async_value.h"
#include "screens/product/product_form_kit.h"
#include "screens/product/product_popups.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace tindrel {

// The page on which the shop adds one product or menu item to its catalogue.
// Pushed over its opener; closes itself after a save, on "Annuler" and "Fermer".
// The add-article form (screens/article/article_forms.h) is this page for the
// article catalogue: no kind tabs, no identifier or date, its own texts.
class AddProduct : public QWidget {
    Q_OBJECT
public:
    // `takenNames` and `takenCodes`: the stored products' names and codes in
    // product::takenKey form. `sidebarPosition`: the sidebar entry shown as active.
    AddProduct(QStringList takenNames, QStringList takenCodes, int sidebarPosition, QWidget* parent = nullptr);
    ~AddProduct() override;

    product::ItemKind itemKind() const { return m_itemKind; }

    static inline const QString kProduct = QStringLiteral("Product");
    static inline const QString kMenu = QStringLiteral("Menu");

    // ---- Fields and buttons (tests drive the form through them) ----
    // Name, attributes, warranty, code, quantity, prices, manufacturer,
    // identifier and serial numbers (no identifier, date, kind tabs, "Fermer"
    // or "Catégories" on the article form).
    const product::ProductFields& fields() const { return m_fields; }
    shell::ChoiceField* categoryField() const { return m_category; }
    shell::ChoiceField* brandField() const { return m_brand; }
    shell::ChoiceField* unitField() const { return m_unit; }
    shell::TextField* dateField() const { return m_date; }
    product::PicturePanel* picturePanel() const { return m_picture; }
    QToolButton* scanButton() const { return m_scan; }
    QToolButton* addCategoryButton() const { return m_addCategory; }
    QToolButton* addBrandButton() const { return m_addBrand; }
    QToolButton* addUnitButton() const { return m_addUnit; }
    QPushButton* productTab() const { return m_productTab; }
    QPushButton* menuTab() const { return m_menuTab; }
    QPushButton* closeButton() const { return m_close; }
    QPushButton* categoriesButton() const { return m_categories; }
    QWidget* categoriesLoader() const { return m_categoriesLoader; }
    QPushButton* cancelButton() const;
    QPushButton* saveButton() const;

    // ---- State ----
    QString kind() const { return m_kind; }
    QString chosenCategory() const { return m_chosenCategory; }
    std::optional<QString> chosenBrand() const { return m_chosenBrand; }
    QString chosenUnit() const { return m_chosenUnit; }
    QString chosenWarrantyUnit() const { return m_warrantyUnitChoice; }
    QString pictureUrl() const { return m_picture->shownUrl(); }
    std::optional<QString> productDate() const { return m_createAt; }
    QStringList categoryChoices() const { return m_categoryChoices; }
    QStringList brandChoices() const { return m_brandChoices; }
    QStringList unitChoices() const;
    // The check for the default category "General" has run (whether it posted or not).
    bool defaultCategoryCheckDone() const { return m_generalDone; }

    // ---- Actions ----
    void setKind(const QString& kind);
    void chooseCategory(const QString& name);
    void chooseBrand(const QString& name);
    void chooseUnit(const QString& name);
    void chooseWarrantyUnit(const QString& unit);
    void scanCode();
    // Keeps the picked day as the product date (midnight, local time).
    void setProductDate(const QDate& day);
    QCoro::Task<> pickProductDate();
    // Checks every field; each failing one shows its message.
    bool validateAndSave();
    // The record the save writes, as the form stands.
    ProductModel productFromForm() const;
    // "Enregistrer".
    QCoro::Task<> save();
    // The upload icon.
    QCoro::Task<> uploadFile();

    // The pop-ups' hand-backs: a new entry becomes the chosen one and its list
    // is refilled from the next list loaded.
    void unitAdded(const QString& name);
    void brandAdded(const QString& name);
    void categoryAdded(const QString& name, const product::VariationFlags& flags);
    void categoriesChanged(bool backToGeneral);

protected:
    AddProduct(product::ItemKind kind, QStringList takenNames, QStringList takenCodes, int sidebarPosition,
               QWidget* parent);

private:
    void buildFields();
    void watchLists();
    void onArticles(const AsyncValue<QList<ArticleModel>>& value);
    void onCategories(const AsyncValue<QList<CategoryModel>>& value);
    void onBrands(const AsyncValue<QList<BrandsModel>>& value);
    void onUnits(const AsyncValue<QList<UnitModel>>& value);
    void onProducts(const AsyncValue<QList<ProductModel>>& value);
    void showCategoryChoices();
    void showUnitChoices();
    void applyVisibility();
    void updateCategoriesButton();
    QCoro::Task<> postGeneralCategory();
    QCoro::Task<> openUnitPopUp();
    QCoro::Task<> openBrandPopUp();
    QCoro::Task<> openAddCategoryPopUp();
    QCoro::Task<> openCategoryList();

    product::ItemKind m_itemKind = product::ItemKind::Product;
    QStringList m_takenNames;
    QStringList m_takenCodes;

    // Field visibility, as the chosen category's variations set it.
    product::VariationFlags m_shown;
    // An empty list is (re)filled from the next loaded list.
    QStringList m_brandChoices;
    QStringList m_categoryChoices;
    QStringList m_storedUnitNames;
    std::optional<QString> m_chosenBrand;
    QString m_chosenCategory = QStringLiteral("General");
    QString m_warrantyUnitChoice = QStringLiteral("Mois");
    QString m_chosenUnit = QStringLiteral("Pièces (PC)");
    QString m_kind = kProduct;
    std::optional<QString> m_createAt;
    // Chosen at the first press and kept: a press after one that ended unclear
    // (time-out) finds that product stored instead of storing a second one.
    QString m_productKey;
    // Set after a save whose outcome was unclear: from then on every product
    // list read replaces the names and codes the checks refuse.
    bool m_reloadTaken = false;
    std::shared_ptr<product::PopUpInputs> m_popUpInputs;
    bool m_generalAsked = false;
    bool m_generalDone = false;

    QList<CategoryModel> m_loadedCategories;
    QList<BrandsModel> m_loadedBrands;
    bool m_productsLoaded = false;
    bool m_categoriesLoaded = false;
    QList<ProductModel> m_loadedProducts;

    product::ProductPageFrame* m_frame = nullptr;
    product::ProductFields m_fields;
    shell::ChoiceField* m_category = nullptr;
    shell::ChoiceField* m_brand = nullptr;
    shell::ChoiceField* m_unit = nullptr;
    shell::TextField* m_date = nullptr;
    product::PicturePanel* m_picture = nullptr;
    QToolButton* m_scan = nullptr;
    QToolButton* m_addCategory = nullptr;
    QToolButton* m_addBrand = nullptr;
    QToolButton* m_addUnit = nullptr;
    QPushButton* m_productTab = nullptr;
    QPushButton* m_menuTab = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_categories = nullptr;
    QWidget* m_categoriesLoader = nullptr;
};

} // namespace tindrel
