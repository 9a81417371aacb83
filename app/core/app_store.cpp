#include "app_store.h"

#include <QStringList>

namespace tindrel {

AppStore::AppStore(QObject* parent)
    : QObject(parent) {}

void AppStore::setIsLoading(bool value) {
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    emit isLoadingChanged(value);
}

QString AppStore::toString() const {
    auto b = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
    const QStringList lines{
        QStringLiteral("isDarkMode: ") + b(m_isDarkMode),
        QStringLiteral("isLoggedIn: ") + b(m_isLoggedIn),
        QStringLiteral("isLoading: ") + b(m_isLoading),
        QStringLiteral("firstName: ") + m_firstName,
        QStringLiteral("email: ") + m_email,
        QStringLiteral("photoUrl: ") + m_photoUrl,
        QStringLiteral("uid: ") + m_uid,
        QStringLiteral("searchString: ") + m_searchString,
        QStringLiteral("isEmailLogin: ") + b(m_isEmailLogin),
        QStringLiteral("isTester: ") + b(m_isTester),
        QStringLiteral("isMenuExpanded: ") + b(m_isMenuExpanded),
    };
    return lines.join(QStringLiteral(",\n"));
}

AppStore& appStore() {
    static AppStore* store = new AppStore(); // lives for the whole run
    return *store;
}

} // namespace tindrel
