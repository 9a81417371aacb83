#pragma once

#include "screens/user_role/user_role_service.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

class QPushButton;

namespace tindrel {

namespace shell {
class LabelledField;
}

class PermissionGrid;

// The new sub-user dialog: account, title, role name and permissions.
class AddUserRole : public QWidget {
    Q_OBJECT
public:
    explicit AddUserRole(QWidget* parent = nullptr);

    PermissionGrid* permissions() const { return m_permissions; }
    shell::LabelledField* emailField() const { return m_email; }
    shell::LabelledField* passwordField() const { return m_password; }
    shell::LabelledField* confirmationField() const { return m_confirmation; }
    shell::LabelledField* titleField() const { return m_title; }
    shell::LabelledField* roleNameField() const { return m_roleName; }
    QPushButton* createButton() const { return m_create; }

    // "Créer": checks, then creates the account and the role.
    QCoro::Task<> create();

signals:
    void created();

private:
    bool validate();
    void keep(const NewSubUser& pending);

    PermissionGrid* m_permissions;
    shell::LabelledField* m_email;
    shell::LabelledField* m_password;
    shell::LabelledField* m_confirmation;
    shell::LabelledField* m_title;
    shell::LabelledField* m_roleName;
    QPushButton* m_create;
    // What a press left for the next: the role keys chosen at the first press, and the
    // account made or perhaps made, so a press after an unclear answer finishes the same sub-user.
    NewSubUser m_pending;
};

} // namespace tindrel
