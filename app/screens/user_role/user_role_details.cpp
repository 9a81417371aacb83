#include "user_role_details.h"

#include "provider/providers.h"
#include "screens/user_role/role_form.h"
#include "screens/user_role/user_role_service.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/kit/buttons.h"
#include "shell/kit/save_run.h"
#include "shell/overlay/app_overlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tindrel {

using shell::AppOverlay;

namespace {
const QString kNotFound = QString::fromUtf8("Ce rôle est introuvable. Rechargez la liste puis réessayez.");
}

UserRoleDetails::UserRoleDetails(const UserRoleModel& role, QWidget* parent)
    : QWidget(parent)
    , m_role(role) {
    setObjectName(QStringLiteral("userRoleDetails"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 8, 4);
    layout->setSpacing(14);

    auto* header = new QHBoxLayout();
    m_delete = new QToolButton(this);
    m_delete->setObjectName(QStringLiteral("deleteRole"));
    m_delete->setIcon(shell::kitIcon(shell::KitIcon::Delete, QColor(0xDC, 0x26, 0x26), 22));
    m_delete->setIconSize(QSize(22, 22));
    m_delete->setText(QStringLiteral("Supprimer"));
    m_delete->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_delete->setToolTip(QStringLiteral("Supprimer"));
    m_delete->setCursor(Qt::PointingHandCursor);
    m_delete->setStyleSheet(QStringLiteral("QToolButton{color:#DC2626;border:none;border-radius:8px;padding:4px 8px;}"
                                           "QToolButton:hover{background:#FEE2E2;}"));
    connect(m_delete, &QToolButton::clicked, this, [this] {
        QPointer<UserRoleDetails> self(this);
        shell::showCustomDialog(this, [self](shell::DialogPage* question) {
            if (self)
                self->deleteConfirmed();
            if (question)
                question->close();
        });
    });
    header->addStretch(1);
    header->addWidget(m_delete);
    layout->addLayout(header);

    m_permissions = new PermissionGrid(permissionEntries(), true, this);
    m_permissions->setRole(role);
    layout->addWidget(m_permissions);

    m_email =
        new shell::LabelledField(QStringLiteral("E-mail"), QStringLiteral("Entrez votre adresse email"), false, this);
    m_email->edit()->setText(role.email);
    m_email->edit()->setReadOnly(true);
    m_title = new shell::LabelledField(QString::fromUtf8("Titre de l'utilisateur"),
                                       QString::fromUtf8("Entrez le titre de l'utilisateur"), false, this);
    m_title->edit()->setText(role.userTitle);
    m_roleName = new shell::LabelledField(QString::fromUtf8("Rôle d'utilisateur"),
                                          QString::fromUtf8("Entrez le rôle de l'utilisateur"), false, this);
    m_roleName->edit()->setText(role.userRoleName.value_or(QString()));
    for (shell::LabelledField* f : {m_email, m_title, m_roleName})
        layout->addWidget(f);

    shell::BoxDecoration green;
    m_update = new shell::ButtonGlobalWithoutIcon(
        QString::fromUtf8("Mise à jour"), green, [this] { update(); }, this);
    layout->addWidget(m_update);

    getAllUserData();
}

QCoro::Task<> UserRoleDetails::getAllUserData() {
    QPointer<UserRoleDetails> self(this);
    const UserRoleModel role = m_role;
    std::optional<QString> shared;
    std::optional<QString> own;
    try {
        shared = co_await findSharedRoleKey(role);
        own = co_await findShopRoleKey(role);
    } catch (...) {
    }
    if (!self)
        co_return;
    m_sharedKey = shared;
    m_shopKey = own;
    emit loaded();
}

UserRoleModel UserRoleDetails::editedRole() const {
    UserRoleModel role = m_role;
    m_permissions->applyTo(role);
    role.userTitle = m_title->text();
    role.userRoleName = m_roleName->text();
    return role;
}

QCoro::Task<> UserRoleDetails::update() {
    QPointer<UserRoleDetails> self(this);
    auto validate = [self] {
        if (!self)
            return false;
        const UserRoleModel role = self->editedRole();
        self->m_title->setError(QString());
        if (!grantsAnyPermission(role)) {
            AppOverlay::showError(QString::fromUtf8("Vous devez donner la permission"));
            return false;
        }
        if (role.userTitle.trimmed().isEmpty()) {
            self->m_title->setError(QString::fromUtf8("Le titre de l'utilisateur ne peut pas être vide"));
            return false;
        }
        if (!self->keysKnown()) {
            AppOverlay::showError(kNotFound);
            return false;
        }
        return true;
    };
    auto write = [self]() -> QCoro::Task<shell::SaveOutcome> {
        if (!self)
            co_return shell::SaveOutcome::failed(QString::fromUtf8("Oups, erreur"));
        const RoleChange change = co_await updateSubUser(*self->m_shopKey, *self->m_sharedKey, self->editedRole());
        co_return change ? shell::SaveOutcome::done() : shell::SaveOutcome::failed(roleChangeText(change));
    };
    auto close = [self] {
        emit self->changed();
        shell::closeDialogOf(self, true);
    };
    shell::SaveRun run;
    run.form = this;
    run.button = m_update;
    run.validate = validate;
    run.write = write;
    run.failureShown = shell::SaveRun::FailureShown::SnackBar;
    run.successText = QString::fromUtf8("Mise à jour réussie");
    run.successMs = 500;
    run.refresh = [] { userRoleProvider().invalidate(); };
    run.close = close;
    co_await shell::runSave(std::move(run));
}

QCoro::Task<> UserRoleDetails::deleteConfirmed() {
    QPointer<UserRoleDetails> self(this);
    auto validate = [self] {
        if (!self)
            return false;
        if (!self->m_role.userUid || self->m_role.userUid->isEmpty()) {
            AppOverlay::showInfo(QString::fromUtf8("Contactez le développeur pour cette suppression."));
            return false;
        }
        if (!self->m_sharedKey) {
            AppOverlay::showError(kNotFound);
            return false;
        }
        return true;
    };
    auto write = [self]() -> QCoro::Task<shell::SaveOutcome> {
        if (!self)
            co_return shell::SaveOutcome::failed(QString::fromUtf8("Un problème est survenu."));
        const RoleChange change = co_await deleteSubUser(*self->m_sharedKey, self->m_role);
        co_return change ? shell::SaveOutcome::done() : shell::SaveOutcome::failed(roleChangeText(change));
    };
    auto close = [self] {
        emit self->changed();
        shell::closeDialogOf(self, true);
    };
    shell::SaveRun run;
    run.form = this;
    run.button = m_delete;
    run.busyText = QString::fromUtf8("Un instant...");
    run.validate = validate;
    run.write = write;
    run.failureText = QString::fromUtf8("Un problème est survenu.");
    run.successText = QString::fromUtf8("Compte supprimé avec succès");
    run.refresh = [] { userRoleProvider().invalidate(); };
    run.close = close;
    co_await shell::runSave(std::move(run));
}

} // namespace tindrel
