#pragma once

#include "model/product_models.h"
#include "provider/async_value.h"
#include "screens/product/product_form_kit.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace tindrel {

// The page on which the shop changes one stored product. The save writes only
// the fields changed on the page (with a fresh "time"), so a stock moved by a
// sale meanwhile is kept unless the quantity was edited. A new picture reaches
// the record only with the save.
//
// The edit-article form (screens/article/article_forms.h) is this page for
// an article: category, code, quantity and unit read-only, no identifier,
// amounts stored as typed; serial numbers added or removed are applied to the
// list stored at the moment of the save, so numbers a purchase added meanwhile
// stay; a saved edit opens the article list anew.
class EditProduct : public QWidget {
    Q_OBJECT
public:
    // `product`: the stored product with its keyId. `takenNames`, `takenCodes`:
    // every stored product's name and code in product::takenKey form (this one's included).
    EditProduct(ProductModel product, QStringList takenNames, QStringList takenCodes, int sidebarPosition,
                QWidget* parent = nullptr);
    ~EditProduct() override;

    product::ItemKind itemKind() const { return m_itemKind; }

    // ---- Fields and buttons (tests drive the form through them) ----
    // Name, attributes, warranty, code, quantity, prices, manufacturer,
    // identifier and serial numbers.
    const product::ProductFields& fields() const { return m_fields; }
    shell::TextField* categoryField() const { return m_category; }
    QToolButton* categoryMenuButton() const { return m_categoryMenu; }
    QWidget* categoryLoader() const { return m_categoryLoader; }
    shell::TextField* brandField() const { return m_brand; }
    shell::TextField* unitField() const { return m_unit; }
    product::PicturePanel* picturePanel() const { return m_picture; }
    QPushButton* cancelButton() const;
    QPushButton* saveButton() const;

    // ---- State ----
    const ProductModel& storedProduct() const { return m_stored; }
    QString productKey() const { return m_stored.keyId.value_or(QString()); }
    QString pictureUrl() const { return m_picture->shownUrl(); }
    QString chosenWarrantyUnit() const { return m_warrantyUnitChoice; }
    std::optional<QString> pickedCategory() const { return m_pickedCategory; }
    QStringList categoryMenuEntries() const { return m_categoryEntries; }

    // ---- Actions ----
    void pickCategory(const QString& name);
    void chooseWarrantyUnit(const QString& unit);
    // Checks every shown field; each failing one shows its message.
    bool categoryValidateAndSave();
    // The keys the save writes, in record order: the changed fields and "time".
    Json changedFields() const;
    // "Mettre à jour".
    QCoro::Task<> save();
    // The upload icon.
    QCoro::Task<> uploadFile();

protected:
    EditProduct(product::ItemKind kind, ProductModel product, QStringList takenNames, QStringList takenCodes,
                int sidebarPosition, QWidget* parent);

private:
    void buildFields();
    QCoro::Task<> saveArticle();
    void onCategories(const AsyncValue<QList<CategoryModel>>& value);
    void showCategoryPart(QWidget* part);

    product::ItemKind m_itemKind = product::ItemKind::Product;
    ProductModel m_stored;
    // Chosen at the first press of a save that changes serial numbers, kept until it is written.
    QString m_serialChangeId;
    // The stored warranty as the inputs were opened with, to tell whether it changed.
    const product::WarrantyParts m_initialWarranty;
    QStringList m_takenNames;
    QStringList m_takenCodes; // without this product's own code
    QString m_warrantyUnitChoice;
    std::optional<QString> m_pickedCategory;
    QStringList m_categoryEntries;

    product::ProductPageFrame* m_frame = nullptr;
    product::ProductFields m_fields;
    shell::TextField* m_category = nullptr;
    QWidget* m_categoryBox = nullptr;
    QToolButton* m_categoryMenu = nullptr;
    QWidget* m_categoryLoader = nullptr;
    QWidget* m_categoryFailure = nullptr;
    shell::TextField* m_brand = nullptr;
    shell::TextField* m_unit = nullptr;
    product::PicturePanel* m_picture = nullptr;
};

} // namespace tindrel
