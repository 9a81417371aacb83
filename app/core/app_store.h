#pragma once

#include <QObject>
#include <QString>

namespace tindrel {

// The observable application store. Only the busy flag is used (the sign-in
// screens show a busy button while an authentication request runs); the other
// fields keep their defaults.
class AppStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
public:
    explicit AppStore(QObject* parent = nullptr);

    bool isDarkMode() const { return m_isDarkMode; }
    bool isLoggedIn() const { return m_isLoggedIn; }
    bool isLoading() const { return m_isLoading; }
    QString firstName() const { return m_firstName; }
    QString email() const { return m_email; }
    QString photoUrl() const { return m_photoUrl; }
    QString uid() const { return m_uid; }
    QString searchString() const { return m_searchString; }
    bool isEmailLogin() const { return m_isEmailLogin; }
    bool isTester() const { return m_isTester; }
    bool isMenuExpanded() const { return m_isMenuExpanded; }

    // Observers hear only real changes.
    void setIsLoading(bool value);

    // One field per line, "name: value", a comma after every line but the last.
    QString toString() const;

signals:
    void isLoadingChanged(bool isLoading);

private:
    bool m_isDarkMode = false;
    bool m_isLoggedIn = false;
    bool m_isLoading = false;
    QString m_firstName;
    QString m_email;
    QString m_photoUrl;
    QString m_uid;
    QString m_searchString;
    bool m_isEmailLogin = false;
    bool m_isTester = false;
    bool m_isMenuExpanded = false;
};

// The one store of the process, created at first use.
AppStore& appStore();

} // namespace tindrel
