#pragma once

// The pop-ups of the product add form that grow the shop's lists without
// leaving the form: add a unit, add a brand, add a category with its
// variations, and the category list (rename a category and re-label its
// products, or delete it).
//
// Each show* function opens its dialog over `context` and completes when the
// dialog closes. The form keeps the pop-ups' inputs in a PopUpInputs it hands
// to every opening, so a reopened pop-up shows what was left in it. After a
// successful write the pop-up calls the form back and invalidates the matching
// providers (unitProvider, brandProvider, categoryProvider, productProvider);
// the callback is where the form sets its chosen value and empties its choice
// list, so the next loaded list fills it again. A write refused by the field check,
// offline, or failed (no answer, or a status outside 2xx) calls nothing back
// and leaves the pop-up open with its input.
//
// A name is taken when product::containsName finds it among the taken names
// (both blank-stripped, lower case); the form passes them already in that form.
//
// Tests find an open pop-up's content with PopUpContent::top(window) and
// qobject_cast; each content class exposes its controls.

#include "model/product_models.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace tindrel::product {

// The six variations a category switches on in the product form.
struct VariationFlags {
    bool size = false;
    bool color = false;
    bool weight = false;
    bool capacity = false;
    bool type = false;
    bool warranty = false;

    bool operator==(const VariationFlags&) const = default;

    static VariationFlags from(const CategoryModel& category);
    void applyTo(CategoryModel& category) const;
};

// What the form keeps for its pop-ups so a reopened pop-up shows what was left
// in it. The add-category pop-up and the category list share categoryName.
struct PopUpInputs {
    QString unitName;
    QString brandName;
    QString categoryName;
    VariationFlags variations;
    QString selectedCategoryName;               // category list: the selected category's current name
    std::optional<QString> selectedCategoryKey; // its database key; none while nothing is selected
};

// Add-unit pop-up: "Ajouter une unité", closed by a tap beside it too.
QCoro::Task<> showUnitPopUp(QWidget* context, QStringList takenUnitNames, std::shared_ptr<PopUpInputs> inputs,
                            std::function<void(const QString& unitName)> onAdded);

// Add-brand pop-up: "Ajouter la marque".
QCoro::Task<> showBrandPopUp(QWidget* context, QStringList takenBrandNames, std::shared_ptr<PopUpInputs> inputs,
                             std::function<void(const QString& brandName)> onAdded);

// Add-category pop-up: "Ajouter la catégorie des articles" with six variation
// boxes. onAdded gets the new name and the variations ticked, which the form
// copies into the visibility of its size, colour, weight, capacity, type and
// warranty fields.
QCoro::Task<> addCategoryShowPopUp(QWidget* context, QStringList takenCategoryNames,
                                   std::shared_ptr<PopUpInputs> inputs,
                                   std::function<void(const QString& name, const VariationFlags& flags)> onAdded);

// Category list: rename the selected category (its products are re-labelled
// one after the other) or delete one with a double tap. onRenamed: the form
// empties its category choices (its chosen category stays).
// onDeleted: the same, and the chosen category goes back to "General".
QCoro::Task<> listCategoryPopUp(QWidget* context, QList<CategoryModel> categories, QList<ProductModel> products,
                                std::shared_ptr<PopUpInputs> inputs, std::function<void()> onRenamed,
                                std::function<void()> onDeleted);

// ---- Dialog contents (for tests and for the form's look-up) ----
//
// Each pop-up is a shell::AppDialog whose content is one of the classes below;
// the content owns the input, its message and the buttons "Annuler" and
// "Soumettre" (the dialog's actions). Object names: "popUpInput",
// "popUpError", "popUpCancel", "popUpSubmit".

class PopUpContent : public QWidget {
    Q_OBJECT
public:
    QLineEdit* input() const { return m_input; }
    QLabel* errorLabel() const { return m_error; }
    QString errorText() const;
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* submitButton() const { return m_submit; }

    // The field's check; shows the message under the field and answers false when refused.
    virtual bool validate() = 0;
    // What "Soumettre" (and Enter in the input) runs; does nothing while a write
    // of this pop-up runs.
    virtual QCoro::Task<> submit() = 0;

    // The content of the top pop-up open on `window` (the active window when null), or null.
    static PopUpContent* top(QWidget* window = nullptr);

protected:
    // `leadingText`: the text before the input ("Marque", "Description"), empty for none.
    PopUpContent(const QString& inputLabel, const QString& hint, const QString& leadingText, QWidget* parent);

    // Shows the kept text and keeps every change of the input in `inputs`.
    void bindInput(std::shared_ptr<PopUpInputs> inputs, QString PopUpInputs::*field);
    // Where the subclass adds what stands under the input row.
    QVBoxLayout* column() const { return m_column; }
    void setError(const QString& text);
    // The name check of the add pop-ups: required, then not among `taken`.
    bool checkName(const QStringList& taken, const QString& requiredText, const QString& takenText);

    // The one path of every write of a pop-up: "Soumettre" is disabled at once
    // (one press, one write); the connectivity test and the field check run in
    // the given order (offline: info notice; refused: the field's message);
    // then `write` runs under `busyText` with the input's text. A failed write
    // shows "Erreur" and the pop-up stays as it was. Answers the text written
    // once the write succeeded ("Soumettre" then stays disabled until finish()),
    // else none. The pop-up may be gone when it answers.
    enum class Checks { InternetThenField, FieldThenInternet, InternetOnly };
    using Write = std::function<QCoro::Task<bool>(QString text)>;
    QCoro::Task<std::optional<QString>> runWrite(Checks checks, QString busyText, Write write);
    // After a successful write: empties the input, shows the success notice and closes.
    void finish(const QString& successText);
    // Closes the dialog holding this content, if still open.
    void closeDialog();
    // The key of the entry this pop-up adds, chosen at the first press and kept,
    // so a press after one that got no answer cannot add the entry twice.
    QString createKey();

private:
    QString m_createKey;
    QLineEdit* m_input = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_submit = nullptr;
    QVBoxLayout* m_column = nullptr;
};

// What the unit and brand pop-ups share: one name, checked against the taken
// ones, posted, and handed back to the form.
class NamePopUp : public PopUpContent {
    Q_OBJECT
protected:
    struct Texts {
        QString inputLabel;
        QString hint;
        QString leadingText;
    };
    NamePopUp(const Texts& texts, QStringList taken, std::shared_ptr<PopUpInputs> inputs, QString PopUpInputs::*field,
              std::function<void(const QString&)> onAdded, QWidget* parent);

    QStringList m_taken;
    std::function<void(const QString&)> m_onAdded;
};

class UnitPopUp : public NamePopUp {
    Q_OBJECT
public:
    UnitPopUp(QStringList taken, std::shared_ptr<PopUpInputs> inputs, std::function<void(const QString&)> onAdded,
              QWidget* parent = nullptr);

    bool validate() override;
    QCoro::Task<> submit() override;
};

class BrandPopUp : public NamePopUp {
    Q_OBJECT
public:
    BrandPopUp(QStringList taken, std::shared_ptr<PopUpInputs> inputs, std::function<void(const QString&)> onAdded,
               QWidget* parent = nullptr);

    bool validate() override;
    QCoro::Task<> submit() override;
};

class CategoryAddPopUp : public PopUpContent {
    Q_OBJECT
public:
    CategoryAddPopUp(QStringList taken, std::shared_ptr<PopUpInputs> inputs,
                     std::function<void(const QString&, const VariationFlags&)> onAdded, QWidget* parent = nullptr);

    bool validate() override;
    // "Taille", "Couleur", "Poids", "Capacité", "Type", "Garantie".
    QCheckBox* sizeBox() const { return m_size; }
    QCheckBox* colorBox() const { return m_color; }
    QCheckBox* weightBox() const { return m_weight; }
    QCheckBox* capacityBox() const { return m_capacity; }
    QCheckBox* typeBox() const { return m_type; }
    QCheckBox* warrantyBox() const { return m_warranty; }

    QCoro::Task<> submit() override;

private:
    void resetInputs();

    QStringList m_taken;
    std::shared_ptr<PopUpInputs> m_inputs;
    std::function<void(const QString&, const VariationFlags&)> m_onAdded;
    QCheckBox* m_size = nullptr;
    QCheckBox* m_color = nullptr;
    QCheckBox* m_weight = nullptr;
    QCheckBox* m_capacity = nullptr;
    QCheckBox* m_type = nullptr;
    QCheckBox* m_warranty = nullptr;
};

// One row of the category list: delete icon, name, edit icon.
class CategoryRow : public QWidget {
    Q_OBJECT
public:
    CategoryRow(const CategoryModel& category, QWidget* parent = nullptr);

    const CategoryModel& category() const { return m_category; }
    QLabel* nameLabel() const { return m_name; }
    QToolButton* deleteButton() const { return m_delete; }
    QToolButton* editButton() const { return m_edit; }

signals:
    void selectRequested();
    void deleteTapped();       // single tap on the delete icon
    void deleteDoubleTapped(); // double tap: delete

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CategoryModel m_category;
    QLabel* m_name = nullptr;
    QToolButton* m_delete = nullptr;
    QToolButton* m_edit = nullptr;
};

class CategoryListPopUp : public PopUpContent {
    Q_OBJECT
public:
    CategoryListPopUp(QList<CategoryModel> categories, QList<ProductModel> products,
                      std::shared_ptr<PopUpInputs> inputs, std::function<void()> onRenamed,
                      std::function<void()> onDeleted, QWidget* parent = nullptr);

    bool validate() override;
    QList<CategoryRow*> rows() const { return m_rows; }
    // The close icon inside the field: empties the input and forgets the selection.
    QAction* clearAction() const { return m_clear; }
    // "Catégorie des articles " followed by the selected category's current name.
    QString titleText() const;

    void select(const CategoryModel& category);
    // What a double tap on a row's delete icon runs.
    QCoro::Task<> deleteCategory(CategoryModel category);

    QCoro::Task<> submit() override;

private:
    void forgetSelection();
    void refreshTitle();

    QList<CategoryModel> m_categories;
    QList<ProductModel> m_products;
    std::shared_ptr<PopUpInputs> m_inputs;
    std::function<void()> m_onRenamed;
    std::function<void()> m_onDeleted;
    QList<CategoryRow*> m_rows;
    QAction* m_clear = nullptr;
};

} // namespace tindrel::product
