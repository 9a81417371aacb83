#pragma once

#include "model/shop_models.h"
#include "provider/async_value.h"

#include <QList>
#include <QWidget>

class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace tindrel {

namespace shell {
class StatusPill;
}

// One sub-user's card: avatar, title, role name, access count, e-mail and the
// first granted permissions.
class UserCard : public QWidget {
    Q_OBJECT
public:
    UserCard(const UserRoleModel& role, std::function<void()> onTap, QWidget* parent = nullptr);

    // The texts of the pills at the card's foot, in order.
    QStringList pillTexts() const;
    QString countText() const;
    QString avatarText() const;
    QString roleNameText() const;

private:
    QStringList m_pills;
    QString m_count;
    QString m_avatar;
    QString m_roleName;
};

// The owner's list of sub-users ("/user_role").
class UserRoleScreen : public QWidget {
    Q_OBJECT
public:
    explicit UserRoleScreen(QWidget* parent = nullptr);

    // Columns of the card grid for a list area `width` wide: 1 to 4.
    static int columnsFor(int width);

    int cardCount() const { return m_cards.size(); }
    UserCard* card(int i) const { return m_cards.value(i); }
    QString countPillText() const;
    QString stateText() const; // the empty-state or error text, when shown

    void openRole(const UserRoleModel& role);
    void addRole();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void show(const AsyncValue<QList<UserRoleModel>>& value);
    void layoutCards();

    QWidget* m_listArea;
    QVBoxLayout* m_listLayout;
    QWidget* m_grid = nullptr;
    QGridLayout* m_gridLayout = nullptr;
    shell::StatusPill* m_countPill;
    QList<UserCard*> m_cards;
    QList<QWidget*> m_cells; // the cards in their entrance animation
    QString m_stateText;
    int m_columns = 0;
};

} // namespace tindrel
