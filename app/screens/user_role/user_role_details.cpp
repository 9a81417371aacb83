#include "user_role_details.h"

#include "core/connectivity.h"
#include "core/http/cloud_request.h"
#include "provider/providers.h"
#include "screens/user_role/role_form.h"
#include "screens/user_role/user_role_service.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/kit/buttons.h"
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
    , m_role(role)
{
    setObjectName(QStringLiteral("userRoleDetails"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 24);
    layout->setSpacing(14);

    auto* header = new QHBoxLayout();
    auto* close = new QToolButton(this);
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Fermer"));
    connect(close, &QToolButton::clicked, this, [this] {
        if (auto* page = shell::DialogPage::of(this))
            page->close();
    });
    auto* title = new QLabel(QString::fromUtf8("Détails du rôle"), this);
    title->setStyleSheet(QStringLiteral("font-size:18px;font-weight:600;color:#0F172A;"));
    m_delete = new QToolButton(this);
    m_delete->setText(QStringLiteral("🗑"));
    m_delete->setToolTip(QStringLiteral("Supprimer"));
    m_delete->setStyleSheet(QStringLiteral("color:#DC2626;"));
    connect(m_delete, &QToolButton::clicked, this, [this] {
        QPointer<UserRoleDetails> self(this);
        shell::showCustomDialog(this, [self](shell::DialogPage* question) {
            if (self)
                self->deleteConfirmed();
            if (question)
                question->close();
        });
    });
    header->addWidget(close);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(m_delete);
    layout->addLayout(header);

    m_permissions = new PermissionGrid(permissionEntries(true), true, this);
    m_permissions->setRole(role);
    layout->addWidget(m_permissions);

    m_email = new RoleField(QStringLiteral("E-mail"), QStringLiteral("Entrez votre adresse email"), false, this);
    m_email->edit()->setText(role.email);
    m_email->edit()->setReadOnly(true);
    m_title = new RoleField(QString::fromUtf8("Titre de l'utilisateur"), QString::fromUtf8("Entrez le titre de l'utilisateur"),
                            false, this);
    m_title->edit()->setText(role.userTitle);
    m_roleName = new RoleField(QString::fromUtf8("Rôle d'utilisateur"), QString::fromUtf8("Entrez le rôle de l'utilisateur"),
                               false, this);
    m_roleName->edit()->setText(role.userRoleName.value_or(QString()));
    for (RoleField* f : {m_email, m_title, m_roleName})
        layout->addWidget(f);

    shell::BoxDecoration green;
    m_update = new shell::ButtonGlobalWithoutIcon(QString::fromUtf8("Mise à jour"), green, [this] { update(); }, this);
    layout->addWidget(m_update);

    getAllUserData();
}

QCoro::Task<> UserRoleDetails::getAllUserData()
{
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

QCoro::Task<> UserRoleDetails::update()
{
    if (!m_update->isEnabled())
        co_return;
    QPointer<UserRoleDetails> self(this);
    m_update->setEnabled(false);
    const bool online = co_await checkInternet();
    if (!self)
        co_return;
    UserRoleModel role = m_role;
    m_permissions->applyTo(role);
    role.userTitle = m_title->text();
    role.userRoleName = m_roleName->text();
    m_title->setError(QString());
    if (!online) {
        AppOverlay::showInfo(kOfflineText);
    } else if (!grantsAnyPermission(role)) {
        AppOverlay::showError(QString::fromUtf8("Vous devez donner la permission"));
    } else if (role.userTitle.trimmed().isEmpty()) {
        m_title->setError(QString::fromUtf8("Le titre de l'utilisateur ne peut pas être vide"));
    } else if (!keysKnown()) {
        AppOverlay::showError(kNotFound);
    } else {
        QString failure;
        bool done = false;
        {
            shell::BusyScope busy(QString::fromUtf8("Chargement..."));
            try {
                co_await updateSubUser(*m_shopKey, *m_sharedKey, role);
                done = true;
            } catch (const RoleSaveError& e) {
                failure = e.message();
            } catch (const RequestError&) {
                failure = kOfflineText;
            } catch (const std::exception&) {
                failure = QString::fromUtf8("Oups, erreur");
            }
        }
        if (done) {
            userRoleProvider().invalidate();
            AppOverlay::showSuccess(QString::fromUtf8("Mise à jour réussie"), 500);
            if (self) {
                emit self->changed();
                if (auto* page = shell::DialogPage::of(self))
                    page->close(true);
            }
        } else if (self) {
            AppOverlay::showSnackBar(failure, 3000, self);
        }
    }
    if (self)
        m_update->setEnabled(true);
}

QCoro::Task<> UserRoleDetails::deleteConfirmed()
{
    QPointer<UserRoleDetails> self(this);
    const bool online = co_await checkInternet();
    if (!self)
        co_return;
    if (!online) {
        AppOverlay::showInfo(kOfflineText);
        co_return;
    }
    if (!m_role.userUid || m_role.userUid->isEmpty()) {
        AppOverlay::showInfo(QString::fromUtf8("Contactez le développeur pour cette suppression."));
        co_return;
    }
    if (!m_sharedKey) {
        AppOverlay::showError(kNotFound);
        co_return;
    }
    const UserRoleModel role = m_role;
    const QString sharedKey = *m_sharedKey;
    bool deleted = false;
    QString failure;
    {
        shell::BusyScope busy(QString::fromUtf8("Un instant..."));
        try {
            deleted = co_await deleteSubUser(sharedKey, role);
            if (!deleted)
                failure = QString::fromUtf8("Un problème est survenu.");
        } catch (const RoleSaveError& e) {
            failure = e.message();
        } catch (const std::exception&) {
            failure = QString::fromUtf8("Un problème est survenu.");
        }
    }
    if (!failure.isEmpty())
        AppOverlay::showError(failure);
    if (deleted) {
        AppOverlay::showSuccess(QString::fromUtf8("Compte supprimé avec succès"));
        userRoleProvider().invalidate();
        if (self) {
            emit self->changed();
            if (auto* page = shell::DialogPage::of(self))
                page->close(true);
        }
    }
}

} // namespace tindrel
