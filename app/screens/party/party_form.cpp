/*
 * Builds the form that adds or edits one party and turns what is typed into a stored record. The
 * base constructor lays out fields, buttons and picture panel from a set of texts; the two derived
 * forms fill in the start values and supply save(). That method hands runSave a validate step, a
 * write step that reads the fields into a CustomerModel, the providers to invalidate and a close
 * step. A picture upload runs beside this and only changes the address the next save writes. The
 * form can close during a wait, so the coroutines hold it through a QPointer and test that before
 * touching it again.
 */
#include "screens/party/party_form.h"

#include "core/platform/file_picker.h"
#include "core/storage_upload.h"
#include "core/util/clock.h"
#include "core/util/numbers.h"
#include "model/party_rules.h"
#include "provider/providers.h"
#include "repository/exact_writes.h"
#include "repository/party_writes.h"
#include "screens/common/picture_upload.h"
#include "screens/profile/profile_service.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/navigator.h"
#include "shell/kit/buttons.h"
#include "shell/kit/form_fields.h"
#include "shell/kit/placeholders.h"
#include "shell/kit/save_run.h"
#include "shell/overlay/app_overlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tindrel {

using shell::AppOverlay;

namespace {

constexpr int kWideFrom = 1080;
constexpr int kPictureSide = 160;
constexpr int kDialogWidth = 920;

QString s(const char* text) {
    return QString::fromUtf8(text);
}

// The value is read as 0xAARRGGBB and fromRgba keeps the alpha byte: 0xFFDC2626 is opaque, and
// without the FF it would be fully transparent.
shell::BoxDecoration filled(QRgb color) {
    shell::BoxDecoration d;
    d.color = QColor::fromRgba(color);
    return d;
}

// The buttons are 18 % of a wide window, else a fixed width.
class FormButton : public shell::ButtonGlobalWithoutIcon {
public:
    using ButtonGlobalWithoutIcon::ButtonGlobalWithoutIcon;

protected:
    // The width is set when the button is shown, once window() is the real top-level window. At
    // 1200 px it becomes 216; at exactly 1080 it is int(194.4) = 194, the narrow width, so nothing
    // jumps at the limit. Resizing the window later does not recompute it here.
    void showEvent(QShowEvent* event) override {
        ButtonGlobalWithoutIcon::showEvent(event);
        const int width = window() ? window()->width() : 0;
        // In a dialog the form is narrower than the window: the buttons keep the narrow width.
        setFixedWidth(width >= kWideFrom && !shell::DialogPage::of(this) ? int(width * 0.18) : 194);
    }
};

} // namespace

// The derived constructors pass texts as a temporary that is gone soon after this returns, so the
// validators keep copies of what they need. Type and picture are left for the derived constructor
// to set.
PartyForm::PartyForm(const Texts& texts, QWidget* parent)
    : QWidget(parent)
    , m_kindWord(texts.kindWord)
    , m_heading(texts.heading)
    , m_types(partyTypes(texts.kindWord))
    , m_group(new shell::TextFieldGroup) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(14);

    auto* heading = new QLabel(m_heading, content);
    heading->setObjectName(QStringLiteral("partyFormHeading"));
    QFont headingFont = heading->font();
    headingFont.setPixelSize(21);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    column->addWidget(heading);

    auto* row = new QHBoxLayout;
    row->setSpacing(24);
    column->addLayout(row, 1);

    auto* fields = new QWidget(content);
    auto* fieldColumn = new QVBoxLayout(fields);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    auto* grid = new shell::FieldGrid(fields);
    fieldColumn->addWidget(grid);

    const QString kindWord = m_kindWord;
    shell::TextField::Options name;
    name.label = texts.nameLabel;
    name.hint = texts.nameHint;
    // balanceEditable doubles as the mark of the add form: there the name goes through
    // checkNewPartyName, while an edited name only has to be non-empty. A returned text is the
    // message to show; nullopt lets the field pass.
    name.validator = [kindWord, add = texts.balanceEditable](const QString& text) -> ValidationResult {
        if (add)
            return checkNewPartyName(text, kindWord);
        if (isEmptyField(text))
            return s("Le nom du client est obligatoire.");
        return std::nullopt;
    };
    m_name = new shell::TextField(name, grid);
    shell::TextField::Options phone;
    phone.label = s("Téléphone");
    phone.hint = texts.phoneHint;
    phone.validator = texts.phoneCheck;
    m_phone = new shell::TextField(phone, grid);
    shell::TextField::Options email;
    email.label = s("E-mail");
    email.hint = s("Entrez votre adresse e-mail");
    email.keyboardType = shell::TextField::InputKind::Email;
    m_email = new shell::TextField(email, grid);
    shell::TextField::Options address;
    address.label = s("Adresse");
    address.hint = s("Entrer l'adresse");
    m_address = new shell::TextField(address, grid);
    shell::TextField::Options balance;
    balance.label = s("Solde d'ouverture");
    balance.hint = s("Entrez le solde d'ouverture.");
    // The edit form sets no check on its read-only balance: a failure there would block the save
    // over a value the user cannot change.
    if (texts.balanceEditable) {
        balance.validator = [](const QString& text) -> ValidationResult {
            const OpeningBalanceText normalised = normaliseOpeningBalance(text);
            if (!normalised.stored)
                return normalised.error;
            return std::nullopt;
        };
    }
    m_balance = new shell::TextField(balance, grid);
    m_balance->lineEdit()->setReadOnly(!texts.balanceEditable);
    m_type = new shell::ChoiceField(s("Type"), QString(), nullptr, grid);
    // partyFromForm() reads m_selectedType and not the field, so each pick has to be copied here.
    connect(m_type, &shell::ChoiceField::chosen, this, [this](const QString& type) { m_selectedType = type; });
    grid->addPair(m_name, m_phone);
    grid->addPair(m_email, m_address);
    grid->addPair(m_balance, m_type);
    // The type is not a member of the group, so validateAndSave() does not look at it.
    for (shell::TextField* f : {m_name, m_phone, m_email, m_address, m_balance})
        m_group->add(f);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new FormButton(
        s("Annuler"), filled(0xFFDC2626), [this] { closeForm(); }, fields);
    // The task save() returns is dropped on purpose of the click: a QCoro task starts at once and
    // runs on after the handler has returned.
    m_save = new FormButton(
        s("Enregistrer"), filled(0xFF10B981), [this] { save(); }, fields);
    m_cancel->setObjectName(QStringLiteral("partyCancel"));
    m_save->setObjectName(QStringLiteral("partySave"));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    fieldColumn->addLayout(buttons);
    fieldColumn->addStretch(1);
    row->addWidget(fields, 2);

    // The picture panel: the upload frame, then the picture the party will carry.
    auto* picture = new QWidget(content);
    m_pictureColumn = new QVBoxLayout(picture);
    m_pictureColumn->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(picture);
    frame->setStyleSheet(QStringLiteral("QFrame { border: 2px dashed #CBD5E1; border-radius: 10px; }"));
    auto* frameColumn = new QVBoxLayout(frame);
    m_upload = new QToolButton(frame);
    m_upload->setObjectName(QStringLiteral("partyUpload"));
    m_upload->setText(s("☁"));
    m_upload->setToolTip(s("Télécharger une image"));
    m_upload->setStyleSheet(QStringLiteral("QToolButton { border: none; font-size: 32px; }"));
    connect(m_upload, &QToolButton::clicked, this, [this] { uploadFile(); });
    frameColumn->addWidget(m_upload, 0, Qt::AlignHCenter);
    auto* caption = new QLabel(s("Télécharger une image"), frame);
    // QLabel derives from QFrame, so the dashed border of the frame's style sheet would be drawn
    // around the caption too.
    caption->setStyleSheet(QStringLiteral("border: none;"));
    frameColumn->addWidget(caption, 0, Qt::AlignHCenter);
    m_pictureColumn->addWidget(frame);
    m_pictureColumn->addStretch(1);
    row->addWidget(picture, 1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (texts.holder == PartyFormHolder::Dialog) {
        // The dialog shows the party alone: a second sidebar and top bar would lead the page behind it elsewhere.
        auto* panel = new QFrame(this);
        panel->setObjectName(QStringLiteral("partyFormPanel"));
        // The selector names the panel's id, so its background and radius do not spread to the
        // widgets inside.
        panel->setStyleSheet(QStringLiteral("#partyFormPanel { background: white; border-radius: 16px; }"));
        auto* panelColumn = new QVBoxLayout(panel);
        panelColumn->setContentsMargins(8, 8, 8, 8);
        panelColumn->addWidget(content);
        outer->addWidget(panel);
        setMaximumWidth(kDialogWidth);
    } else {
        outer->addWidget(new shell::MainScreenFrame(texts.sidebarIndex, shell::TopBar::Options{}, content, this));
    }
    // As a page; in a dialog the key goes on to the dialog, which closes the same way.
    shell::closeOnEscape(this, [this] { closeForm(); });
}

PartyForm::~PartyForm() {
    // The group is owned by this form. It goes first, while the fields it was given still exist:
    // QWidget deletes its children only after this body has run.
    delete m_group;
}

// Sets the member along with the field, so a type the user never touches is still saved as it was
// passed in.
void PartyForm::setTypeChoice(const QString& type) {
    m_selectedType = type;
    m_type->setChoices(m_types, type);
}

// Replaces the shown picture. The old one leaves the layout at once, because deleteLater() frees
// it only when the event loop runs again; the new one then takes index 1, between the upload frame
// at 0 and the stretch.
void PartyForm::showPicture() {
    if (m_image) {
        m_pictureColumn->removeWidget(m_image);
        m_image->deleteLater();
    }
    // Bytes picked in this form win over the address, so an uploaded picture is drawn from memory
    // without being fetched again. An 800 x 400 picture is scaled to 160 x 80.
    if (!m_pickedPicture.isEmpty()) {
        auto* label = new QLabel;
        QPixmap pixmap;
        pixmap.loadFromData(m_pickedPicture);
        label->setPixmap(pixmap.scaled(kPictureSide, kPictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        m_image = label;
    } else {
        m_image = new shell::CachedImageWidget(m_pictureUrl, kPictureSide);
    }
    m_image->setObjectName(QStringLiteral("partyPicture"));
    m_pictureColumn->insertWidget(1, m_image, 0, Qt::AlignHCenter);
}

// Writes nothing itself: save() passes it to runSave as the validate step.
bool PartyForm::validateAndSave() {
    return m_group->validate();
}

// Picks a file, uploads it and, only on success, swaps address and picture. A cancelled picker or
// a failed upload leaves both as they were.
QCoro::Task<> PartyForm::uploadFile() {
    if (m_uploading)
        co_return;
    QPointer<PartyForm> self(this);
    std::optional<PickedFile> file;
    try {
        file = co_await FilePicker::pickOne(FilePicker::kPictureExtensions);
    } catch (const std::exception&) {
        // Touches no member, as the form may have been closed while the picker was open.
        AppOverlay::showError(s("Erreur de téléchargement."));
        co_return;
    }
    if (!file || !self)
        co_return;
    self->m_uploading = true;
    // The object's name is made here; the picked file's name is never part of it.
    const QString objectName = QString::number(Clock::currentMSecsSinceEpoch());
    const std::optional<QString> address =
        co_await uploadPictureWithNotices(StorageUpload::kProfileFolder, objectName, *file);
    if (!self)
        co_return;
    // Cleared before the result is looked at, so a failed upload does not lock the upload icon.
    self->m_uploading = false;
    if (!address)
        co_return; // the notice told; the picture stays as it was
    // The two change together: the address goes into the saved record, the bytes are what the
    // panel shows.
    self->m_pictureUrl = *address;
    self->m_pickedPicture = file->bytes;
    self->showPicture();
}

// The dialog is tried first; a form held by neither a dialog nor a navigator stays where it is.
void PartyForm::closeForm() {
    if (shell::DialogPage::of(this)) {
        shell::closeDialogOf(this, true);
        return;
    }
    if (auto* nav = shell::Navigator::of(this))
        nav->popIfOnTop(this);
}

// ---------------------------------------------------------------- add

namespace {

QString nameOfKind(const QString& kindWord) {
    return kindWord == kSupplierWord ? s("fournisseur") : s("client");
}

} // namespace

// The base is initialised before m_knownPhones, so the phone check has copied the list by the time
// the argument is moved into the member.
AddCustomer::AddCustomer(QString kindWord, QStringList knownPhones, int sidebarIndex, PartyFormHolder holder,
                         QWidget* parent)
    : PartyForm(Texts{kindWord, kindWord == kSupplierWord ? s("Ajouter un fournisseur") : s("Ajouter un client"),
                      s("Nom du  ") + nameOfKind(kindWord), s("Entrez le nom du  ") + kindWord.toLower(),
                      s("Entrez le numéro de téléphone"),
                      [knownPhones](const QString& phone) { return checkNewPartyPhone(phone, knownPhones); }, true,
                      sidebarIndex, holder},
                parent)
    , m_knownPhones(std::move(knownPhones)) {
    setObjectName(QStringLiteral("addCustomer"));
    // value(0) gives an empty text when there are no types, where at(0) would need at least one.
    // The address must be set before showPicture(), which reads it.
    setTypeChoice(m_types.value(0));
    m_pictureUrl = defaultUserPictureUrl();
    showPicture();
}

// The three keys are read back by name in fromRouteArgument(), so a renamed key has to change in
// both.
QVariant AddCustomer::routeArgument(const QString& kindWord, const QStringList& knownPhones, int sidebarIndex) {
    QVariantMap map;
    map.insert(QStringLiteral("kindWord"), kindWord);
    map.insert(QStringLiteral("knownPhones"), knownPhones);
    map.insert(QStringLiteral("sidebarIndex"), sidebarIndex);
    return map;
}

// Tolerates missing entries: an argument that is no map gives a customer form with no known phones
// and sidebar entry 1. Any kind other than the supplier word also counts as customer. The form has
// no parent, so the caller must take it over.
AddCustomer* AddCustomer::fromRouteArgument(const QVariant& argument) {
    const QVariantMap map = argument.toMap();
    const QString kindWord =
        map.value(QStringLiteral("kindWord")).toString() == kSupplierWord ? kSupplierWord : kCustomerWord;
    const int fallback = kindWord == kSupplierWord ? 2 : 1;
    return new AddCustomer(kindWord, map.value(QStringLiteral("knownPhones")).toStringList(),
                           map.value(QStringLiteral("sidebarIndex"), fallback).toInt());
}

std::optional<CustomerModel> AddCustomer::partyFromForm() const {
    const OpeningBalanceText balance = normaliseOpeningBalance(m_balance->text());
    if (!balance.stored)
        return std::nullopt;
    CustomerModel party;
    party.customerName = m_name->text();
    party.phoneNumber = phoneStoredForm(m_phone->text());
    party.type = m_selectedType;
    party.profilePicture = m_pictureUrl;
    party.emailAddress = emailStoredForm(m_email->text());
    party.customerAddress = m_address->text();
    // A new party has no trade yet, so due, opening and remaining balance all start from the same
    // normalised text.
    party.dueAmount = party.openingBalance = party.remainedBalance = *balance.stored;
    return party;
}

// The write step reads the fields when it runs, not when the button is pressed, and passes the key
// held by the form, so a repeated press sends the same key with the current texts.
QCoro::Task<> AddCustomer::save() {
    QPointer<AddCustomer> self(this);
    if (m_partyKey.isEmpty())
        m_partyKey = ExactWrites::newKey();
    std::function<bool()> validate = [self] { return self && self->validateAndSave(); };
    std::function<QCoro::Task<shell::SaveOutcome>()> write = [self]() -> QCoro::Task<shell::SaveOutcome> {
        if (!self)
            co_return shell::SaveOutcome::failed(QString::fromUtf8("Oups, erreur"));
        const std::optional<CustomerModel> party = self->partyFromForm();
        if (!party)
            co_return shell::SaveOutcome::failed(kInvalidBalanceText);
        const WriteResult written = co_await PartyWrites::createParty(*party, self->m_partyKey);
        co_return shell::SaveOutcome::of(written,
                                         QString::fromUtf8("Le contact n'a pas pu être enregistré. Réessayez."));
    };
    shell::SaveRun run;
    run.form = this;
    run.button = m_save;
    run.validate = validate;
    run.write = write;
    run.failureShown = shell::SaveRun::FailureShown::SnackBar;
    run.successText = QString::fromUtf8("Ajouté avec succès!");
    // Both kinds are invalidated whichever was added, along with the list of all parties.
    run.refresh = [] {
        buyerCustomerProvider().invalidate();
        supplierProvider().invalidate();
        allCustomerProvider().invalidate();
    };
    run.close = [self] {
        if (!self)
            return;
        emit self->saved();
        // saved() goes out first and the form closes 100 ms later. The form is the timer's context
        // object, so the call is dropped if it is destroyed before then.
        QTimer::singleShot(100, self.data(), [self] {
            if (self)
                self->closeForm();
        });
    };
    co_await shell::runSave(std::move(run));
}

// ---------------------------------------------------------------- edit

EditCustomer::EditCustomer(QList<CustomerModel> parties, CustomerModel party, QString kindWord, int sidebarIndex,
                           PartyFormHolder holder, QWidget* parent)
    : PartyForm(Texts{kindWord, kindWord == kSupplierWord ? s("Modifier le fournisseur") : s("Modifier le client"),
                      s("Nom du client"), s("Entrez le nom du client"), QString(),
                      [parties, former = party.phoneNumber](const QString& phone) {
                          // Both captures are copies, made in the base initialiser before the
                          // constructor moves its arguments into m_parties and m_party.
                          return checkEditedPartyPhone(phone, former, parties);
                      },
                      false, sidebarIndex, holder},
                parent)
    , m_parties(std::move(parties))
    , m_party(std::move(party)) {
    setObjectName(QStringLiteral("editCustomer"));
    // From here on the body must read m_party: the argument party has been moved from.
    m_name->setText(m_party.customerName);
    m_phone->setText(m_party.phoneNumber);
    m_email->setText(m_party.emailAddress);
    m_address->setText(m_party.customerAddress);
    // The due as every list reads it: a stored text that is no number shows 0.
    m_balance->setText(plainNumberText(toNum(m_party.dueAmount)));
    setTypeChoice(m_party.type);
    m_pictureUrl = m_party.profilePicture;
    showPicture();
    // Started without waiting, so the form is usable at once; save() copes with a key that has not
    // arrived.
    getCustomerKey(m_party.phoneNumber);
}

// The phone is taken by value so that the coroutine has its own copy across the wait. The look-up
// counts as done even when nothing was found; the key then stays empty.
QCoro::Task<> EditCustomer::getCustomerKey(QString phone) {
    QPointer<EditCustomer> self(this);
    const PartyWrites::PartyLookup found = co_await PartyWrites::findParty(phone);
    if (!self)
        co_return;
    self->m_lookupDone = true;
    if (found.found())
        self->m_customerKey = found.key;
}

CustomerModel EditCustomer::partyFromForm() const {
    // Starting from the stored record keeps whatever the form does not edit, the due and balances
    // among them. The balance field is not read.
    CustomerModel edited = m_party;
    edited.customerName = m_name->text();
    // The same phone written with other blanks stays as stored: its sales and purchases keep matching it.
    const QString phone = phoneStoredForm(m_phone->text());
    if (phone != phoneStoredForm(m_party.phoneNumber))
        edited.phoneNumber = phone;
    edited.type = m_selectedType;
    edited.profilePicture = m_pictureUrl;
    // Compared in stored form, as for the phone: a difference that form evens out leaves the
    // stored text alone.
    if (emailStoredForm(m_email->text()) != emailStoredForm(m_party.emailAddress))
        edited.emailAddress = emailStoredForm(m_email->text());
    edited.customerAddress = m_address->text();
    return edited;
}

QCoro::Task<> EditCustomer::save() {
    QPointer<EditCustomer> self(this);
    std::function<bool()> validate = [self] { return self && self->validateAndSave(); };
    std::function<QCoro::Task<shell::SaveOutcome>()> write = [self]() -> QCoro::Task<shell::SaveOutcome> {
        if (!self)
            co_return shell::SaveOutcome::failed(QString::fromUtf8("Oups, erreur"));
        // Both records are taken before the first wait, so typing or closing the form meanwhile
        // cannot change what is written.
        const CustomerModel former = self->m_party;
        const CustomerModel edited = self->partyFromForm();
        QString key = self->m_customerKey;
        if (key.isEmpty()) {
            // The look-up at opening has not found it (yet): look again before writing anything.
            const PartyWrites::PartyLookup found = co_await PartyWrites::findParty(former.phoneNumber);
            // A failed read says nothing about whether the party exists, so it is told apart from
            // "not found". A status is passed on as a refusal; without one it counts as no answer.
            if (found.outcome == PartyWrites::PartyLookup::Outcome::Failed)
                co_return shell::SaveOutcome::of(found.status ? WriteResult::refused(found.status)
                                                              : WriteResult::noAnswer(),
                                                 QString::fromUtf8("La fiche n'a pas pu être lue. Réessayez."));
            if (!found.found())
                co_return shell::SaveOutcome::failed(
                    QString::fromUtf8("Cette fiche n'existe plus : actualisez la liste."));
            // The local copy lets the edit go on if the form has closed. The copy on the form
            // spares a retry the look-up by former phone, which may no longer match once the
            // record has changed.
            key = found.key;
            if (self)
                self->m_customerKey = key;
        }
        const PartyWrites::PartyEditResult result = co_await PartyWrites::editParty(key, former, edited);
        if (!result.party.ok())
            co_return shell::SaveOutcome::of(result.party,
                                             QString::fromUtf8("Les modifications n'ont pas pu être enregistrées."));
        // Here the party itself is already written. m_party is not updated, so the next press
        // hands editParty the same former record and the carry-over can be tried again.
        if (!result.carryOver.ok())
            co_return shell::SaveOutcome::failed(
                former.isSupplier()
                    ? QString::fromUtf8("La fiche est modifiée, mais pas encore tous ses achats. Réessayez.")
                    : QString::fromUtf8("La fiche est modifiée, mais pas encore toutes ses ventes. Réessayez."));
        co_return shell::SaveOutcome::done();
    };
    shell::SaveRun run;
    run.form = this;
    run.button = m_save;
    run.validate = validate;
    run.write = write;
    run.failureShown = shell::SaveRun::FailureShown::SnackBar;
    run.successText = QString::fromUtf8("Ajouté avec succès!");
    // A changed name or phone also reaches sales or purchases, hence the two transition providers
    // besides the party lists.
    run.refresh = [] {
        allCustomerProvider().invalidate();
        buyerCustomerProvider().invalidate();
        supplierProvider().invalidate();
        transitionProvider().invalidate();
        purchaseTransitionProvider().invalidate();
    };
    run.close = [self] {
        if (!self)
            return;
        emit self->saved();
        self->closeForm();
    };
    co_await shell::runSave(std::move(run));
}

} // namespace tindrel
