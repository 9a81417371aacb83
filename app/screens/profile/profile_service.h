#pragma once

#include "core/write_result.h"
#include "model/shop_models.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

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

struct NewShopProfile {
    QString businessCategory;
    QString companyName;
    QString phoneNumber;
    QString openingBalance; // as typed
    QString sellerKey;      // the registry entry's key, kept by the page across presses; chosen here when empty
};

// Writes the new shop's profile (counters at 1, both balances at the opening
// balance), then its seller-registry entry. BadInput, with nothing sent, when
// the opening balance does not read; the first failed write ends the save.
QCoro::Task<WriteResult> saveNewShopProfile(NewShopProfile profile, QString userId, QString email);

struct ProfileEdits {
    QString companyName;
    QString phoneNumber;
    QString address;        // stored as the profile's country name
    QString openingBalance; // as typed
    QString pictureUrl;
    QString businessCategory;
    QString language;
    QString sellerKey; // as NewShopProfile's
};

// Writes the fields the editor changes, and only those: the cash balance and
// the invoice counters are left to the sales and journal writes that own them.
// Then a seller-registry entry with the new details. Fails as saveNewShopProfile.
QCoro::Task<WriteResult> saveProfileEdits(ProfileEdits edits);

// The text the profile pages show for a failed save.
QString profileSaveFailureText(const WriteResult& result);

} // namespace tindrel
