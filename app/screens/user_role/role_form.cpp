#include "role_form.h"

#include "screens/auth/auth_icons.h"
#include "screens/user_role/user_role_service.h"
#include "shell/dialogs/app_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tindrel {

QList<PermissionGrid::Entry> permissionEntries() {
    using R = UserRoleModel;
    return {
        {QStringLiteral("Tout"), nullptr},
        {QStringLiteral("Registre"), &R::ledgerPermission},
        {QStringLiteral("Modifier le profil"), &R::profileEditPermission},
        {QStringLiteral("Ventes"), &R::salePermission},
        {QStringLiteral("Parties"), &R::partiesPermission},
        {QStringLiteral("Achat"), &R::purchasePermission},
        {QStringLiteral("Produits"), &R::productPermission},
        {QStringLiteral("Paiements dus"), &R::dueListPermission},
        {QStringLiteral("Stock"), &R::stockPermission},
        {QStringLiteral("Rapports"), &R::reportsPermission},
        {QStringLiteral("Liste des ventes"), &R::salesListPermission},
        {QString::fromUtf8("Liste d'achat"), &R::purchaseListPermission},
        {QString::fromUtf8("Bénéfice et perte"), &R::lossProfitPermission},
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

namespace {

// Asks for the whole form's height; the dialog page caps it to the window.
class RoleFormScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override {
        const QWidget* form = widget();
        if (!form)
            return QScrollArea::sizeHint();
        const QSize hint = form->sizeHint();
        return {hint.width() + verticalScrollBar()->sizeHint().width(), hint.height()};
    }
};

} // namespace

QWidget* makeRoleDialog(const QString& title, QWidget* form) {
    auto* scroll = new RoleFormScroll;
    scroll->setObjectName(QStringLiteral("roleFormScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // White like the dialog's frame, whatever the page's theme gives plain widgets.
    scroll->setStyleSheet(QStringLiteral("QScrollArea#roleFormScroll{background:white;border:none;}"
                                         "QWidget#qt_scrollarea_viewport{background:white;}"));
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("roleForm"));
    form->setAttribute(Qt::WA_StyledBackground, true);
    form->setStyleSheet(form->styleSheet() + QStringLiteral("#%1{background:white;}").arg(form->objectName()));
    scroll->setWidget(form);
    shell::AppDialog::Options o;
    o.title = title;
    o.content = scroll;
    o.icon = shell::KitIcon::AdminShield;
    o.color = 0xFF16A34A;
    o.maxWidth = 720;
    o.showClose = true;
    auto* dialog = new shell::AppDialog(o);
    dialog->setObjectName(QStringLiteral("roleDialog"));
    dialog->setFixedWidth(720);
    return dialog;
}

void addPasswordEye(shell::LabelledField* field) {
    QLineEdit* edit = field->edit();
    QAction* eye = nullptr;
    for (QAction* action : edit->actions()) {
        if (action->text() == QStringLiteral("Afficher"))
            eye = action;
    }
    if (!eye)
        return;
    const QColor muted(0x64, 0x74, 0x8B);
    // Crossed eye while hidden (pressing shows it), open eye while shown.
    auto refresh = [edit, eye, muted] {
        const bool hidden = edit->echoMode() == QLineEdit::Password;
        eye->setIcon(authIcon(hidden ? AuthIcon::EyeOff : AuthIcon::Eye, muted, 20));
    };
    refresh();
    QObject::connect(eye, &QAction::triggered, edit, refresh);
}

} // namespace tindrel
