#pragma once

// The sign-in sequence: authenticate, tell the owner from a sub-user through
// the shared role index, set the session and its preferences, reload the lists
// and open the dashboard.

#include "model/shop_models.h"

#include <QPointer>
#include <QString>
#include <QStringList>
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

// A role entry exists for this account but cannot open a shop (no "userUid", or not
// the shop the account was made for), or the account was made for a shop and has no role.
class RoleUnusableError : public std::runtime_error {
public:
    RoleUnusableError()
        : std::runtime_error("role entry unusable") {}
};

class LogInRepo {
public:
    static inline const QString kWelcome = QStringLiteral("Bienvenue !");
    static inline const QString kRoleUnreadable =
        QStringLiteral("Impossible de vérifier les droits de ce compte. Réessayez plus tard.");
    static inline const QString kRoleUnusable =
        QStringLiteral("Le rôle de ce compte est incomplet : il ne peut pas ouvrir la boutique. Demandez au "
                       "propriétaire de la boutique de recréer ce compte.");
    static inline const QString kFailed = QStringLiteral("Échec de la connexion. Réessayez.");
    static inline const QString kOops = QStringLiteral("Oups, erreur");

    QString email;    // trimmed and lower-cased by signIn
    QString password; // emptied as soon as the attempt has used it
    QPointer<QWidget> screen;

    // One attempt with email and password; reports everything itself (toasts,
    // snack bar over `context`) and never throws. True when signed in. Any
    // failure after the account was authenticated signs it out again.
    QCoro::Task<bool> signIn(QPointer<QWidget> context);

    // Looks the e-mail up in "Admin Panel/User Role" (query by "email", for the
    // lower-cased address and each of `otherForms`; e-mails compared without case);
    // a role counts only when its "userUid" is `signedInUid` and its "databaseId" is the
    // shop named by the ID token's "shopKey" claim (set by the server for accounts
    // that a shop's owner made). Sets finalUserRoleModel, userKey and subUserTitle
    // for a sub-user. Throws RoleLookupError when the index or the token cannot be read,
    // RoleUnusableError when an entry for this account (no "userUid", or its own) cannot be
    // used or the account was made for a shop and has no usable role.
    QCoro::Task<bool> checkSubUser(QString signedInUid, QStringList otherForms = {});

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
