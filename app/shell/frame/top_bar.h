#pragma once

// TopBar: the header row of every main screen's content column (page title,
// company and role, refresh, search, "Nouvelle vente", account menu), the
// sign-out sequence, and ScreenHeaderBar, the dark header with a back button
// of the full-page forms.
//
//   TopBar::Options bar;
//   bar.showSearch = true;
//   bar.onSearch = [this](const QString& text) { filter(text); };
//   bar.onRefresh = [] { productProvider().invalidate(); };
//   column->addWidget(new TopBar(bar));

#include "model/shop_models.h"
#include "provider/async_value.h"
#include "shell/kit/icons.h"

#include <QDate>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QMenu;
class QVariantAnimation;

namespace tindrel::shell {

// "Rafraîchir": an outlined button whose icon makes one turn (700 ms) per press.
class RefreshButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kTurnMs = 700;
    explicit RefreshButton(QWidget* parent = nullptr);
    double angle() const { return m_angle; }
    bool turning() const;

    void turn();

private:
    double m_angle = 0;
    QVariantAnimation* m_turn;
};

class TopBar : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool showSearch = false;
        bool showRefresh = false;
        bool refreshProfile = false;                  // the refresh also reloads the shop profile
        std::function<void(const QString&)> onSearch; // the whole text at every change
        std::function<void()> onRefresh;              // at the end of a refresh that found the network
        QString searchText;                           // the box's starting text
    };

    enum class AccountState { Loading, Loaded, Failed };
    enum class AccountItem { Profile, ExcelImport, SignOut };

    explicit TopBar(const Options& options, QWidget* parent = nullptr);

    // The title of the entry whose route holds the bar, else selectedNavTitle().
    QString pageTitle() const;
    // "<company> · <role>" once the profile has loaded; empty otherwise.
    QString companyLine() const;

    QLineEdit* searchBox() const { return m_search; }
    RefreshButton* refreshButton() const { return m_refresh; }
    QPushButton* newSaleButton() const { return m_newSale; }
    AccountState accountState() const { return m_accountState; }
    QWidget* accountArea() const { return m_account; }

    // The account menu as it would open now (owned by the bar).
    QMenu* buildAccountMenu();
    void openAccountMenu();
    // Runs a menu choice; the owner-only items do nothing for a sub-user.
    void choose(AccountItem item);

    // The refresh of the refresh button: connectivity test, profile, onRefresh.
    QCoro::Task<> refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyProfile(const AsyncValue<PersonalInformationModel>& value);
    void setAccountWidget(QWidget* widget);

    Options m_options;
    QLabel* m_title;
    QLabel* m_company;
    QLineEdit* m_search = nullptr;
    RefreshButton* m_refresh = nullptr;
    QPushButton* m_newSale = nullptr;
    QWidget* m_accountSlot;
    QWidget* m_account = nullptr;
    AccountState m_accountState = AccountState::Loading;
    std::optional<PersonalInformationModel> m_profile;
    QPointer<QMenu> m_menu;
};

// The role shown beside the company: the sub-user's title, or "Administrateur".
QString topBarRole();

// Signs out: busy "Un instant...", cloud sign-out, every preference cleared,
// session emptied, busy dismissed, "/" as the only page, the owner's role back.
// A failing step ends the sequence there, without a message.
QCoro::Task<> signOut(QWidget* context);

class ScreenHeaderBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 64;
    struct Options {
        QString backLabel;
        QString title;
        std::optional<QString> subtitle; // today's date when none; an empty one hides the line
        KitIcon icon = KitIcon::Info;
        QRgb iconColor = 0xFF16A34A;
        QRgb background = 0xFF0F172A;
        std::function<void()> onBack;
        QList<QWidget*> actions;
    };

    explicit ScreenHeaderBar(const Options& options, QWidget* parent = nullptr);

    QString subtitleText() const;
    QPushButton* backButton() const { return m_back; }

    // "EEEE d MMMM y" in French with a capital first letter: "Mardi 15 décembre 2026".
    static QString dateSubtitle(const QDate& date);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* m_back;
    QLabel* m_subtitle;
    QRgb m_background;
};

} // namespace tindrel::shell
