/*
 * Builds the parts shared by the product and article forms: validated text fields, the serial
 * number list, the picture panel with its upload, the date picker, the page frame and the save
 * sequence. ProductFields::build combines a set of texts with a set of rules, and each validator
 * returns either the message to show or nullopt for an accepted value. ItemKind decides the unit
 * list, some price checks and which provider is refreshed. runProductSave hands validation,
 * writing, refreshing and closing to the common save run. Code that resumes after an await or a
 * timer checks a QPointer before touching the page or panel.
 */
#include "product_form_kit.h"

#include "core/connectivity.h"
#include "core/platform/file_picker.h"
#include "core/storage_upload.h"
#include "core/util/clock.h"
#include "provider/providers.h"
#include "screens/common/picture_upload.h"
#include "screens/product/product_rules.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/navigator.h"
#include "shell/kit/buttons.h"
#include "shell/kit/form_fields.h"
#include "shell/kit/icons.h"
#include "shell/kit/kit_font.h"
#include "shell/kit/placeholders.h"
#include "shell/kit/save_run.h"
#include "shell/overlay/app_overlay.h"
#include "shell/theme/colors.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tindrel::product {

using shell::AppOverlay;
using namespace shell::colors;

// ---------------------------------------------------------------- texts and checks

const QStringList& builtInUnits(ItemKind kind) {
    // The order matters beyond display: the article list below replaces an entry by its position.
    static const QStringList units{
        QStringLiteral("Pièces (PC)"),        QStringLiteral("Sacs (Sac)"),          QStringLiteral("Boîte (Box)"),
        QStringLiteral("Packs (Pac)"),        QStringLiteral("Paires (PRS)"),        QStringLiteral("Litre (Ltr)"),
        QStringLiteral("Canettes (Can)"),     QStringLiteral("Rouleaux (Rol)"),      QStringLiteral("Quintal (Qtl)"),
        QStringLiteral("Cartons (CTN)"),      QStringLiteral("Douzaines (Dzn)"),     QStringLiteral("Millilitre (ML)"),
        QStringLiteral("Bouteilles (BLT)"),   QStringLiteral("Paquets (BDL)"),       QStringLiteral("Grammes (GM)"),
        QStringLiteral("Kilogrammes (Kg)"),   QStringLiteral("Nombres (Nos)"),       QStringLiteral("Comprimés (TBS)"),
        QStringLiteral("Pieds carrés (SQF)"), QStringLiteral("Mètres carrés (m m)"),
    };
    // Articles use the same list except for index 11, counted from zero, which is "Millilitre
    // (ML)" above. Inserting or removing a unit before that position would make the replacement
    // hit a different entry.
    static const QStringList articleUnits = [] {
        QStringList list = units;
        list[11] = QStringLiteral("Militre (MR)");
        return list;
    }();
    // Both lists are function statics, so the returned reference stays valid after the call and
    // the lists are built once.
    return kind == ItemKind::Article ? articleUnits : units;
}

const QStringList& warrantyUnits() {
    static const QStringList units{QStringLiteral("Jour"), QStringLiteral("Mois"), QStringLiteral("Année")};
    return units;
}

// Joins the two form inputs into one stored text, "2" and "Mois" giving "2 Mois". Without a number
// the result is empty whatever the unit, so a unit alone is not stored as a warranty.
// splitWarranty does the reverse.
QString composeWarranty(const QString& number, const QString& unit) {
    if (number.isEmpty())
        return QString();
    return number + QLatin1Char(' ') + unit;
}

// Turns the stored text back into a number and a unit for the form. "12 Mois" gives "12" and
// "Mois"; an empty text gives no number and preselects "Année".
WarrantyParts splitWarranty(const QString& stored) {
    if (isEmptyText(stored))
        return {QString(), QStringLiteral("Année")};
    WarrantyParts parts;
    // The number must be followed by a space or the end of the text, and may have a decimal part:
    // "1.5 Année" captures "1.5". "12Mois" does not match and goes to the digit scan below.
    static const QRegularExpression leadingNumber(QStringLiteral("^\\s*([0-9]+(?:\\.[0-9]+)?)(?:\\s|$)"));
    const QRegularExpressionMatch m = leadingNumber.match(stored);
    if (m.hasMatch()) {
        parts.number = m.captured(1);
    } else {
        // Fallback for texts without a separate leading number: the ASCII digits are collected in
        // order, so "12Mois" still yields "12". A text without digits leaves the number empty.
        for (const QChar c : stored) {
            if (c >= u'0' && c <= u'9')
                parts.number += c;
        }
    }
    // The unit is found by a case-sensitive search anywhere in the text. Whatever contains neither
    // "Mois" nor "Année" becomes "Jour", which differs from the "Année" used for an empty text.
    if (stored.contains(QStringLiteral("Mois")))
        parts.unit = QStringLiteral("Mois");
    else if (stored.contains(QStringLiteral("Année")))
        parts.unit = QStringLiteral("Année");
    else
        parts.unit = QStringLiteral("Jour");
    return parts;
}

// Tests for a missing value before testing the format, so an empty field gets the "required"
// message and not the "must be a number" one. What counts as a number depends on the item kind.
ValidationResult checkRequiredNumber(const QString& text, const QString& missing, const QString& notNumber,
                                     ItemKind kind) {
    if (isMissingValue(text))
        return missing;
    if (!isNumberText(text, kind))
        return notNumber;
    return std::nullopt;
}

// An empty text is accepted here; the number test applies once something has been entered.
ValidationResult checkOptionalNumber(const QString& text, const QString& notNumber, ItemKind kind) {
    if (!isEmptyText(text) && !isNumberText(text, kind))
        return notNumber;
    return std::nullopt;
}

ValidationResult checkRequiredName(const QString& text, const QString& missing) {
    if (isMissingName(text))
        return missing;
    return std::nullopt;
}

// Only the typed text is converted with takenKey, so the entries of the list must already be in
// that key form or they will not match.
bool isTaken(const QString& text, const QStringList& taken) {
    return taken.contains(takenKey(text));
}

QString negativePriceText() {
    return QStringLiteral("Le prix ne peut pas être négatif.");
}

// Adds the sign rule to the required-number check. The number check runs first, so the
// negative-price message appears only for text that already passed as a number, and the sign is
// tested for products but not for articles.
ValidationResult checkRequiredPrice(const QString& text, const QString& missing, const QString& notNumber,
                                    ItemKind kind) {
    if (const ValidationResult failed = checkRequiredNumber(text, missing, notNumber, kind))
        return failed;
    if (kind == ItemKind::Product && isNegativeNumberText(text))
        return negativePriceText();
    return std::nullopt;
}

// Same order as the required price check, but an empty price passes the number check.
ValidationResult checkOptionalPrice(const QString& text, const QString& notNumber, ItemKind kind) {
    if (const ValidationResult failed = checkOptionalNumber(text, notNumber, kind))
        return failed;
    if (kind == ItemKind::Product && isNegativeNumberText(text))
        return negativePriceText();
    return std::nullopt;
}

// ---------------------------------------------------------------- widgets

shell::TextField* makeFormField(const QString& label, const QString& hint,
                                std::function<ValidationResult(const QString&)> check, QWidget* suffix,
                                QWidget* parent) {
    // The check is moved into the options and belongs to the field from then on. Fields without a
    // rule are made by passing an empty function.
    shell::TextField::Options o;
    o.label = label;
    o.hint = hint;
    o.validator = std::move(check);
    o.suffix = suffix;
    auto* field = new shell::TextField(o, parent);
    field->setMinimumWidth(160);
    return field;
}

// The glyph is ordinary text and not an icon, so the style sheet's color property can tint it:
// muted at rest, primary while hovered.
QToolButton* makeFieldButton(const QString& glyph, const QString& toolTip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(glyph);
    button->setToolTip(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QToolButton { border: none; color: %1; font-size: 18px; font-weight: 700; padding: 2px 6px; }"
                       "QToolButton:hover { color: %2; }")
            .arg(css(kMutedText), css(kPrimary)));
    return button;
}

// Lets the user keep a list of serial numbers. m_serials is the data, and the grid of cells is
// rebuilt from it after each change, so the two must be changed together through addTyped and
// removeAt.
SerialSection::SerialSection(const QString& switchLabel, const QStringList& serials, QWidget* parent)
    : QWidget(parent)
    , m_serials(serials) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_switch = new QCheckBox(switchLabel, this);
    m_switch->setFont(shell::kitFont(13, 600));
    m_switch->setMinimumHeight(40);

    m_body = new QWidget(this);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("Numéro de série"), m_body);
    label->setFont(shell::kitFont(12, 600));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(css(kMutedText)));
    body->addWidget(label);
    auto* inputRow = new QHBoxLayout;
    m_input = new QLineEdit(m_body);
    m_input->setPlaceholderText(QStringLiteral("Entrer le numéro de série"));
    m_input->setMinimumHeight(44);
    m_input->setMaximumWidth(400);
    m_add = new QPushButton(QStringLiteral("Ajouter"), m_body);
    m_add->setFixedSize(70, 53);
    m_add->setCursor(Qt::PointingHandCursor);
    shell::styleFilledButton(m_add, kPrimary);
    // Extends the sheet the button has at this point, so this must stay after the styling call.
    // Between equal selectors the later rule wins, which lets this padding override an earlier
    // one.
    m_add->setStyleSheet(m_add->styleSheet() +
                         QStringLiteral("QPushButton { padding: 0px; }")); // the label fits the 70 px box
    inputRow->addWidget(m_input, 1);
    inputRow->addWidget(m_add);
    inputRow->addStretch(1);
    body->addLayout(inputRow);

    auto* scroll = new QScrollArea(m_body);
    scroll->setFixedSize(400, 150);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { border: 1px solid %1; border-radius: 6px; background: white; }")
                              .arg(css(kBorder)));
    // Created without a parent because the scroll area takes ownership in setWidget below.
    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("serialList"));
    m_list->setStyleSheet(QStringLiteral("#serialList { background: white; }"));
    m_listGrid = new QGridLayout(m_list);
    m_listGrid->setContentsMargins(6, 6, 6, 6);
    // Keeps a few cells packed in the top left corner instead of spread over the whole scroll
    // area.
    m_listGrid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    scroll->setWidget(m_list);
    body->addWidget(scroll);
    column->addWidget(m_body);

    // The state is set before the toggled signal is connected, so the handler does not run for it.
    // That is why the two visibility calls follow here by hand.
    m_switch->setChecked(!serials.isEmpty());
    m_body->setVisible(m_switch->isChecked());
    setVisible(m_switch->isChecked());
    // Switching off hides the section but leaves m_serials as it is, so switching on again shows
    // the same numbers.
    connect(m_switch, &QCheckBox::toggled, this, [this](bool on) {
        m_body->setVisible(on);
        setVisible(on);
    });
    connect(m_add, &QPushButton::clicked, this, [this] { addTyped(); });
    connect(m_input, &QLineEdit::returnPressed, this, [this] { addTyped(); });
    rebuildList();
}

// Shared by the button and the Enter key. A duplicate is refused with a message and its text stays
// in the input for correction; an accepted number is stored as typed and the input is emptied. The
// result tells the caller whether the list grew.
bool SerialSection::addTyped() {
    const QString typed = m_input->text();
    if (!isSerialNumberUnique(m_serials, typed)) {
        AppOverlay::showError(QStringLiteral("Numéro de série déjà ajouté!"));
        return false;
    }
    m_serials.append(typed);
    m_input->clear();
    rebuildList();
    return true;
}

// An index outside the list is ignored, so a stale position cannot remove another entry or go past
// the end.
void SerialSection::removeAt(int index) {
    if (index < 0 || index >= m_serials.size())
        return;
    m_serials.removeAt(index);
    rebuildList();
}

// Empties the grid and creates one cell per serial number. Rebuilding everything also renews the
// index held by each remove button, which would be wrong for the entries after a removed one.
void SerialSection::rebuildList() {
    while (QLayoutItem* item = m_listGrid->takeAt(0)) {
        // A click on a remove button leads here while that button is still emitting its signal.
        // deleteLater postpones its destruction until control is back in the event loop; deleting
        // it at once would destroy the sender during its own call.
        if (QWidget* w = item->widget())
            w->deleteLater();
        // The layout item is separate from the widget it manages, and takeAt hands over its
        // ownership, so it has to be deleted here.
        delete item;
    }
    // These pointers refer to buttons that were just scheduled for deletion, so they are dropped
    // before the new ones are added.
    m_removeButtons.clear();
    for (int i = 0; i < m_serials.size(); ++i) {
        auto* cell = new QWidget(m_list);
        auto* row = new QHBoxLayout(cell);
        row->setContentsMargins(0, 0, 0, 0);
        auto* text = new QLabel(cell);
        text->setTextFormat(Qt::PlainText);
        text->setFixedWidth(170);
        // The text is shortened to the label's 170 pixels for display only; m_serials keeps the
        // full number.
        text->setText(text->fontMetrics().elidedText(m_serials.at(i), Qt::ElideRight, 170));
        auto* remove = new QToolButton(cell);
        remove->setText(QStringLiteral("✕"));
        remove->setToolTip(QStringLiteral("Supprimer"));
        remove->setStyleSheet(
            QStringLiteral("QToolButton { border: none; color: %1; font-weight: 700; }").arg(css(kDanger)));
        // The index is captured by value and holds until the next change, which replaces this
        // button through rebuildList.
        connect(remove, &QToolButton::clicked, this, [this, i] { removeAt(i); });
        row->addWidget(text);
        row->addWidget(remove);
        // Fills two columns row by row: index 3 goes to row 1, column 1.
        m_listGrid->addWidget(cell, i / 2, i % 2);
        m_removeButtons << remove;
    }
}

// Shows an upload button with a caption above a preview. The constructor finishes by calling
// showPicture, so a preview widget exists from the start, even when the address is empty.
PicturePanel::PicturePanel(const QString& caption, const QString& pictureUrl, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("pictureFrame"));
    // Makes Qt paint the background and border of this plain QWidget from the style sheet.
    frame->setAttribute(Qt::WA_StyledBackground, true);
    frame->setStyleSheet(
        QStringLiteral("#pictureFrame { background: white; border: 2px dotted #CBD5E1; border-radius: 12px; }"));
    auto* inside = new QVBoxLayout(frame);
    inside->setContentsMargins(16, 20, 16, 20);
    m_upload = new QToolButton(frame);
    m_upload->setIcon(shell::kitIcon(shell::KitIcon::UploadFile, QColor::fromRgba(kMutedText), 50));
    m_upload->setIconSize(QSize(50, 50));
    m_upload->setToolTip(caption);
    m_upload->setCursor(Qt::PointingHandCursor);
    m_upload->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
    auto* text = new QLabel(caption, frame);
    text->setFont(shell::kitFont(13, 700));
    text->setStyleSheet(QStringLiteral("color: #10B981;"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    inside->addWidget(m_upload, 0, Qt::AlignHCenter);
    inside->addWidget(text);
    column->addWidget(frame);
    // A layout of its own keeps the preview's place between the frame and the stretch each time
    // the preview widget is replaced.
    m_previewSlot = new QVBoxLayout;
    column->addLayout(m_previewSlot);
    column->addStretch(1);
    showPicture(pictureUrl);
}

// Replaces the preview and the stored address together. Freshly picked bytes are preferred, which
// shows the new picture without fetching it; otherwise the image is loaded from the address.
void PicturePanel::showPicture(const QString& url, const QByteArray& pickedBytes) {
    // Destroying the widget also takes it out of the layout. The pointer is cleared right after,
    // so it does not dangle while the replacement is being built.
    delete m_preview;
    m_preview = nullptr;
    m_url = url;
    m_pickedBytes = pickedBytes;
    QPixmap picked;
    // Bytes that cannot be decoded as an image make loadFromData return false and lead to the
    // address branch.
    if (!pickedBytes.isEmpty() && picked.loadFromData(pickedBytes)) {
        auto* label = new QLabel(this);
        // Fits the picture into a 150 by 150 box without distortion: 600 by 300 becomes 150 by 75.
        label->setPixmap(picked.scaled(150, 150, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        m_preview = label;
    } else {
        // Unusable bytes are dropped, so m_pickedBytes is non-empty only while the preview was
        // drawn from it.
        m_pickedBytes.clear();
        m_preview = new shell::CachedImageWidget(url, 150, 150.0, shell::ImageFit::Contain, 8, this);
    }
    m_previewSlot->addWidget(m_preview, 0, Qt::AlignHCenter);
}

// Runs the upload and shows its result. The prefix is taken by value, so the coroutine owns its
// copy across the await.
QCoro::Task<> PicturePanel::upload(QString namePrefix, bool announce) {
    QPointer<PicturePanel> self(this);
    // The user may leave the form while the upload runs, so the panel is checked before use.
    // Without a picture the current preview and address stay unchanged.
    const std::optional<UploadedPicture> picture = co_await uploadProductPicture(namePrefix, announce);
    if (!self || !picture)
        co_return;
    showPicture(picture->url, picture->bytes);
}

// ---------------------------------------------------------------- shared fields

const ProductFormTexts& addFormTexts() {
    // Built on the first call and kept. The article and edit variants start from a copy of this
    // set, so a text changed here also changes there unless the variant overrides it.
    static const ProductFormTexts t = [] {
        ProductFormTexts t;
        t.name = {QStringLiteral("Nom de produit*"), QStringLiteral("Entrez le nom du produit")};
        t.size = {QStringLiteral("Taille du produit"), QStringLiteral("Entrez la taille du produit")};
        t.color = {QStringLiteral("Couleur du produit"), QStringLiteral("Couleur du produit")};
        t.weight = {QStringLiteral("Poids du produit"), QStringLiteral("Entrez le poids du produit")};
        t.capacity = {QStringLiteral("Capacité du produit"), QStringLiteral("Capacité du produit")};
        t.type = {QStringLiteral("Type de produit"), QStringLiteral("Entrez le type de produit")};
        t.warranty = {QStringLiteral("Garantie du produit"), QStringLiteral("Entrer la garantie")};
        t.warrantyUnit = {QStringLiteral("Garantie"), QStringLiteral("Temps de la garantie")};
        t.code = {QStringLiteral("Code produit*"), QStringLiteral("Entrez le code produit")};
        t.quantity = {QStringLiteral("Quantité*"), QStringLiteral("Entrez la quantité de produit")};
        t.salePrice = {QStringLiteral("Prix de vente*"), QStringLiteral("Entrez le prix de vente")};
        t.purchasePrice = {QStringLiteral("Prix d'achat*"), QStringLiteral("Entrer le prix d'achat")};
        t.dealerPrice = {QStringLiteral("Prix du marchant"), QStringLiteral("Entrez le prix du marchant")};
        t.wholesalePrice = {QStringLiteral("Prix de gros"), QStringLiteral("Saisir le prix")};
        t.manufacturer = {QStringLiteral("Fabricant"), QStringLiteral("Entrez le nom du fabricant")};
        t.identifier = {QStringLiteral("Identifiant du produit"), QStringLiteral("Entrez l'dentifiant du produit")};
        t.serialSwitch = QStringLiteral("Entrez le numéro de série du produit:");
        t.nameTaken = QStringLiteral("Le nom du produit existe déjà.");
        t.codeTaken = QStringLiteral("Le code produit existe déjà.");
        t.warrantyNotNumber = QStringLiteral("Entrez la garantie");
        t.salePriceMissing = QStringLiteral("Le prix de vente du produit est requis.");
        t.salePriceNotNumber = QStringLiteral("Entrez le prix en nombre.");
        t.purchasePriceMissing = QStringLiteral("Le prix d'achat du produit est requis.");
        t.purchasePriceNotNumber = QStringLiteral("Entrez le prix en nombre.");
        t.dealerPriceNotNumber = QStringLiteral("Entrez le prix du marchant.");
        t.wholesalePriceNotNumber = QStringLiteral("Entrez le prix en nombre.");
        return t;
    }();
    return t;
}

const ProductFormTexts& addArticleFormTexts() {
    static const ProductFormTexts t = [] {
        // Takes the texts for adding products and replaces only what differs for articles.
        ProductFormTexts t = addFormTexts();
        t.codeTaken = QStringLiteral("Nom du produit already exist.");
        t.warrantyNotNumber = QStringLiteral("Entrez la quantité en nombre.");
        // Turns off the whole sale price check, not just the required part: the validator in
        // ProductFields::build accepts whatever is typed.
        t.salePriceChecked = false;
        return t;
    }();
    return t;
}

const ProductFormTexts& editFormTexts() {
    static const ProductFormTexts t = [] {
        // Fields not assigned below keep the wording of the add form. Assigning just a label or
        // hint leaves the other half of the pair inherited.
        ProductFormTexts t = addFormTexts();
        t.name.label = QStringLiteral("Nom du produit*");
        t.color.hint = QStringLiteral("Entrez la couleur du produit");
        t.capacity.hint = QStringLiteral("Entrez la capacité du produit");
        t.warranty = {QStringLiteral("Garantie"), QStringLiteral("Entrez la garantie")};
        t.warrantyUnit.hint = QStringLiteral("Temps de garantie");
        t.code.hint = QStringLiteral("Entrer le code produit");
        t.purchasePrice.label = QStringLiteral("Prix d'achat *");
        t.dealerPrice = {QStringLiteral("Prix du marchand"), QStringLiteral("Entrez le prix du marchand")};
        t.wholesalePrice = {QStringLiteral("Prix en gros"), QStringLiteral("Entrez le prix en gros")};
        t.serialSwitch = QStringLiteral("Saisissez le numéro de série du produit:");
        t.nameTaken = QStringLiteral("Nom du produit existe déjà.");
        t.warrantyNotNumber = QStringLiteral("Entrez la garantie en nombre.");
        t.salePriceMissing = QStringLiteral("Le prix de vente est requis.");
        t.salePriceNotNumber = QStringLiteral("Entrez le prix de vente.");
        t.purchasePriceNotNumber = QStringLiteral("Entrez le prix d'achat");
        t.dealerPriceNotNumber = QStringLiteral("Entrez le prix en nombre.");
        t.wholesalePriceNotNumber = QStringLiteral("Entrez le prix en gros.");
        return t;
    }();
    return t;
}

// Creates the form's fields and wires up their checks. Apart from the warranty inputs, which are
// placed in a pair, the fields have no parent yet, so the caller has to put them in a layout or
// give them a parent that will own them.
ProductFields ProductFields::build(const ProductFormTexts& t, const ProductFieldRules& rules, QWidget* codeSuffix,
                                   const QStringList& serialNumbers) {
    ProductFields f;
    const auto plain = [](const FieldText& text) { return makeFormField(text.label, text.hint, {}); };
    // The texts and rules are captured by value because the validator runs long after the
    // arguments of build are gone.
    f.name = makeFormField(t.name.label, t.name.hint, [t, rules](const QString& text) -> ValidationResult {
        if (auto missing = checkRequiredName(text, QStringLiteral("Le nom du produit est requis.")))
            return missing;
        // The duplicate check is optional and runs after the missing-name check, so an empty name
        // is not looked up.
        if (rules.nameTaken && rules.nameTaken(text))
            return t.nameTaken;
        return std::nullopt;
    });
    f.size = plain(t.size);
    f.color = plain(t.color);
    f.weight = plain(t.weight);
    f.capacity = plain(t.capacity);
    f.type = plain(t.type);
    const ItemKind kind = rules.kind;
    f.warranty = makeFormField(t.warranty.label, t.warranty.hint, [t, kind](const QString& text) {
        return checkOptionalNumber(text, t.warrantyNotNumber, kind);
    });
    f.warrantyUnit = new shell::ChoiceField(t.warrantyUnit.label, t.warrantyUnit.hint);
    // One container holds the number and the unit, so showAttributes can hide both at once and
    // validate can test a single widget.
    f.warrantyPair = new QWidget;
    auto* pair = new QHBoxLayout(f.warrantyPair);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->addWidget(f.warranty, 1);
    pair->addWidget(f.warrantyUnit, 1, Qt::AlignTop);
    f.code = makeFormField(
        t.code.label, t.code.hint,
        [t, rules](const QString& text) -> ValidationResult {
            // Same sequence as for the name: the missing message first, then the duplicate lookup
            // when one was supplied.
            if (isMissingValue(text))
                return QStringLiteral("Le code produit est requis.");
            if (rules.codeTaken && rules.codeTaken(text))
                return t.codeTaken;
            return std::nullopt;
        },
        codeSuffix);
    f.quantity = makeFormField(t.quantity.label, t.quantity.hint, [kind](const QString& text) {
        return checkRequiredNumber(text, QStringLiteral("La quantité de produit est requise."),
                                   QStringLiteral("Entrez la quantité en nombre."), kind);
    });
    f.salePrice =
        makeFormField(t.salePrice.label, t.salePrice.hint, [t, kind](const QString& text) -> ValidationResult {
            // With the check switched off, an empty text or letters pass as well.
            if (!t.salePriceChecked)
                return std::nullopt;
            return checkRequiredPrice(text, t.salePriceMissing, t.salePriceNotNumber, kind);
        });
    f.purchasePrice =
        makeFormField(t.purchasePrice.label, t.purchasePrice.hint, [t, rules](const QString& text) -> ValidationResult {
            // The rule is a function and is asked at each validation, so the answer can follow the
            // current state of the form. If it is unset, the price is required; if it returns
            // false, the number and sign checks are skipped too.
            if (rules.purchaseRequired && !rules.purchaseRequired())
                return std::nullopt;
            return checkRequiredPrice(text, t.purchasePriceMissing, t.purchasePriceNotNumber, rules.kind);
        });
    f.dealerPrice = makeFormField(t.dealerPrice.label, t.dealerPrice.hint, [t, kind](const QString& text) {
        return checkOptionalPrice(text, t.dealerPriceNotNumber, kind);
    });
    f.wholesalePrice = makeFormField(t.wholesalePrice.label, t.wholesalePrice.hint, [t, kind](const QString& text) {
        return checkOptionalPrice(text, t.wholesalePriceNotNumber, kind);
    });
    f.manufacturer = plain(t.manufacturer);
    f.identifier = plain(t.identifier);
    f.serials = new SerialSection(t.serialSwitch, serialNumbers);
    return f;
}

// The group is collected anew on each call, so fields that became read-only or hidden since the
// last attempt are judged by their present state.
bool ProductFields::validate() const {
    shell::TextFieldGroup form;
    // Size, color, weight, capacity, type, manufacturer and identifier are built without a check
    // and are therefore not listed. A new field with a validator must be added here to take part.
    for (shell::TextField* field : {name, code, quantity, salePrice, purchasePrice, dealerPrice, wholesalePrice}) {
        if (!field->lineEdit()->isReadOnly())
            form.add(field);
    }
    // isHidden reports the pair's own state and not that of its parents, so the warranty is still
    // checked when a surrounding page is off screen. A pair hidden by showAttributes cannot block
    // saving with a text the user does not see.
    if (!warrantyPair->isHidden())
        form.add(warranty);
    return form.validate();
}

// Hiding a field leaves its text in place, so code that reads the fields still finds the old
// value. For the warranty it also removes the check in validate.
void ProductFields::showAttributes(bool showSize, bool showColor, bool showWeight, bool showCapacity, bool showType,
                                   bool showWarranty) const {
    size->setVisible(showSize);
    color->setVisible(showColor);
    weight->setVisible(showWeight);
    capacity->setVisible(showCapacity);
    type->setVisible(showType);
    warrantyPair->setVisible(showWarranty);
}

// Goes from the connection check through the file picker to the upload, and returns nullopt as
// soon as one of them gives no result. The connection comes first so that an offline user is not
// asked to choose a file in vain.
QCoro::Task<std::optional<UploadedPicture>> uploadProductPicture(QString namePrefix, bool announce) {
    const bool online = co_await checkInternet();
    if (!online) {
        AppOverlay::showInfo(kOfflineText);
        co_return std::nullopt;
    }
    if (announce)
        AppOverlay::showInfo(QString::fromUtf8("Un instant..."), 1000);
    std::optional<PickedFile> file;
    try {
        file = co_await FilePicker::pickOne(FilePicker::kPictureExtensions);
    } catch (const std::exception&) {
        AppOverlay::showError(QString::fromUtf8("Erreur de téléchargement."));
        co_return std::nullopt;
    }
    // No file without an exception ends the upload quietly, with no error message.
    if (!file)
        co_return std::nullopt;
    // The time in milliseconds keeps repeated uploads under the same prefix apart. Prefix "abc" at
    // 1700000000000 gives "abc_1700000000000"; without a prefix the name is the number alone.
    const QString millis = QString::number(Clock::currentMSecsSinceEpoch());
    const QString name = namePrefix.isEmpty() ? millis : namePrefix + QString::fromLatin1("_") + millis;
    const std::optional<QString> address =
        co_await uploadPictureWithNotices(StorageUpload::kProductFolder, name, *file);
    if (!address)
        co_return std::nullopt;
    // The bytes travel with the address so that PicturePanel can draw the picture from memory.
    co_return UploadedPicture{*address, file->bytes};
}

namespace {

// The default picker: a French calendar in a dialog, limited to the given range. The builder
// copies its arguments, so it does not depend on references to this function's parameters.
QCoro::Task<std::optional<QDate>> calendarPicker(QWidget* context, QDate initial, QDate first, QDate last) {
    shell::DialogBuilder builder = [=](shell::DialogPage* page) -> QWidget* {
        QPointer<shell::DialogPage> dialog(page);
        auto* calendar = new QCalendarWidget;
        calendar->setLocale(QLocale(QLocale::French, QLocale::France));
        calendar->setFirstDayOfWeek(Qt::Monday);
        calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        // The range is set before the selection, so the initial date is already subject to these
        // limits.
        calendar->setDateRange(first, last);
        calendar->setSelectedDate(initial);
        auto* cancel = shell::makeOutlinedButton(QString::fromUtf8("Annuler"));
        auto* ok = shell::makeFilledButton(QString::fromUtf8("OK"));
        // Cancel closes the dialog without a value, while OK passes the selected date. The
        // QPointer covers a page that is already gone when a click is handled.
        QObject::connect(cancel, &QPushButton::clicked, page, [dialog] {
            if (dialog)
                dialog->close();
        });
        QObject::connect(ok, &QPushButton::clicked, page, [dialog, calendar] {
            if (dialog)
                dialog->close(calendar->selectedDate());
        });
        shell::AppDialog::Options o;
        o.title = QString::fromUtf8("Date du produit");
        o.content = calendar;
        o.icon = shell::KitIcon::DateRange;
        o.maxWidth = 420;
        o.actions = {cancel, ok};
        return new shell::AppDialog(o);
    };
    co_return co_await shell::showAppDialogFor<QDate>(builder, context, true);
}

// Returns a reference to the one stored picker, so setDatePicker can replace it and pickDate can
// read it. It starts out as the calendar dialog.
DatePicker& datePicker() {
    static DatePicker picker = calendarPicker;
    return picker;
}

} // namespace

// Replaces the picker for all later calls of pickDate. An empty function restores the calendar,
// since calling an empty std::function would throw.
void setDatePicker(DatePicker picker) {
    datePicker() = picker ? std::move(picker) : DatePicker(calendarPicker);
}

QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, QDate initial, QDate first, QDate last) {
    // The copy lives in the coroutine until the await ends, so replacing the picker meanwhile does
    // not destroy the one in use.
    const DatePicker picker = datePicker();
    co_return co_await picker(context, initial, first, last);
}

// ---------------------------------------------------------------- page frame

ProductPageFrame::ProductPageFrame(const Options& options, std::function<void()> onCancel, std::function<void()> onSave,
                                   QWidget* parent)
    : QWidget(parent)
    , m_options(options) {
    // The content is assembled from the inside out: the title and optional header on top, then the
    // form card beside the picture, all in a scroll area that is finally placed in the main frame.
    // Parts created without a parent get one when they are added.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("productPage"));
    page->setStyleSheet(QStringLiteral("#productPage { background: %1; }").arg(css(kPageBackground)));
    // Below this width the scroll area shows a horizontal bar instead of squeezing the fields
    // further.
    page->setMinimumWidth(kNarrowContentWidth);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(16);
    auto* title = new QLabel(options.title, page);
    title->setFont(shell::kitFont(20, 700));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(css(kStrongText)));
    column->addWidget(title);
    // The header row, the fields and the picture may each be null, in which case that part is left
    // out.
    if (options.headerRow)
        column->addWidget(options.headerRow);

    auto* body = new QHBoxLayout;
    body->setSpacing(20);
    auto* card = new QWidget(page);
    card->setObjectName(QStringLiteral("productFormCard"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(
        QStringLiteral("#productFormCard { background: white; border: 1px solid %1; border-radius: 16px; }")
            .arg(css(kBorder)));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(20, 20, 20, 20);
    cardColumn->setSpacing(16);
    if (options.fields)
        cardColumn->addWidget(options.fields);
    auto* buttons = new QHBoxLayout;
    shell::BoxDecoration red;
    red.color = QColor::fromRgba(kDanger);
    red.radius = 10;
    shell::BoxDecoration green;
    green.color = QColor::fromRgba(kPrimary);
    green.radius = 10;
    m_cancel = new shell::ButtonGlobalWithoutIcon(QStringLiteral("Annuler"), red, std::move(onCancel), card);
    m_save = new shell::ButtonGlobalWithoutIcon(options.saveLabel, green, std::move(onSave), card);
    // Only the heights are fixed here. The widths depend on the window and are set in resizeEvent.
    m_cancel->setFixedHeight(48);
    m_save->setFixedHeight(48);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    cardColumn->addLayout(buttons);
    cardColumn->addStretch(1);
    // The stretch factors aim for a 2 to 1 split: with 900 pixels to share, about 600 go to the
    // card and 300 to the picture, unless size limits intervene. Top alignment keeps the shorter
    // one from being stretched to the height of the other.
    body->addWidget(card, 4, Qt::AlignTop);
    if (options.picture)
        body->addWidget(options.picture, 2, Qt::AlignTop);
    column->addLayout(body);
    column->addStretch(1);
    scroll->setWidget(page);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    shell::TopBar::Options bar; // no search box, no refresh button
    layout->addWidget(new shell::MainScreenFrame(options.sidebarPosition, bar, scroll, this));
}

QPushButton* ProductPageFrame::cancelButton() const {
    return m_cancel;
}
QPushButton* ProductPageFrame::saveButton() const {
    return m_save;
}

// Sets the button widths again at each size change. From kWideFrom upwards they are a fraction of
// the window's width, below it they are the fixed narrow values from the options.
void ProductPageFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The whole window is measured, including the sidebar, so the fractions and the threshold
    // refer to the window and not to this widget.
    const int width = window() ? window()->width() : event->size().width();
    const bool wide = width >= kWideFrom;
    // The conversion to int cuts off the fraction of a pixel: 0.1 of 1405 gives 140.
    m_cancel->setFixedWidth(wide ? int(width * m_options.cancelFraction) : m_options.cancelNarrowWidth);
    m_save->setFixedWidth(wide ? int(width * m_options.saveFraction) : m_options.saveNarrowWidth);
}

// ---------------------------------------------------------------- save

void closeProductPage(QWidget* page) {
    // Null is accepted because the delayed close after a save passes a QPointer that may have
    // become empty.
    if (!page)
        return;
    // A page that is not inside a navigator is left as it is.
    if (auto* nav = shell::Navigator::of(page))
        nav->popIfOnTop(page);
}

// Prepares a SaveRun for a product or an article and awaits the common save routine, whose result
// it returns. The kind selects the failure text and the provider to refresh; the actual write
// comes from the caller.
QCoro::Task<bool> runProductSave(QWidget* page, QPushButton* button, std::function<bool()> validate,
                                 std::function<QCoro::Task<WriteResult>()> write, std::function<void()> afterSaved,
                                 ItemKind kind) {
    QPointer<QWidget> self(page);
    const QString failureText = kind == ItemKind::Article ? kArticleSaveFailedText : kSaveFailedText;
    // Adapts the caller's write to the outcome type of the save run. A coroutine lambda reads its
    // captures from the closure object, so that object must outlive the await and must not be
    // replaced by a temporary.
    auto productWrite = [write, failureText]() -> QCoro::Task<shell::SaveOutcome> {
        const WriteResult written = co_await write();
        co_return shell::SaveOutcome::of(written, failureText);
    };
    // Does not close the page directly but starts a 100 ms timer. The page is checked now, because
    // it is needed as the timer's context, and again when the timer fires.
    auto closeLater = [self, afterSaved] {
        if (!self)
            return;
        QWidget* target = self;
        // With the page as context, Qt drops the call if the page is destroyed first. afterSaved
        // runs before the page is closed, and since it may itself remove the page,
        // closeProductPage gets the guarded pointer.
        QTimer::singleShot(100, target, [self, afterSaved] {
            if (afterSaved)
                afterSaved();
            closeProductPage(self);
        });
    };
    shell::SaveRun run;
    run.form = page;
    run.button = button;
    run.validate = std::move(validate);
    run.write = productWrite;
    run.failureText = failureText;
    run.failureShown = shell::SaveRun::FailureShown::SnackBar;
    run.successText = QString::fromUtf8("Ajouté avec succès");
    run.successMs = 500;
    // Invalidates only the provider for the saved kind, leaving the other one's data untouched.
    run.refresh = [kind] {
        if (kind == ItemKind::Article)
            articleProvider().invalidate();
        else
            productProvider().invalidate();
    };
    run.close = closeLater;
    co_return co_await shell::runSave(std::move(run));
}

namespace {

// Gives a widget without a clicked signal, such as a label, a press action. The filter is a child
// of the widget it watches, so Qt deletes it together with that widget.
class PressFilter : public QObject {
public:
    PressFilter(QWidget* widget, std::function<void()> action)
        : QObject(widget)
        , m_action(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Reacts when the left button is released, not when it goes down. The type is tested first
        // because the cast is valid only for mouse events.
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_action();
            // The release counts as handled and is not passed on to the widget itself. Other
            // events take the normal route below.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_action;
};

} // namespace

// Qt asks the most recently installed filter first, and a handled release goes no further. A
// second call for the same widget therefore makes its action replace the earlier one in practice.
void callOnPress(QWidget* widget, std::function<void()> action) {
    widget->installEventFilter(new PressFilter(widget, std::move(action)));
}

// Each call replaces the whole sheet, so a tab can switch between the two looks without traces of
// the previous one. In the current style %1 appears twice, and the single argument fills both
// background and border.
void styleKindTab(QPushButton* tab, bool current) {
    tab->setStyleSheet(
        current
            ? QStringLiteral("QPushButton { background: %1; color: white; border: 1px solid %1; border-radius: 8px;"
                             " font-weight: 600; }")
                  .arg(css(kSecondary))
            : QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2; border-radius: 8px; }")
                  .arg(css(kStrongText), css(kBorder)));
}

} // namespace tindrel::product
