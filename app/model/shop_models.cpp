/*
 * Turns stored records into the shop's profile and user roles and back, and writes the seller
 * entry. Each fromJson() takes the record apart through the fields helpers, passing the default
 * for a value that may be missing. Each toJson() builds a whole new object with its own time
 * stamp, so a key the model does not hold is not carried over from the record read. The cash
 * balance has a reader of its own, and the roles share one table of member pointers through which
 * ownerRole() sets its flags.
 */
#include "model/shop_models.h"

#include "core/util/numbers.h"
#include "model/record_reading.h"

#include <cmath>

namespace tindrel {

namespace {

// The balance may have been written as a whole number, a decimal or as text;
// it is kept as it stands, decimals included (the journal moves it by exact amounts).
double readBalance(const Json& object, const char* key) {
    // A missing or null balance is a valid 0, whereas a value that is present but unreadable
    // throws with the key's name, so a damaged balance is not mistaken for an empty till.
    const Json* value = findMember(object, key);
    if (!value || value->is_null())
        return 0;
    // Numbers and texts take one path, by way of the textual form. The finite test below is needed
    // beside the size test, because NaN compares false with any limit and would slip through.
    const auto number = parseNumberText(textualForm(*value));
    // A balance that is no finite number, or beyond what an amount can be, cannot be kept.
    if (!number || !std::isfinite(*number) || std::fabs(*number) > 9.2e18)
        throw RecordReadError(key);
    return *number;
}

} // namespace

// The due counter is set to 1 here although the member's default is 0, and fromJson() also gives 0
// when the key is missing, so the two starting points differ.
PersonalInformationModel PersonalInformationModel::placeholder(const QString& defaultPictureUrl) {
    PersonalInformationModel p;
    const QString none = QStringLiteral("...");
    p.phoneNumber = jsonString(none);
    p.companyName = none;
    p.businessCategory = none;
    p.language = none;
    p.countryName = none;
    p.pictureUrl = defaultPictureUrl;
    p.saleInvoiceCounter = 1;
    p.purchaseInvoiceCounter = 1;
    p.purchaseArticleInvoiceCounter = 1;
    p.dueInvoiceCounter = 1;
    p.shopOpeningBalance = 0;
    p.remainingShopBalance = 0;
    return p;
}

// Only a text is made for display; the member keeps its JSON type, so toJson() still writes a
// number as a number.
QString PersonalInformationModel::phoneNumberText() const {
    return textualForm(phoneNumber);
}

PersonalInformationModel PersonalInformationModel::fromJson(const Json& json) {
    const Json& o = fields::object(json);
    PersonalInformationModel p;
    const Json* phone = findMember(o, "phoneNumber");
    // The value is copied with its type, since the pointer leads into the caller's record. Absent
    // and null both become an empty text, which the next toJson() writes in their place.
    p.phoneNumber = (phone && !phone->is_null()) ? *phone : Json(std::string());
    p.companyName = fields::textOr(o, "companyName", QString());
    p.pictureUrl = fields::textOr(o, "pictureUrl", QString());
    p.businessCategory = fields::textOr(o, "businessCategory", QString());
    p.language = fields::textOr(o, "language", QString());
    p.countryName = fields::textOr(o, "countryName", QString());
    // The key differs from the member's name; toJson() must use the same key, or the sale counter
    // would start again at 1 on the next read.
    p.saleInvoiceCounter = fields::integerOr(o, "invoiceCounter", 1);
    p.purchaseInvoiceCounter = fields::integerOr(o, "purchaseInvoiceCounter", 1);
    p.purchaseArticleInvoiceCounter = fields::integerOr(o, "purchaseArticleInvoiceCounter", 1);
    p.dueInvoiceCounter = fields::integerOr(o, "dueInvoiceCounter", 0);
    p.shopOpeningBalance = fields::integerOr(o, "shopOpeningBalance", 0);
    p.remainingShopBalance = readBalance(o, "remainingShopBalance");
    // The result is dropped because the model has no member for the time; toJson() makes a new
    // one.
    fields::integerOrAbsent(o, "time");
    return p;
}

Json PersonalInformationModel::toJson() const {
    Json j = Json::object();
    j["phoneNumber"] = phoneNumber;
    j["companyName"] = jsonString(companyName);
    j["pictureUrl"] = jsonString(pictureUrl);
    j["businessCategory"] = jsonString(businessCategory);
    j["language"] = jsonString(language);
    j["countryName"] = jsonString(countryName);
    // The casts hand Json one fixed 64-bit type: qint64 is long long, while std::int64_t is plain
    // long on some platforms.
    j["invoiceCounter"] = std::int64_t(saleInvoiceCounter);
    j["purchaseInvoiceCounter"] = std::int64_t(purchaseInvoiceCounter);
    j["purchaseArticleInvoiceCounter"] = std::int64_t(purchaseArticleInvoiceCounter);
    j["dueInvoiceCounter"] = std::int64_t(dueInvoiceCounter);
    j["shopOpeningBalance"] = std::int64_t(shopOpeningBalance);
    j["remainingShopBalance"] = moneyJson(remainingShopBalance);
    j["time"] = write::timeStamp();
    return j;
}

// A new permission needs its entry here, a larger count in the header, and its lines in fromJson()
// and toJson(). A count larger than the list would compile but leave null member pointers at the
// end, which ownerRole() would then write through.
const std::array<bool UserRoleModel::*, 18> UserRoleModel::kPermissionFlags{
    &UserRoleModel::salePermission,
    &UserRoleModel::partiesPermission,
    &UserRoleModel::purchasePermission,
    &UserRoleModel::purchaseArticlePermission,
    &UserRoleModel::purchaseArticleListPermission,
    &UserRoleModel::productPermission,
    &UserRoleModel::articlePermission,
    &UserRoleModel::profileEditPermission,
    &UserRoleModel::addExpensePermission,
    &UserRoleModel::lossProfitPermission,
    &UserRoleModel::dueListPermission,
    &UserRoleModel::stockPermission,
    &UserRoleModel::reportsPermission,
    &UserRoleModel::salesListPermission,
    &UserRoleModel::purchaseListPermission,
    &UserRoleModel::dailyTransActionPermission,
    &UserRoleModel::incomePermission,
    &UserRoleModel::ledgerPermission};

// Only the flags are set: the texts stay empty and the optional members unset, so the result
// serves for permission checks and is no complete record to store.
UserRoleModel UserRoleModel::ownerRole() {
    UserRoleModel r;
    for (bool UserRoleModel::*flag : kPermissionFlags)
        r.*flag = true;
    return r;
}

// The email, title, shop key and older flags are required, while the user id and role name may be
// missing. keyId is not read from the record and stays unset for the caller to fill.
UserRoleModel UserRoleModel::fromJson(const Json& json) {
    const Json& o = fields::object(json);
    UserRoleModel r;
    r.email = fields::requiredText(o, "email");
    r.userUid = fields::optionalText(o, "userUid");
    r.userTitle = fields::requiredText(o, "userTitle");
    r.databaseId = fields::requiredText(o, "databaseId");
    r.salePermission = fields::requiredFlag(o, "salePermission");
    r.partiesPermission = fields::requiredFlag(o, "partiesPermission");
    r.purchasePermission = fields::requiredFlag(o, "purchasePermission");
    // Flags added after the first roles were stored read as false when absent.
    r.purchaseArticlePermission = fields::flagOr(o, "purchaseArticlePermission", false);
    r.purchaseArticleListPermission = fields::flagOr(o, "purchaseArticleListPermission", false);
    r.productPermission = fields::requiredFlag(o, "productPermission");
    r.articlePermission = fields::flagOr(o, "articlePermission", false);
    r.profileEditPermission = fields::requiredFlag(o, "profileEditPermission");
    r.addExpensePermission = fields::flagOr(o, "addExpensePermission", false);
    r.lossProfitPermission = fields::requiredFlag(o, "lossProfitPermission");
    r.dueListPermission = fields::requiredFlag(o, "dueListPermission");
    r.stockPermission = fields::requiredFlag(o, "stockPermission");
    r.reportsPermission = fields::requiredFlag(o, "reportsPermission");
    r.salesListPermission = fields::requiredFlag(o, "salesListPermission");
    r.purchaseListPermission = fields::requiredFlag(o, "purchaseListPermission");
    r.dailyTransActionPermission = fields::flagOr(o, "dailyTransActionPermission", false);
    r.incomePermission = fields::flagOr(o, "incomePermission", false);
    r.ledgerPermission = fields::flagOr(o, "ledgerPermission", false);
    r.userRoleName = fields::optionalText(o, "userRoleName");
    fields::integerOrAbsent(o, "time");
    return r;
}

// Every flag is written, also those that were absent when read, so an older role gains the newer
// keys as false once it is saved again. keyId is left out, so it does not survive a round trip
// through the record.
Json UserRoleModel::toJson() const {
    Json j = Json::object();
    j["email"] = jsonString(email);
    j["userUid"] = write::orNull(userUid);
    j["userTitle"] = jsonString(userTitle);
    j["databaseId"] = jsonString(databaseId);
    j["salePermission"] = salePermission;
    j["partiesPermission"] = partiesPermission;
    j["purchasePermission"] = purchasePermission;
    j["purchaseArticlePermission"] = purchaseArticlePermission;
    j["purchaseArticleListPermission"] = purchaseArticleListPermission;
    j["productPermission"] = productPermission;
    j["articlePermission"] = articlePermission;
    j["profileEditPermission"] = profileEditPermission;
    j["addExpensePermission"] = addExpensePermission;
    j["lossProfitPermission"] = lossProfitPermission;
    j["dueListPermission"] = dueListPermission;
    j["stockPermission"] = stockPermission;
    j["reportsPermission"] = reportsPermission;
    j["salesListPermission"] = salesListPermission;
    j["purchaseListPermission"] = purchaseListPermission;
    j["userRoleName"] = write::orNull(userRoleName);
    j["dailyTransActionPermission"] = dailyTransActionPermission;
    j["incomePermission"] = incomePermission;
    j["ledgerPermission"] = ledgerPermission;
    j["time"] = write::timeStamp();
    return j;
}

// The phone number is a plain text here, unlike the profile's, which may hold a number; a caller
// copying it over needs the textual form.
Json SellerInfoModel::toJson() const {
    Json j = Json::object();
    j["phoneNumber"] = jsonString(phoneNumber);
    j["companyName"] = jsonString(companyName);
    j["pictureUrl"] = jsonString(pictureUrl);
    j["businessCategory"] = jsonString(businessCategory);
    j["language"] = jsonString(language);
    j["countryName"] = jsonString(countryName);
    j["userId"] = jsonString(userId);
    j["email"] = jsonString(email);
    j["time"] = write::timeStamp();
    return j;
}

// The match is on the end of the address, case-sensitive, after outer spaces are trimmed. "%2F" is
// an encoded slash, so the file name must be exactly default.png: an address ending in
// "%2Fmydefault.png?alt=media" counts as a real picture, and so does one with further parameters
// after "media".
bool isPlaceholderPicture(const QString& url) {
    const QString trimmed = url.trimmed();
    return trimmed.isEmpty() || trimmed.endsWith(QStringLiteral("%2Fdefault.png?alt=media"));
}

} // namespace tindrel
