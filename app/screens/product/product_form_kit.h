#pragma once

// The pieces the product add and edit forms share: field texts and checks
// (the fields themselves are the kit's), the serial-number section, the
// picture panel with its upload, the page frame and the product save run.

#include "core/http/cloud_request.h"
#include "core/util/field_check.h"
#include "core/write_result.h"
#include "screens/product/product_rules.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tindrel {

namespace shell {
class ButtonGlobalWithoutIcon;
class ChoiceField;
class TextField;
} // namespace shell

namespace product {

// ---- Texts and checks ----

// The 20 units every shop has, in the order the unit choice lists them (the
// article form names the millilitre as it always has: "Militre (MR)").
const QStringList& builtInUnits(ItemKind kind = ItemKind::Product);
// "Jour", "Mois", "Année".
const QStringList& warrantyUnits();

// The stored warranty: empty when the number is, else "<number> <unit>" ("2 Mois").
QString composeWarranty(const QString& number, const QString& unit);

struct WarrantyParts {
    QString number;
    QString unit;
};
// A stored warranty taken apart for the edit form. "12 Mois" gives 12 and
// "Mois"; a number with a point ("1.5 Mois") is kept as stored, so an
// unchanged save writes it back the same; any other text keeps its digits.
// The unit is "Année" for an empty warranty, else the first of "Mois",
// "Année" found in it, else "Jour".
WarrantyParts splitWarranty(const QString& stored);

// The checks of the fields: each gives the message to show, or none.
ValidationResult checkRequiredName(const QString& text, const QString& missing);
// A name (or code) already used: its white-space-free lower-case form is among `taken`.
bool isTaken(const QString& text, const QStringList& taken);
// Required, then a number.
ValidationResult checkRequiredNumber(const QString& text, const QString& missing, const QString& notNumber,
                                     ItemKind kind = ItemKind::Product);
// Optional, but a number when given.
ValidationResult checkOptionalNumber(const QString& text, const QString& notNumber, ItemKind kind = ItemKind::Product);

// ---- Widgets ----

// A text field of the forms: its label, hint and check; `suffix` (an icon
// button) stands at its end.
shell::TextField* makeFormField(const QString& label, const QString& hint,
                                std::function<ValidationResult(const QString&)> check, QWidget* suffix = nullptr,
                                QWidget* parent = nullptr);
// A small icon button for the end of a field or a choice.
QToolButton* makeFieldButton(const QString& glyph, const QString& toolTip, QWidget* parent = nullptr);

// The serial numbers: a switch that shows or hides the section, the input with
// "Ajouter" (Enter adds too), and the numbers in two columns, each with a red
// cross that removes it. Hiding the section keeps the numbers. The switch is
// not laid out here: the form places it in its grid.
class SerialSection : public QWidget {
    Q_OBJECT
public:
    SerialSection(const QString& switchLabel, const QStringList& serials, QWidget* parent = nullptr);

    QCheckBox* switchBox() const { return m_switch; }
    QLineEdit* input() const { return m_input; }
    QPushButton* addButton() const { return m_add; }
    QWidget* body() const { return m_body; }
    QStringList serials() const { return m_serials; }
    QList<QToolButton*> removeButtons() const { return m_removeButtons; }

    // Adds the typed number when no entry equals it as a name; the input is then
    // emptied. Otherwise "Numéro de série déjà ajouté!" and nothing changes.
    bool addTyped();
    void removeAt(int index);

private:
    void rebuildList();

    QStringList m_serials;
    QCheckBox* m_switch;
    QWidget* m_body;
    QLineEdit* m_input;
    QPushButton* m_add;
    QWidget* m_list;
    QGridLayout* m_listGrid;
    QList<QToolButton*> m_removeButtons;
};

// The picture beside the form: the upload icon and caption in a dotted frame,
// and under it the picked file once uploaded, else the picture at the address.
class PicturePanel : public QWidget {
    Q_OBJECT
public:
    PicturePanel(const QString& caption, const QString& pictureUrl, QWidget* parent = nullptr);

    QToolButton* uploadButton() const { return m_upload; }
    bool showsPickedFile() const { return !m_pickedBytes.isEmpty(); }
    QString shownUrl() const { return m_url; }
    void showPicture(const QString& url, const QByteArray& pickedBytes = {});
    // The upload icon's run (see uploadProductPicture); an uploaded picture is then shown.
    QCoro::Task<> upload(QString namePrefix, bool announce);

private:
    QToolButton* m_upload;
    QVBoxLayout* m_previewSlot;
    QWidget* m_preview = nullptr;
    QString m_url;
    QByteArray m_pickedBytes;
};

// ---- The fields both forms hold ----

struct FieldText {
    QString label;
    QString hint;
};

// What differs between the add and the edit form in the shared fields: their
// labels, hints and messages.
struct ProductFormTexts {
    FieldText name, size, color, weight, capacity, type, warranty, warrantyUnit, code, quantity, salePrice,
        purchasePrice, dealerPrice, wholesalePrice, manufacturer, identifier;
    QString serialSwitch;
    QString nameTaken;
    QString codeTaken;
    QString warrantyNotNumber;
    bool salePriceChecked = true; // the add-article form leaves the sale price unchecked
    QString salePriceMissing, salePriceNotNumber;
    QString purchasePriceMissing, purchasePriceNotNumber;
    QString dealerPriceNotNumber, wholesalePriceNotNumber;
};
const ProductFormTexts& addFormTexts();
const ProductFormTexts& editFormTexts();
// The add-article form: the add form's texts but for its own messages.
const ProductFormTexts& addArticleFormTexts();

// How a form judges names and codes, and whether the purchase price is
// required; `kind` chooses the number reading (isNumberText) and whether a
// negative price is refused (products only).
struct ProductFieldRules {
    ItemKind kind = ItemKind::Product;
    std::function<bool(const QString& name)> nameTaken;
    std::function<bool(const QString& code)> codeTaken;
    std::function<bool()> purchaseRequired;
};

// The fields of both forms, each with its check; the code field carries
// `codeSuffix` (the scanner icon) at its end.
struct ProductFields {
    shell::TextField* name = nullptr;
    shell::TextField* size = nullptr;
    shell::TextField* color = nullptr;
    shell::TextField* weight = nullptr;
    shell::TextField* capacity = nullptr;
    shell::TextField* type = nullptr;
    shell::TextField* warranty = nullptr;
    shell::ChoiceField* warrantyUnit = nullptr;
    QWidget* warrantyPair = nullptr; // the warranty number and its unit, shown or hidden together
    shell::TextField* code = nullptr;
    shell::TextField* quantity = nullptr;
    shell::TextField* salePrice = nullptr;
    shell::TextField* purchasePrice = nullptr;
    shell::TextField* dealerPrice = nullptr;
    shell::TextField* wholesalePrice = nullptr;
    shell::TextField* manufacturer = nullptr;
    shell::TextField* identifier = nullptr;
    SerialSection* serials = nullptr;

    static ProductFields build(const ProductFormTexts& texts, const ProductFieldRules& rules, QWidget* codeSuffix,
                               const QStringList& serialNumbers);
    // Checks name, code, quantity and prices, and the warranty while it is
    // shown (a hidden field is saved as it stands); a read-only field holds
    // the stored value and is not checked. Each failing field shows its
    // message. True when all pass.
    bool validate() const;
    // Shows the six optional attributes as given.
    void showAttributes(bool size, bool color, bool weight, bool capacity, bool type, bool warranty) const;
};

struct UploadedPicture {
    QString url;
    QByteArray bytes;
};
// The upload icon: offline check, the picker (jpg, png, jpeg), "Téléchargement... "
// while the upload and its check run, then "Téléchargement réussi!" or
// "Erreur de téléchargement.". The object is named `namePrefix` + "_" + the
// time in milliseconds, or the time alone for an empty prefix. `announce`
// shows "Un instant..." for a second before the picker.
QCoro::Task<std::optional<UploadedPicture>> uploadProductPicture(QString namePrefix, bool announce);

// The product date picker (a calendar dialog); tests replace it.
using DatePicker =
    std::function<QCoro::Task<std::optional<QDate>>(QWidget* context, QDate initial, QDate first, QDate last)>;
void setDatePicker(DatePicker picker);
QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, QDate initial, QDate first, QDate last);

// A page of the product forms: the sidebar with its entry shown as active, the
// top bar, then in a horizontally scrolling column the title, an optional row
// under it, the form card (four sixths) beside the picture panel (two sixths).
// "Annuler" and the save button stand under the fields; their widths follow
// the window (fractions of it from 1080 wide, fixed widths below).
class ProductPageFrame : public QWidget {
    Q_OBJECT
public:
    struct Options {
        int sidebarPosition = 3;
        QString title;
        QWidget* headerRow = nullptr;
        QWidget* fields = nullptr;
        PicturePanel* picture = nullptr;
        QString saveLabel;
        double cancelFraction = 0.1;
        double saveFraction = 0.15;
        int cancelNarrowWidth = 108;
        int saveNarrowWidth = 162;
    };
    ProductPageFrame(const Options& options, std::function<void()> onCancel, std::function<void()> onSave,
                     QWidget* parent = nullptr);

    QPushButton* cancelButton() const;
    QPushButton* saveButton() const;

    static constexpr int kWideFrom = 1080;
    static constexpr int kNarrowContentWidth = 840;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Options m_options;
    shell::ButtonGlobalWithoutIcon* m_cancel;
    shell::ButtonGlobalWithoutIcon* m_save;
};

// The save of both forms, one press one write: the button stays disabled while
// it runs; offline stops with the connection notice; `validate` false stops
// (the fields show their messages); then "Chargement..." while `write` runs. A
// write answered with anything but 2xx, or not answered, shows a fixed notice
// in a snack bar and leaves the page as it was. On success: "Ajouté avec
// succès", the list of `kind` reloads, `afterSaved` runs and the page closes
// 100 ms later. True when saved.
QCoro::Task<bool> runProductSave(QWidget* page, QPushButton* button, std::function<bool()> validate,
                                 std::function<QCoro::Task<WriteResult>()> write, std::function<void()> afterSaved = {},
                                 ItemKind kind = ItemKind::Product);

inline const QString kSaveFailedText = QStringLiteral("Échec de l'enregistrement du produit.");
inline const QString kArticleSaveFailedText = QStringLiteral("Échec de l'enregistrement de l'article.");
// The navigation entry whose permission the article screens and their actions need.
inline const QString kArticlesPermission = QStringLiteral("Articles");
inline const QString kNoPermissionText = QStringLiteral("Vous n'avez pas cette permission.");

// Closes the page when it is the top page of its navigator.
void closeProductPage(QWidget* page);

// The blue tab of the current kind, the white one of the other.
void styleKindTab(QPushButton* tab, bool current);

// Runs `action` when `widget` is pressed with the left button (a read-only field that opens a picker).
void callOnPress(QWidget* widget, std::function<void()> action);

} // namespace product
} // namespace tindrel
