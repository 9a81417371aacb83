#pragma once

#include "model/shop_models.h"
#include "shell/kit/form_fields.h"

#include <QLineEdit>
#include <QList>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;

namespace tindrel {

// The block of permission check boxes, two per row, with "Tout" first. Each
// box sets only its own flag; "Tout" sets every flag the dialog grants.
class PermissionGrid : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        QString label;
        bool UserRoleModel::*flag; // null for "Tout"
    };
    PermissionGrid(const QList<Entry>& entries, bool allIncludesArticleList, QWidget* parent = nullptr);

    void setRole(const UserRoleModel& role);
    // The flags as the boxes (and "Tout") left them.
    void applyTo(UserRoleModel& role) const;
    QCheckBox* box(const QString& label) const;

private:
    QList<Entry> m_entries;
    QList<QCheckBox*> m_boxes;
    UserRoleModel m_flags;
    bool m_allIncludesArticleList;
    bool m_updating = false;
};

// The kit's dialog around a role form (720 wide, the kit's title and close
// button); the form scrolls when the window is too short for it.
QWidget* makeRoleDialog(const QString& title, QWidget* form);

// Gives a masked field its show/hide eye, drawn like the sign-in's.
void addPasswordEye(shell::LabelledField* field);

// The rows of the new sub-user dialog and of the role details dialog: one label
// per flag, the same in both, so a permission reads alike wherever it is granted.
QList<PermissionGrid::Entry> permissionEntries();

} // namespace tindrel
