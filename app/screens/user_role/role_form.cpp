#include "role_form.h"

#include "screens/user_role/user_role_service.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tindrel {

QList<PermissionGrid::Entry> permissionEntries(bool details) {
    using R = UserRoleModel;
    return {
        {QStringLiteral("Tout"), nullptr},
        {QStringLiteral("Registre"), &R::ledgerPermission},
        {QStringLiteral("Modifier le profil"), &R::profileEditPermission},
        {QStringLiteral("Ventes"), &R::salePermission},
        {QStringLiteral("Parties"), &R::partiesPermission},
        {QStringLiteral("Achat"), &R::purchasePermission},
        {QStringLiteral("Produits"), &R::productPermission},
        {details ? QString::fromUtf8("liste d'échéance") : QStringLiteral("Paiements dus"), &R::dueListPermission},
        {QStringLiteral("Stock"), &R::stockPermission},
        {QStringLiteral("Rapports"), &R::reportsPermission},
        {QStringLiteral("Liste des ventes"), &R::salesListPermission},
        {QString::fromUtf8("Liste d'achat"), &R::purchaseListPermission},
        {details ? QString::fromUtf8("Bénéfice de perte") : QString::fromUtf8("Bénéfice et perte"),
         &R::lossProfitPermission},
        {QString::fromUtf8("Dépense"), &R::addExpensePermission},
        {QStringLiteral("Revenu"), &R::incomePermission},
        {QStringLiteral("Transaction quotidienne"), &R::dailyTransActionPermission},
    };
}

PermissionGrid::PermissionGrid(const QList<Entry>& entries, bool allIncludesArticleList, QWidget* parent)
    : QWidget(parent)
    , m_entries(entries)
    , m_allIncludesArticleList(allIncludesArticleList) {
    setObjectName(QStringLiteral("permissionGrid"));
    setStyleSheet(QStringLiteral("#permissionGrid{border:1px solid #E5E7EB;border-radius:12px;}"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(8);
    for (int i = 0; i < m_entries.size(); ++i) {
        auto* box = new QCheckBox(m_entries[i].label, this);
        m_boxes << box;
        grid->addWidget(box, i / 2, i % 2);
        const Entry entry = m_entries[i];
        connect(box, &QCheckBox::toggled, this, [this, entry](bool on) {
            if (m_updating)
                return;
            if (!entry.flag) {
                // "Tout" also covers the flags that have no box of their own.
                setAllPermissions(m_flags, on, m_allIncludesArticleList);
                m_updating = true;
                for (int j = 0; j < m_entries.size(); ++j) {
                    if (m_entries[j].flag)
                        m_boxes[j]->setChecked(m_flags.*(m_entries[j].flag));
                }
                m_updating = false;
            } else {
                m_flags.*(entry.flag) = on;
            }
        });
    }
}

void PermissionGrid::setRole(const UserRoleModel& role) {
    m_flags = role;
    m_updating = true;
    for (int i = 0; i < m_entries.size(); ++i)
        m_boxes[i]->setChecked(m_entries[i].flag ? role.*(m_entries[i].flag) : false);
    m_updating = false;
}

void PermissionGrid::applyTo(UserRoleModel& role) const {
    for (bool UserRoleModel::*flag : UserRoleModel::kPermissionFlags)
        role.*flag = m_flags.*flag;
}

QCheckBox* PermissionGrid::box(const QString& label) const {
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].label == label)
            return m_boxes[i];
    }
    return nullptr;
}

} // namespace tindrel
