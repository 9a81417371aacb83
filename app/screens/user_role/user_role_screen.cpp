#include "user_role_screen.h"

#include "provider/providers.h"
#include "screens/user_role/add_user_role.h"
#include "screens/user_role/role_form.h"
#include "screens/user_role/user_role_details.h"
#include "screens/user_role/user_role_service.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/nav_table.h"
#include "shell/kit/buttons.h"
#include "shell/kit/figure_kit.h"
#include "shell/kit/flow_layout.h"
#include "shell/kit/text_block.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tindrel {

using namespace shell;

namespace {

constexpr int kCardHeight = 250;
constexpr int kCardWidthStep = 360;
constexpr int kGap = 16;

// The dialogs of the list: not closed by a tap beside them.
void openRoleDialog(QWidget* context, const QString& title, std::function<QWidget*()> make) {
    openAppDialog([title, make](DialogPage*) { return makeRoleDialog(title, make()); }, context, false);
}

} // namespace

UserCard::UserCard(const UserRoleModel& role, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent) {
    const auto pairs = userPermissions(role);
    QStringList granted;
    for (const auto& p : pairs) {
        if (p.second)
            granted << p.first;
    }
    m_avatar = role.userTitle.isEmpty() ? QStringLiteral("?") : role.userTitle.left(1).toUpper();
    m_roleName = role.userRoleName.value_or(QString()).isEmpty() ? QStringLiteral("Utilisateur") : *role.userRoleName;
    m_count = QStringLiteral("%1/%2 accès").arg(granted.size()).arg(pairs.size());

    auto* body = new QWidget();
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    auto* top = new QHBoxLayout();
    auto* avatar = plainLabel(
        m_avatar, QStringLiteral("background:#DCFCE7;color:#16A34A;border-radius:22px;font-weight:700;font-size:16px;"),
        body);
    avatar->setFixedSize(44, 44);
    avatar->setAlignment(Qt::AlignCenter);
    auto* names = new QVBoxLayout();
    auto* title = plainLabel(role.userTitle, QStringLiteral("font-weight:600;font-size:15px;color:#0F172A;"), body);
    title->setMaximumWidth(180);
    title->setText(title->fontMetrics().elidedText(role.userTitle, Qt::ElideRight, 180));
    names->addWidget(title);
    names->addWidget(plainLabel(m_roleName, QStringLiteral("color:#64748B;font-size:12px;"), body));
    top->addWidget(avatar);
    top->addLayout(names, 1);
    top->addWidget(new StatusPill(m_count, 0xFF16A34A, body));
    layout->addLayout(top);

    auto* mail = plainLabel(QStringLiteral("@ ") + role.email, QStringLiteral("color:#64748B;font-size:13px;"), body);
    layout->addWidget(mail);
    layout->addStretch(1);

    auto* pills = new QWidget(body);
    auto* flow = new FlowLayout(pills, 6);
    if (granted.isEmpty()) {
        m_pills << QString::fromUtf8("Aucun accès");
        flow->addWidget(new StatusPill(m_pills.last(), 0xFFDC2626, pills));
    } else {
        for (int i = 0; i < granted.size() && i < 5; ++i) {
            m_pills << granted[i];
            flow->addWidget(new StatusPill(granted[i], 0xFF2563EB, pills));
        }
        if (granted.size() > 5) {
            m_pills << QStringLiteral("+%1").arg(granted.size() - 5);
            flow->addWidget(new StatusPill(m_pills.last(), 0xFF64748B, pills));
        }
    }
    layout->addWidget(pills);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new HoverCard(body, std::move(onTap), this));
    setFixedHeight(kCardHeight);
}

QStringList UserCard::pillTexts() const {
    return m_pills;
}
QString UserCard::countText() const {
    return m_count;
}
QString UserCard::avatarText() const {
    return m_avatar;
}
QString UserCard::roleNameText() const {
    return m_roleName;
}

UserRoleScreen::UserRoleScreen(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("UserRoleScreen"));
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(12);

    auto* header = new QWidget(content);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(plainLabel(QStringLiteral("Utilisateurs & rôles"),
                              QStringLiteral("font-size:22px;font-weight:700;color:#0F172A;"), header));
    m_countPill = new StatusPill(QStringLiteral("0"), 0xFF2563EB, header);
    row->addWidget(m_countPill);
    row->addStretch(1);
    auto* add = makeFilledButton(QStringLiteral("Ajouter un utilisateur"), 0xFF16A34A, header);
    connect(add, &QPushButton::clicked, this, [this] { addRole(); });
    row->addWidget(add);
    column->addWidget(new FadeInUp(header, 0, 18, content));
    column->addWidget(plainLabel(
        QString::fromUtf8("Chaque utilisateur se connecte avec son propre e-mail et ne voit que les écrans autorisés."),
        QStringLiteral("color:#64748B;"), content));

    m_listArea = new QWidget(content);
    m_listLayout = new QVBoxLayout(m_listArea);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_listArea);
    column->addWidget(scroll, 1);

    TopBar::Options bar;
    bar.showSearch = false;
    bar.showRefresh = true;
    bar.onRefresh = [] { userRoleProvider().invalidate(); };
    fillWithFrame(this, NavIndex::kUserRole, bar, content);

    show(userRoleProvider().watch(this, [this](const AsyncValue<QList<UserRoleModel>>& v) { show(v); }));
}

int UserRoleScreen::columnsFor(int width) {
    return std::clamp(width / kCardWidthStep, 1, 4);
}

QString UserRoleScreen::countPillText() const {
    return m_countPill->text();
}
QString UserRoleScreen::stateText() const {
    return m_stateText;
}

void UserRoleScreen::show(const AsyncValue<QList<UserRoleModel>>& value) {
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_cards.clear();
    m_cells.clear();
    m_grid = nullptr;
    m_gridLayout = nullptr;
    m_stateText.clear();
    const QList<UserRoleModel>* roles = value.value();
    m_countPill->setText(QString::number(roles ? roles->size() : 0));

    if (value.isLoading()) {
        m_listLayout->addWidget(new SkeletonBox(300, 16, m_listArea));
        m_listLayout->addStretch(1);
        return;
    }
    if (value.hasError()) {
        m_stateText = QString::fromUtf8("Erreur de chargement.\n") + value.errorMessage();
        m_listLayout->addWidget(new EmptyState(m_stateText, KitIcon::Inbox, m_listArea));
        m_listLayout->addStretch(1);
        return;
    }
    if (!roles || roles->isEmpty()) {
        m_stateText = QStringLiteral("Aucun utilisateur secondaire.");
        auto* empty = new EmptyState(m_stateText, KitIcon::AdminShield, m_listArea);
        // One short line: wrapped in a centred cell it would be squeezed to a sliver.
        for (QLabel* label : empty->findChildren<QLabel*>()) {
            if (label->text() == m_stateText) {
                label->setWordWrap(false);
                label->setMinimumSize(label->sizeHint());
            }
        }
        m_listLayout->addWidget(empty);
        auto* first = makeTextButton(QString::fromUtf8("Créer le premier utilisateur"), 0xFF16A34A, m_listArea);
        connect(first, &QPushButton::clicked, this, [this] { addRole(); });
        m_listLayout->addWidget(first, 0, Qt::AlignHCenter);
        m_listLayout->addStretch(1);
        return;
    }
    m_grid = new QWidget(m_listArea);
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setHorizontalSpacing(kGap);
    m_gridLayout->setVerticalSpacing(kGap);
    for (int i = 0; i < roles->size(); ++i) {
        const UserRoleModel role = roles->at(i);
        auto* card = new UserCard(role, [this, role] { openRole(role); });
        m_cards << card;
        // Cards rise in one after another, eight at a time.
        auto* cell = new FadeInUp(card, (i % 8) * 50, 18);
        cell->setFixedHeight(kCardHeight); // the wrapper does not follow its child's size
        m_cells << cell;
    }
    m_columns = 0;
    layoutCards();
    m_listLayout->addWidget(m_grid);
    m_listLayout->addStretch(1);
}

void UserRoleScreen::layoutCards() {
    if (!m_gridLayout)
        return;
    const int columns = columnsFor(m_listArea->width());
    if (columns == m_columns)
        return;
    m_columns = columns;
    for (QWidget* cell : m_cells)
        m_gridLayout->removeWidget(cell);
    for (int i = 0; i < m_cells.size(); ++i)
        m_gridLayout->addWidget(m_cells[i], i / columns, i % columns);
    for (int c = 0; c < 4; ++c)
        m_gridLayout->setColumnStretch(c, c < columns ? 1 : 0);
}

void UserRoleScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutCards();
}

void UserRoleScreen::openRole(const UserRoleModel& role) {
    openRoleDialog(this, QString::fromUtf8("Détails du rôle"), [role] { return new UserRoleDetails(role); });
}

void UserRoleScreen::addRole() {
    openRoleDialog(this, QString::fromUtf8("Ajouter un rôle"), [] { return new AddUserRole(); });
}

} // namespace tindrel
