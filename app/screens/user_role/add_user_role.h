#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

class QPushButton;

namespace tindrel {

class PermissionGrid;
class RoleField;

// The new sub-user dialog: account, title, role name and permissions.
class AddUserRole : public QWidget {
    Q_OBJECT
public:
    explicit AddUserRole(QWidget* parent = nullptr);

    PermissionGrid* permissions() const { return m_permissions; }
    RoleField* emailField() const { return m_email; }
    RoleField* passwordField() const { return m_password; }
    RoleField* confirmationField() const { return m_confirmation; }
    RoleField* titleField() const { return m_title; }
    RoleField* roleNameField() const { return m_roleName; }
    QPushButton* createButton() const { return m_create; }

    // "Créer": checks, then creates the account and the role.
    QCoro::Task<> create();

signals:
    void created();

private:
    bool validate();

    PermissionGrid* m_permissions;
    RoleField* m_email;
    RoleField* m_password;
    RoleField* m_confirmation;
    RoleField* m_title;
    RoleField* m_roleName;
    QPushButton* m_create;
};

} // namespace tindrel
