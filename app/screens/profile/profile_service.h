#pragma once

#include "model/shop_models.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace tindrel {

// The business categories offered at set-up; the first stands for no choice.
const QStringList& businessCategories();
QString noCategoryChosen();

// The picture a new shop starts with (in cloud storage).
QString defaultUserPictureUrl();

// The opening balance typed in a form: digits only, empty reads 0; anything
// else (blanks, a decimal point, a sign, too many digits) is refused.
std::optional<qint64> readOpeningBalance(const QString& text);
QString openingBalanceError();

// A save that the database did not accept, or a form refused before sending.
class ProfileSaveError : public std::runtime_error {
public:
    explicit ProfileSaveError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

struct NewShopProfile {
    QString businessCategory;
    QString companyName;
    QString phoneNumber;
    QString openingBalance; // as typed
};

// Writes the new shop's profile (counters at 1, both balances at the opening
// balance) and its seller-registry entry. Throws ProfileSaveError or RequestError.
QCoro::Task<> saveNewShopProfile(NewShopProfile profile, QString userId, QString email);

struct ProfileEdits {
    QString companyName;
    QString phoneNumber;
    QString address; // stored as the profile's country name
    QString openingBalance; // as typed
    QString pictureUrl;
    QString businessCategory;
    QString language;
};

// Writes the fields the editor changes, and only those: the cash balance and
// the invoice counters are left to the sales and journal writes that own them.
QCoro::Task<> saveProfileEdits(ProfileEdits edits);

} // namespace tindrel
