/*
 * Runs two forms for the shop's details: one creates the shop's profile, the other edits an
 * existing one. In both, save() makes sure an entry key exists, then hands runSave a check, a
 * write, a refresh and a closing step. The write reads the fields, sends them with the key and
 * clears the key on success. Closing emits saved() and opens the dashboard in place of the pages
 * before it. In the edit form, uploading a picture only changes the form's own state, and the new
 * address reaches the profile with the next save. Guarded pointers cover a page that is destroyed
 * while a task waits.
 */
#include "profile_pages.h"

#include "core/auth/cloud_auth.h"
#include "core/connectivity.h"
#include "core/platform/file_picker.h"
#include "core/session.h"
#include "core/storage_upload.h"
#include "core/util/clock.h"
#include "provider/providers.h"
#include "repository/exact_writes.h"
#include "repository/profile_repo.h"
#include "screens/auth/auth_validation.h"
#include "screens/auth/auth_widgets.h"
#include "screens/common/picture_upload.h"
#include "screens/profile/profile_service.h"
#include "shell/frame/navigator.h"
#include "shell/frame/top_bar.h"
#include "shell/kit/buttons.h"
#include "shell/kit/placeholders.h"
#include "shell/kit/save_run.h"
#include "shell/overlay/app_overlay.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace tindrel {

using shell::AppOverlay;

namespace {

// Uses the navigator that holds the given widget; without one, nothing happens.
void openDashboardAlone(QWidget* from) {
    if (auto* nav = shell::Navigator::of(from))
        nav->replaceAll(QStringLiteral("/dashBoard"));
}

// Digits with the French group blanks and decimal comma; the reading refuses the rest.
QValidator* digitsOnly(QObject* parent) {
    // The pattern limits which characters can be entered, not their order: "12a" loses its letter
    // at the keyboard, while "1,,2" still gets through. The star also accepts an empty field. The
    // parent owns the validator.
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ,.\\x{00A0}\\x{202F}]*")), parent);
}

// Follows the validators' convention: a returned text is the error to show, and nullopt means the
// field passes.
ValidationResult notEmpty(const QString& text, const QString& message) {
    if (text.isEmpty()) // a blank is a character: only a field with nothing counts as empty
        return message;
    return std::nullopt;
}

} // namespace

// ---------------------------------------------------------------- ProfileAdd

ProfileAdd::ProfileAdd(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ProfileAdd"));
    auto* form = new QWidget();
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* categoryLabel = new QLabel(QStringLiteral("Catégorie Business"), form);
    categoryLabel->setStyleSheet(QStringLiteral("color:#64748B;font-size:13px;"));
    m_category = new QComboBox(form);
    // The first entry counts as no choice, since save() refuses index 0. businessCategories() must
    // therefore keep a non-category at the top, or that category could not be chosen.
    m_category->addItems(businessCategories());
    m_category->setFixedHeight(55);
    column->addWidget(categoryLabel);
    column->addWidget(m_category);

    shell::TextField::Options company;
    company.label = QStringLiteral("Nom de l'entreprise");
    company.validator = [](const QString& t) {
        return notEmpty(t, QStringLiteral("Le nom de l'entreprise ne peut pas être vide"));
    };
    m_company = new shell::TextField(company, form);
    m_company->lineEdit()->setPlaceholderText(QStringLiteral("Entrez le nom de votre entreprise"));

    shell::TextField::Options phone;
    phone.label = QStringLiteral("Numéro de téléphone");
    phone.validator = [](const QString& t) {
        return notEmpty(t, QStringLiteral("Le numéro de téléphone ne peut pas être vide"));
    };
    m_phone = new shell::TextField(phone, form);
    m_phone->lineEdit()->setPlaceholderText(QStringLiteral("Entrez le numéro de téléphone"));

    shell::TextField::Options balance;
    balance.label = QStringLiteral("Solde d'ouverture de la boutique");
    m_balance = new shell::TextField(balance, form);
    m_balance->lineEdit()->setPlaceholderText(QStringLiteral("Saisissez votre montant"));
    m_balance->lineEdit()->setValidator(digitsOnly(m_balance));

    column->addWidget(m_company);
    column->addWidget(m_phone);
    column->addWidget(m_balance);

    shell::BoxDecoration green;
    green.radius = 12;
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // Task object. It can therefore outlive the page, which is why save() works through a
    // QPointer.
    m_continue = new shell::ButtonGlobal(
        QStringLiteral("Continuer"), green, [this] { save(); }, form);
    column->addWidget(m_continue);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AuthLayout(QStringLiteral("Configurez votre boutique"),
                                     QString::fromUtf8("Ces informations apparaîtront sur vos factures."), form,
                                     nullptr, this));
}

QCoro::Task<> ProfileAdd::save() {
    QPointer<ProfileAdd> self(this);
    // A press after an unclear answer stores the same registry entry, never a second one.
    if (m_sellerKey.isEmpty())
        m_sellerKey = ExactWrites::newKey();
    auto validate = [self] {
        if (!self)
            return false;
        // An empty box has index -1 and the untouched first entry has index 0, so both are
        // refused. This check comes first, and the text fields are not validated until a category
        // is chosen.
        if (self->m_category->currentIndex() <= 0) {
            AppOverlay::showError(QString::fromUtf8("Veuillez sélectionner la catégorie d'entreprise"));
            return false;
        }
        // Both results are taken before they are combined. Writing the calls directly around &&
        // would skip the phone check when the company is empty, and the user would see only one of
        // two errors.
        const bool companyOk = self->m_company->validate();
        const bool phoneOk = self->m_phone->validate();
        return companyOk && phoneOk;
    };
    auto write = [self]() -> QCoro::Task<shell::SaveOutcome> {
        if (!self)
            co_return shell::SaveOutcome::failed(QStringLiteral("Oups, erreur"));
        // All the fields are copied before the first wait, so what is sent is fixed at this point
        // and later typing cannot change it.
        NewShopProfile profile{self->m_category->currentText(), self->m_company->text(), self->m_phone->text(),
                               self->m_balance->text(), self->m_sellerKey};
        // Without a signed-in cloud user, the session's user key stands in for the uid and the
        // email is left empty.
        const std::optional<AuthUser> user = CloudAuth::instance().currentUser();
        const QString uid = user ? user->uid : session().userKey;
        const QString email = user ? user->email : QString();
        // The page may have gone during the wait, so self is tested again before its key is
        // touched. After a failure the key stays set: the next press finds it non-empty, skips
        // newKey() and sends the same one. After a success it is emptied, so a later press makes a
        // new one.
        const WriteResult result = co_await saveNewShopProfile(profile, uid, email);
        if (result && self)
            self->m_sellerKey.clear(); // the next save is another entry
        co_return result ? shell::SaveOutcome::done() : shell::SaveOutcome::failed(profileSaveFailureText(result));
    };
    auto close = [self] {
        // A slot connected to saved() may delete the page, so self is tested again after the
        // signal and before the page is used to find the navigator.
        emit self->saved();
        if (self)
            openDashboardAlone(self);
    };
    shell::SaveRun run;
    run.form = this;
    run.button = m_continue;
    run.validate = validate;
    run.write = write;
    run.failureShown = shell::SaveRun::FailureShown::SnackBar;
    run.refresh = [] { invalidateShopLists(); };
    run.close = close;
    co_await shell::runSave(std::move(run));
}

// ---------------------------------------------------------------- ProfileSetUp

namespace {

// Adds a title with its input below it and returns the input, so the caller can read it on save.
QLineEdit* labelledEdit(QGridLayout* grid, int row, const QString& label, const QString& hint, const QString& text,
                        QWidget* parent) {
    auto* title = new QLabel(label, parent);
    title->setStyleSheet(QStringLiteral("color:#64748B;font-size:13px;"));
    auto* edit = new QLineEdit(text, parent);
    edit->setPlaceholderText(hint);
    edit->setMinimumHeight(42);
    // Each field takes two grid rows, the title on the even one and the input on the odd one:
    // field 0 uses rows 0 and 1, field 3 uses rows 6 and 7. Callers must number their fields
    // without repeats, or the widgets would share a cell.
    grid->addWidget(title, row * 2, 0);
    grid->addWidget(edit, row * 2 + 1, 0);
    return edit;
}

} // namespace

// The profile is copied because save() sends back values that have no input here. m_pictureUrl
// starts as the stored address and changes only after a successful upload, so saving without a new
// picture sends the old address again.
ProfileSetUp::ProfileSetUp(const PersonalInformationModel& profile, QWidget* parent)
    : QWidget(parent)
    , m_profile(profile)
    , m_pictureUrl(profile.pictureUrl) {
    setObjectName(QStringLiteral("ProfileSetUp"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    shell::ScreenHeaderBar::Options header;
    header.backLabel = QStringLiteral("Retour");
    header.title = QStringLiteral("Mon profil");
    header.subtitle = QString::fromUtf8("Informations de l'entreprise affichées sur les factures");
    header.icon = shell::KitIcon::AccountSettings;
    header.iconColor = 0xFF16A34A;
    header.onBack = [this] {
        // The navigator is looked up when the button is pressed, not while the page is being
        // built, when it may not be inside one yet.
        if (auto* nav = shell::Navigator::of(this))
            nav->popIfOnTop(this);
    };
    outer->addWidget(new shell::ScreenHeaderBar(header, this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget();
    auto* center = new QHBoxLayout(page);
    center->addStretch(1);
    auto* card = new QWidget(page);
    card->setObjectName(QStringLiteral("profileCard"));
    card->setStyleSheet(QStringLiteral("#profileCard{background:white;border:1px solid #E5E7EB;border-radius:16px;}"));
    card->setMinimumWidth(560);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(14);

    auto* logo = new QLabel(card);
    logo->setPixmap(QPixmap(QStringLiteral(":/images/logo.png")).scaledToHeight(56, Qt::SmoothTransformation));
    column->addWidget(logo, 0, Qt::AlignHCenter);
    auto* rule = new QFrame(card);
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(QStringLiteral("color:#E5E7EB;"));
    column->addWidget(rule);
    auto* title = new QLabel(QStringLiteral("Modifier votre profil"), card);
    title->setStyleSheet(QStringLiteral("font-size:18px;font-weight:600;color:#0F172A;"));
    column->addWidget(title);

    m_picturePanel = new QWidget(card);
    m_picturePanel->setObjectName(QStringLiteral("picturePanel"));
    m_picturePanel->setStyleSheet(QStringLiteral("#picturePanel{border:2px dotted #CBD5E1;border-radius:12px;}"));
    auto* panel = new QVBoxLayout(m_picturePanel);
    auto* upload = new QToolButton(m_picturePanel);
    upload->setText(QStringLiteral("☁"));
    upload->setToolTip(QStringLiteral("Télécharger une image"));
    upload->setStyleSheet(QStringLiteral("font-size:40px;border:none;color:#16A34A;"));
    connect(upload, &QToolButton::clicked, this, [this] { uploadFile(); });
    auto* uploadText = new QLabel(QStringLiteral("Télécharger une image"), m_picturePanel);
    uploadText->setStyleSheet(QStringLiteral("color:#16A34A;font-weight:700;"));
    panel->addWidget(upload, 0, Qt::AlignHCenter);
    panel->addWidget(uploadText, 0, Qt::AlignHCenter);
    column->addWidget(m_picturePanel);
    // Must come after the panel has its layout, because showPicture() adds the picture to it. The
    // upload button and its text are already there, so the picture lands below them.
    showPicture();

    auto* fields = new QGridLayout();
    fields->setVerticalSpacing(6);
    m_company = labelledEdit(fields, 0, QStringLiteral("Nom de l'entreprise"),
                             QStringLiteral("Entrez le nom de votre entreprise"), profile.companyName, card);
    m_phone = labelledEdit(fields, 1, QStringLiteral("Numéro de téléphone"),
                           QStringLiteral("Entrez votre numéro de téléphone"), profile.phoneNumberText(), card);
    m_address = labelledEdit(fields, 2, QStringLiteral("Adresse"), QStringLiteral("Entrez votre adresse"),
                             profile.countryName, card);
    m_balance = labelledEdit(fields, 3, QStringLiteral("Solde d'ouverture"), QStringLiteral("Saisissez votre montant"),
                             QString::number(profile.shopOpeningBalance), card);
    column->addLayout(fields);
    // Starts hidden and is filled by save() when the balance cannot be read. It is plain text, so
    // the message is shown literally.
    m_balanceError = new QLabel(card);
    m_balanceError->setTextFormat(Qt::PlainText);
    m_balanceError->setStyleSheet(QStringLiteral("color:#DC2626;font-size:12px;"));
    m_balanceError->hide();
    column->addWidget(m_balanceError);

    auto* buttons = new QHBoxLayout();
    shell::BoxDecoration green;
    green.radius = 12;
    m_continue = new shell::ButtonGlobal(
        QStringLiteral("Continuer"), green, [this] { save(); }, card);
    // Ctrl+S goes through the same save as the button, so one press still makes one write.
    auto* saveKey = new QShortcut(QKeySequence::Save, this);
    // The shortcut works only while the focus is on this page or one of its children, so Ctrl+S
    // elsewhere in the same window does not save the profile.
    saveKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(saveKey, &QShortcut::activated, this, [this] { save(); });
    shell::BoxDecoration grey;
    grey.color = QColor::fromRgba(0xFF64748B);
    grey.radius = 12;
    auto* cancel = new shell::ButtonGlobal(
        QStringLiteral("Annuler"), grey,
        [this] {
            if (auto* nav = shell::Navigator::of(this))
                nav->popIfOnTop(this);
        },
        card);
    buttons->addWidget(m_continue, 1);
    buttons->addWidget(cancel, 1);
    column->addLayout(buttons);

    center->addWidget(card, 2);
    center->addStretch(1);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);
}

// Rebuilds the picture under the upload button from m_pickedBytes and m_pictureUrl. Call it again
// after changing either, since nothing here watches them.
void ProfileSetUp::showPicture() {
    // Both old widgets go before a new one is made, so at most one picture is in the panel.
    // Deleting a widget also takes it out of its layout, and clearing the pointers keeps the next
    // call from deleting the same widget twice.
    delete m_preview;
    m_preview = nullptr;
    delete m_cachedPicture;
    m_cachedPicture = nullptr;
    // Bytes picked in this session win over the address, so a picture just uploaded is drawn from
    // memory without being fetched back.
    if (!m_pickedBytes.isEmpty()) {
        QPixmap picked;
        picked.loadFromData(m_pickedBytes);
        m_preview = new QLabel(m_picturePanel);
        m_preview->setPixmap(picked.scaledToHeight(150, Qt::SmoothTransformation));
        m_picturePanel->layout()->addWidget(m_preview);
        m_picturePanel->layout()->setAlignment(m_preview, Qt::AlignHCenter);
    } else {
        // An address that the repository counts as the default picture is not passed on; the image
        // widget gets an empty address instead.
        m_cachedPicture =
            new shell::CachedImageWidget(ProfileRepo::isDefaultPicture(m_pictureUrl) ? QString() : m_pictureUrl, 150,
                                         std::nullopt, shell::ImageFit::Contain, 8, m_picturePanel);
        m_picturePanel->layout()->addWidget(m_cachedPicture);
        m_picturePanel->layout()->setAlignment(m_cachedPicture, Qt::AlignHCenter);
    }
}

// Picks a file, uploads it, then updates the form. It may wait twice, for the picker and for the
// upload, and the page is checked after each because the user can leave meanwhile.
QCoro::Task<> ProfileSetUp::uploadFile() {
    QPointer<ProfileSetUp> self(this);
    AppOverlay::showInfo(QString::fromUtf8("Un instant..."), 1000);
    std::optional<PickedFile> file;
    try {
        // The picker reports a failure by throwing. It is caught here, so the message appears as a
        // snack bar and the task ends with the current picture untouched.
        file = co_await FilePicker::pickOne(FilePicker::kPictureExtensions);
    } catch (const std::exception& e) {
        if (self)
            AppOverlay::showSnackBar(QString::fromUtf8(e.what()), AppOverlay::kSnackBarMs, self);
        co_return;
    }
    // No file means that nothing was picked; this is not an error, so no message is shown.
    if (!file || !self)
        co_return;
    // The name is the current time in milliseconds, so a new picture does not reuse an earlier
    // one's name unless both are picked within the same millisecond.
    const QString name = QString::number(Clock::currentMSecsSinceEpoch());
    const std::optional<QString> address =
        co_await uploadPictureWithNotices(StorageUpload::kProfileFolder, name, *file);
    // Without an address the old picture stays, both in the preview and in what save() would send.
    if (!address || !self)
        co_return;
    // The address and the bytes change together, after the upload has succeeded. Setting the bytes
    // earlier could show a picture that the next save would not store.
    m_pictureUrl = *address;
    m_pickedBytes = file->bytes;
    showPicture();
}

QCoro::Task<> ProfileSetUp::save() {
    QPointer<ProfileSetUp> self(this);
    // A press after an unclear answer stores the same registry entry, never a second one.
    if (m_sellerKey.isEmpty())
        m_sellerKey = ExactWrites::newKey();
    auto validate = [self] {
        // Only the balance can stop this save: the company, phone and address are passed on as
        // typed, even when empty. A readable balance also hides the message left by an earlier
        // refusal.
        if (!self)
            return false;
        if (readOpeningBalance(self->m_balance->text())) {
            self->m_balanceError->hide();
            return true;
        }
        self->m_balanceError->setText(openingBalanceError());
        self->m_balanceError->show();
        return false;
    };
    auto write = [self]() -> QCoro::Task<shell::SaveOutcome> {
        if (!self)
            co_return shell::SaveOutcome::failed(QStringLiteral("Oups, erreur"));
        ProfileEdits edits;
        edits.companyName = self->m_company->text();
        edits.phoneNumber = self->m_phone->text();
        edits.address = self->m_address->text();
        edits.openingBalance = self->m_balance->text();
        edits.pictureUrl = self->m_pictureUrl;
        // This form has no input for the category or the language, so the values it was opened
        // with are sent back. A new input for either must replace the matching line here, or its
        // choice would be ignored.
        edits.businessCategory = self->m_profile.businessCategory;
        edits.language = self->m_profile.language;
        edits.sellerKey = self->m_sellerKey;
        const WriteResult result = co_await saveProfileEdits(edits);
        if (result && self)
            self->m_sellerKey.clear(); // the next save is another entry
        co_return result ? shell::SaveOutcome::done() : shell::SaveOutcome::failed(profileSaveFailureText(result));
    };
    auto close = [self] {
        emit self->saved();
        if (self)
            openDashboardAlone(self);
    };
    m_balanceError->hide();
    shell::SaveRun run;
    run.form = this;
    run.button = m_continue;
    run.validate = validate;
    run.write = write;
    run.failureShown = shell::SaveRun::FailureShown::SnackBar;
    run.successText = QString::fromUtf8("Ajouté avec succès");
    run.successMs = 1000;
    // Invalidates the profile details alone, where creating a shop calls invalidateShopLists()
    // instead.
    run.refresh = [] { profileDetailsProvider().invalidate(); };
    run.close = close;
    co_await shell::runSave(std::move(run));
}

} // namespace tindrel
