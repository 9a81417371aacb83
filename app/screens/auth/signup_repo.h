#pragma once

// Account creation for a new shop owner; a new account goes on to the shop
// profile set-up, whose shop key is the new user id.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

namespace tindrel {

class SignUpRepo {
public:
    static inline const QString kBusy = QStringLiteral("Enregistrement...");
    static inline const QString kDone = QStringLiteral("Réussie");
    static inline const QString kFailed = QStringLiteral("Échec avec erreur");
    static inline const QString kOops = QStringLiteral("Oups, erreur");

    QString email;    // trimmed and lower-cased by signUp
    QString password; // emptied as soon as the attempt has used it

    // Creates the account, sets the owner's session and opens the next page
    // from `context`; reports everything itself and never throws. True on success.
    QCoro::Task<bool> signUp(QPointer<QWidget> context);
};

SignUpRepo& signUpProvider();

} // namespace tindrel
