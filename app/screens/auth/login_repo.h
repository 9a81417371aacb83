#pragma once

// The sign-in sequence: authenticate, tell the owner from a sub-user through
// the shared role index, set the session and its preferences, reload the lists
// and open the dashboard.

#include "model/shop_models.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>
#include <stdexcept>

namespace tindrel {

// The role index could not be read or its answer not understood.
class RoleLookupError : public std::runtime_error {
public:
    RoleLookupError()
        : std::runtime_error("role index unreadable") {}
};

class LogInRepo {
public:
    static inline const QString kWelcome = QStringLiteral("Bienvenue !");
    static inline const QString kRoleUnreadable =
        QStringLiteral("Impossible de vérifier les droits de ce compte. Réessayez plus tard.");
    static inline const QString kFailed = QStringLiteral("Échec de la connexion. Réessayez.");
    static inline const QString kOops = QStringLiteral("Oups, erreur");

    QString email;    // trimmed and lower-cased by signIn
    QString password; // emptied as soon as the attempt has used it
    QPointer<QWidget> screen;

    // One attempt with email and password; reports everything itself (toasts,
    // snack bar over `context`) and never throws. True when signed in. Any
    // failure after the account was authenticated signs it out again.
    QCoro::Task<bool> signIn(QPointer<QWidget> context);

    // Looks the e-mail up in "Admin Panel/User Role" (query by "email"); a role
    // counts only when its "userUid" is `signedInUid` and its "databaseId" is the
    // shop named by the ID token's "shopKey" claim (set by the server for accounts
    // that a shop's owner made). Sets finalUserRoleModel, userKey and subUserTitle
    // for a sub-user. Throws RoleLookupError when the index or the token cannot be read.
    QCoro::Task<bool> checkSubUser(QString signedInUid);

    // The "shopKey" claim of an ID token's payload; empty when absent or unreadable.
    // The signature is the server's to check: this only picks which role to honour.
    static QString shopKeyClaim(const QString& idToken);

    // Invalidates the thirteen shop lists, so watchers reload with the new shop key.
    void refreshAll();

    // The role index query URL for an e-mail (form-encoded JSON strings).
    static QUrl roleQueryUrl(const QString& normalizedEmail);
};

// The single repository of the run.
LogInRepo& logInProvider();

} // namespace tindrel
