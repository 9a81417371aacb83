#pragma once

#include "model/shop_models.h"

#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QPushButton;
class QToolButton;

namespace tindrel {

namespace shell {
class LabelledField;
}

class PermissionGrid;

// The role details dialog: title, role name and permissions of one sub-user,
// with update and delete.
class UserRoleDetails : public QWidget {
    Q_OBJECT
public:
    explicit UserRoleDetails(const UserRoleModel& role, QWidget* parent = nullptr);

    PermissionGrid* permissions() const { return m_permissions; }
    shell::LabelledField* titleField() const { return m_title; }
    shell::LabelledField* roleNameField() const { return m_roleName; }
    QPushButton* updateButton() const { return m_update; }
    QToolButton* deleteButton() const { return m_delete; }
    bool keysKnown() const { return m_sharedKey && m_shopKey; }

    // Finds the role's two entries (shared index and shop node).
    QCoro::Task<> getAllUserData();
    QCoro::Task<> update();
    // The deletion after the owner confirmed it.
    QCoro::Task<> deleteConfirmed();

signals:
    void loaded();
    void changed();

private:
    // The role as the dialog's fields and boxes now stand.
    UserRoleModel editedRole() const;

    UserRoleModel m_role;
    std::optional<QString> m_sharedKey;
    std::optional<QString> m_shopKey;
    PermissionGrid* m_permissions;
    shell::LabelledField* m_email;
    shell::LabelledField* m_title;
    shell::LabelledField* m_roleName;
    QPushButton* m_update;
    QToolButton* m_delete;
};

} // namespace tindrel
