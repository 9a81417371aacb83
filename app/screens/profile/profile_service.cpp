/*
 * Reads what an owner typed for the shop's profile, writes it to the server, and turns a failed
 * save into French text. Both saves follow one path: the opening balance is read first, then the
 * profile record is patched, then a seller entry is put under a key. The writes run in that order
 * and the first failure is returned as it is, so a failed second write leaves the profile already
 * changed. Nothing is kept between calls; a page that retries supplies the same seller key again.
 */
#include "profile_service.h"

#include "core/connectivity.h"
#include "core/session.h"
#include "core/storage_upload.h"
#include "core/util/clock.h"
#include "core/util/numbers.h"
#include "repository/exact_writes.h"
#include "repository/profile_writes.h"

#include <cmath>

namespace tindrel {

namespace {

const QString kCountry = QString::fromUtf8("Côte d'Ivoire");

} // namespace

// The list is built once, at the first call, and its callers share it. The first entry is a
// heading rather than a category: noCategoryChosen() returns it, so a real category must not be
// put before it.
const QStringList& businessCategories() {
    static const QStringList list = [] {
        const char* names[] = {"Catégorie d'entreprise",
                               "Chaussures",
                               "Vêtements",
                               "Pharmacie",
                               "Meubles",
                               "Cosmétiques",
                               "Blanchisserie",
                               "Commerce",
                               "Artisanat",
                               "Lavage automobile",
                               "Commerce électronique",
                               "Lunettes, OPTIC",
                               "Cafétéria",
                               "Fabrication",
                               "Épiceries",
                               "Quincailleries",
                               "Boulangeries",
                               "Restaurants",
                               "Bars",
                               "Hôtels",
                               "Coiffure",
                               "Boutiques",
                               "Stations-service",
                               "Librairies",
                               "Supermarchés",
                               "Volaille & Agro",
                               "Magasin général",
                               "Recharge mobile",
                               "Sac & Bagages",
                               "Véhicules & Pièces",
                               "Maison & Cuisine",
                               "Moto & pièces",
                               "Mobiles & gadgets",
                               "Livres & Papeterie",
                               "Sports et exercice",
                               "Cadeau, Jouets & fleurs",
                               "Animaux & Accessoires",
                               "Internet, Parabole & TV",
                               "Service & Réparation",
                               "Matériel & sanitaire",
                               "Cosmétique & Joaillerie",
                               "Informatique & Électronique",
                               "Billet de voyage et location",
                               "Epicerie, Fruits & Boulangerie",
                               "Salon de beauté",
                               "Location",
                               "Aluminium & Glass",
                               "BTP",
                               "Autres"};
        QStringList out;
        for (const char* n : names)
            out << QString::fromUtf8(n);
        return out;
    }();
    return list;
}

QString noCategoryChosen() {
    return businessCategories().first();
}

QString defaultUserPictureUrl() {
    // The object name is already percent-encoded: %20 is a space and %2F the slash, which keeps
    // folder and file in one path segment.
    return StorageUpload::storageBase() + QStringLiteral("Profile%20Picture%2Fdefault.png?alt=media");
}

QString openingBalanceError() {
    return QString::fromUtf8("Le solde d'ouverture doit être un montant positif en francs entiers (ex. 15 000).");
}

std::optional<qint64> readOpeningBalance(const QString& text) {
    if (text.trimmed().isEmpty())
        return 0;
    // Typed as the owner writes amounts: "15 000", "15000,0".
    const std::optional<double> value = readTypedNumber(text);
    // Beyond any shop's cash, and beyond exact doubles; the balance is kept whole.
    if (!value || *value < 0 || *value >= 1e15 || *value != std::trunc(*value))
        return std::nullopt;
    // The cast loses nothing: doubles hold whole numbers exactly up to 2^53, about 9.0e15, and
    // only values below 1e15 get here. So 15000 is returned as it is, while 15000.5, -1 and NaN
    // were refused above; NaN fails because it differs from itself.
    return qint64(*value);
}

QString profileSaveFailureText(const WriteResult& result) {
    // Only Refused leaves the switch, because its text needs the status code. Written gives an
    // empty text, so a caller can pass a successful result too.
    switch (result.outcome) {
    case WriteResult::Outcome::Written:
        return {};
    case WriteResult::Outcome::BadInput:
        return openingBalanceError();
    case WriteResult::Outcome::NoAnswer:
        return kOfflineText;
    case WriteResult::Outcome::Refused:
        break;
    }
    return QString::fromUtf8("Le serveur a refusé l'enregistrement (%1).").arg(result.status);
}

QCoro::Task<WriteResult> saveNewShopProfile(NewShopProfile profile, QString userId, QString email) {
    const std::optional<qint64> balance = readOpeningBalance(profile.openingBalance);
    if (!balance)
        co_return WriteResult::badInput();

    PersonalInformationModel record;
    record.phoneNumber = toStdString(profile.phoneNumber);
    record.companyName = profile.companyName;
    record.pictureUrl = defaultUserPictureUrl();
    record.businessCategory = profile.businessCategory;
    record.language = QString();
    record.countryName = kCountry;
    // ProformaListPage takes the sale counter as it stands for the number of a new sale, so a new
    // shop's first such invoice is number 1.
    record.saleInvoiceCounter = 1;
    record.purchaseInvoiceCounter = 1;
    record.purchaseArticleInvoiceCounter = 1;
    record.dueInvoiceCounter = 1;
    record.shopOpeningBalance = *balance;
    record.remainingShopBalance = *balance;
    const WriteResult written = co_await ProfileWrites::patchNewProfile(record.toJson());
    if (!written)
        co_return written;

    SellerInfoModel seller;
    seller.phoneNumber = profile.phoneNumber;
    seller.companyName = profile.companyName;
    seller.pictureUrl = record.pictureUrl;
    seller.businessCategory = profile.businessCategory;
    seller.language = QString();
    seller.countryName = kCountry;
    seller.userId = userId;
    seller.email = email;
    // A key chosen here is not handed back. A caller that may retry must pass its own, so that a
    // second press after a failed save writes to the same entry rather than adding one.
    const QString key = profile.sellerKey.isEmpty() ? ExactWrites::newKey() : profile.sellerKey;
    co_return co_await ProfileWrites::putSeller(key, seller);
}

QCoro::Task<WriteResult> saveProfileEdits(ProfileEdits edits) {
    const std::optional<qint64> balance = readOpeningBalance(edits.openingBalance);
    if (!balance)
        co_return WriteResult::badInput();

    // Only these fields are sent. Raising the opening balance from 10000 to 15000 therefore leaves
    // remainingShopBalance as it was, and the category and language go only to the seller entry
    // below.
    Json changes = Json::object();
    changes["phoneNumber"] = toStdString(edits.phoneNumber);
    changes["companyName"] = toStdString(edits.companyName);
    changes["pictureUrl"] = toStdString(edits.pictureUrl);
    changes["countryName"] = toStdString(edits.address);
    changes["shopOpeningBalance"] = *balance;
    changes["time"] = Clock::currentMSecsSinceEpoch();
    const WriteResult written = co_await ProfileWrites::patchProfile(changes);
    if (!written)
        co_return written;

    SellerInfoModel seller;
    seller.phoneNumber = edits.phoneNumber;
    seller.companyName = edits.companyName;
    seller.pictureUrl = edits.pictureUrl;
    seller.businessCategory = edits.businessCategory;
    seller.language = edits.language;
    seller.countryName = edits.address;
    // Read after the profile write has answered, so this is the user of the session at that
    // moment.
    seller.userId = session().userKey;
    seller.email = QString();
    const QString key = edits.sellerKey.isEmpty() ? ExactWrites::newKey() : edits.sellerKey;
    co_return co_await ProfileWrites::putSeller(key, seller);
}

} // namespace tindrel
