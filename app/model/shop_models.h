#pragma once

// The shop and who may work in it: the shop profile ("Personal Information",
// one record with the invoice counters and the cash balance), a sub-user's
// role ("User Role", mirrored in "Admin Panel/User Role") and the seller
// registry entry ("Admin Panel/Seller List", written only).

#include "core/util/json.h"

#include <QString>
#include <array>
#include <optional>

namespace tindrel {

struct PersonalInformationModel {
    Json phoneNumber = std::string(); // text or number, written back as stored
    QString companyName;
    QString pictureUrl;
    QString businessCategory;
    QString language;
    QString countryName;
    qint64 saleInvoiceCounter = 1; // stored as "invoiceCounter"
    qint64 purchaseInvoiceCounter = 1;
    qint64 purchaseArticleInvoiceCounter = 1;
    qint64 dueInvoiceCounter = 0;
    qint64 shopOpeningBalance = 0;
    double remainingShopBalance = 0; // decimals kept, whole when whole

    // The profile of a shop that has none stored yet: "..." for the texts, the
    // default picture, every counter 1 and both balances 0.
    static PersonalInformationModel placeholder(const QString& defaultPictureUrl);

    // The phone number as shown: its textual form.
    QString phoneNumberText() const;

    static PersonalInformationModel fromJson(const Json& json);
    Json toJson() const;
};

struct UserRoleModel {
    QString email;
    std::optional<QString> userUid;
    QString userTitle;
    QString databaseId; // the owner's shop key
    bool salePermission = false;
    bool partiesPermission = false;
    bool purchasePermission = false;
    bool purchaseArticlePermission = false;
    bool purchaseArticleListPermission = false;
    bool productPermission = false;
    bool articlePermission = false;
    bool profileEditPermission = false;
    bool addExpensePermission = false;
    bool lossProfitPermission = false;
    bool dueListPermission = false;
    bool stockPermission = false;
    bool reportsPermission = false;
    bool salesListPermission = false;
    bool purchaseListPermission = false;
    bool dailyTransActionPermission = false;
    bool incomePermission = false;
    bool ledgerPermission = false;
    std::optional<QString> userRoleName;
    std::optional<QString> keyId;

    // The owner's effective role: every permission granted.
    static UserRoleModel ownerRole();

    // Every permission flag, in record order.
    static const std::array<bool UserRoleModel::*, 18> kPermissionFlags;

    static UserRoleModel fromJson(const Json& json);
    Json toJson() const;
};

struct SellerInfoModel {
    QString phoneNumber;
    QString companyName;
    QString pictureUrl;
    QString businessCategory;
    QString language;
    QString countryName;
    QString userId; // the owner's sign-in id, which is also the shop key
    QString email;

    Json toJson() const;
};

// Whether a profile's picture address is the placeholder every new profile
// starts with (or none at all), not a picture the shop uploaded.
bool isPlaceholderPicture(const QString& url);

} // namespace tindrel
