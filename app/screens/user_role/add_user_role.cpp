/*
 * Builds the form that creates a sub-user with an account, a title, a role name and a set of
 * permissions. A press on the button starts create(), which hands runSave() the steps of one save:
 * check, write, refresh the role provider, close. What a failed write leaves behind is kept in
 * m_pending and given to the next attempt, so a retry continues the same creation. The page may be
 * destroyed while the write is awaited, so the steps reach it through a QPointer.
 */
#include "add_user_role.h"

#include "provider/providers.h"
#include "screens/user_role/role_form.h"
#include "screens/user_role/user_role_service.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/kit/buttons.h"
#include "shell/kit/save_run.h"
#include "shell/overlay/app_overlay.h"

#include <QPointer>
#include <QVBoxLayout>

namespace tindrel {

using shell::AppOverlay;

AddUserRole::AddUserRole(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("addUserRole"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 8, 4);
    layout->setSpacing(14);

    m_permissions = new PermissionGrid(permissionEntries(), false, this);
    layout->addWidget(m_permissions);

    m_email =
        new shell::LabelledField(QStringLiteral("E-mail"), QStringLiteral("Entrez votre adresse email"), false, this);
    m_password = new shell::LabelledField(QStringLiteral("Mot de passe"), QStringLiteral("Tapez votre mot de passe"),
                                          true, this);
    m_confirmation = new shell::LabelledField(QStringLiteral("Confirmez le mot de passe"),
                                              QStringLiteral("Entrez votre mot de passe de confirmation"), true, this);
    m_title = new shell::LabelledField(QString::fromUtf8("Titre ou nom de l'utilisateur"),
                                       QString::fromUtf8("Entrez le titre ou nom de l'utilisateur"), false, this);
    m_roleName =
        new shell::LabelledField(QString::fromUtf8("Nom du rôle"), QString::fromUtf8("Nom du rôle"), false, this);
    addPasswordEye(m_password);
    addPasswordEye(m_confirmation);
    for (shell::LabelledField* f : {m_email, m_password, m_confirmation, m_title, m_roleName})
        layout->addWidget(f);

    shell::BoxDecoration green;
    // The returned task is dropped here; a QCoro coroutine starts at once and runs on without its
    // task object.
    m_create = new shell::ButtonGlobalWithoutIcon(
        QString::fromUtf8("Créer"), green, [this] { create(); }, this);
    layout->addWidget(m_create);
}

// All four checks run before the result is formed, so every wrong field shows its error at once;
// an empty text clears an earlier error and counts as valid.
bool AddUserRole::validate() {
    m_email->setError(checkRoleEmail(m_email->text()));
    m_password->setError(checkRolePassword(m_password->text()));
    m_confirmation->setError(checkRolePasswordConfirmation(m_password->text(), m_confirmation->text()));
    m_title->setError(checkRoleTitle(m_title->text()));
    return m_email->error().isEmpty() && m_password->error().isEmpty() && m_confirmation->error().isEmpty() &&
           m_title->error().isEmpty();
}

void AddUserRole::keep(const NewSubUser& pending) {
    m_pending = pending;
    // An account may exist for this address and password: a later press must ask for the same.
    const bool locked = m_pending.accountPending();
    for (shell::LabelledField* f : {m_email, m_password, m_confirmation})
        f->edit()->setReadOnly(locked);
}

QCoro::Task<> AddUserRole::create() {
    QPointer<AddUserRole> self(this);
    // m_pending is a member, so it outlives this press and a retry passes on what the last attempt
    // left.
    m_pending.chooseKeys();
    auto validate = [self] {
        if (!self)
            return false;
        UserRoleModel role;
        self->m_permissions->applyTo(role);
        // Cleared before the test, so this permission alone does not count as a grant; write
        // clears it too, so the stored role matches the checked one.
        role.purchaseArticleListPermission = false;
        if (!grantsAnyPermission(role)) {
            AppOverlay::showError(QString::fromUtf8("Vous devez donner la permission"));
            return false;
        }
        // This calls the member that checks the fields, not the lambda of the same name. Without
        // any permission it is not reached, and the field errors stay as they were.
        return self->validate();
    };
    auto write = [self]() -> QCoro::Task<shell::SaveOutcome> {
        if (!self)
            co_return shell::SaveOutcome::failed(QString::fromUtf8("Oups, erreur"));
        UserRoleModel role;
        self->m_permissions->applyTo(role);
        role.purchaseArticleListPermission = false;
        role.userTitle = self->m_title->text();
        role.userRoleName = self->m_roleName->text();
        // The page can go away during this await, so self is tested again before it is used.
        const RoleChange change =
            co_await createSubUser(self->m_email->text(), self->m_password->text(), role, self->m_pending);
        if (!self)
            co_return shell::SaveOutcome::failed(roleChangeText(change));
        // On failure the progress is stored before the outcome is returned, so the next press
        // finds it and the account fields are already locked if need be.
        if (!change)
            self->keep(change.pending);
        co_return change ? shell::SaveOutcome::done() : shell::SaveOutcome::failed(roleChangeText(change));
    };
    // created() is emitted before the dialog closes, so directly connected listeners run while the
    // page still exists.
    auto close = [self] {
        emit self->created();
        shell::closeDialogOf(self, true);
    };
    shell::SaveRun run;
    run.form = this;
    run.button = m_create;
    run.busyText = QString::fromUtf8("Enregistrement....");
    run.validate = validate;
    run.write = write;
    run.successText = QString::fromUtf8("Ajouté avec succès");
    run.refresh = [] { userRoleProvider().invalidate(); };
    run.close = close;
    co_await shell::runSave(std::move(run));
}

} // namespace tindrel
