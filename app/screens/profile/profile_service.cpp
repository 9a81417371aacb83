#include "profile_service.h"

#include "core/http/cloud_request.h"
#include "core/http/db_paths.h"
#include "core/session.h"
#include "core/storage_upload.h"
#include "core/util/clock.h"

namespace tindrel {

namespace {

const QString kCountry = QString::fromUtf8("Côte d'Ivoire");

QUrl profileUrl() { return DbPath::shop(DbPath::node(QString::fromLatin1("Personal Information"))); }
QUrl sellerListUrl() { return DbPath::root(DbPath::node(QString::fromLatin1("Admin Panel/Seller List"))); }

void requireAccepted(const HttpResponse& r)
{
    if (!r.ok())
        throw ProfileSaveError(QString::fromUtf8("Le serveur a refusé l'enregistrement (%1).").arg(r.status));
}

} // namespace

const QStringList& businessCategories()
{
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

QString noCategoryChosen() { return businessCategories().first(); }

QString defaultUserPictureUrl()
{
    return StorageUpload::storageBase() + QStringLiteral("Profile%20Picture%2Fdefault.png?alt=media");
}

QString openingBalanceError() { return QString::fromUtf8("Le solde d'ouverture ne doit contenir que des chiffres."); }

std::optional<qint64> readOpeningBalance(const QString& text)
{
    if (text.isEmpty())
        return 0;
    if (text.size() > 15) // beyond any shop's cash, and beyond exact doubles
        return std::nullopt;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    return text.toLongLong();
}

QCoro::Task<> saveNewShopProfile(NewShopProfile profile, QString userId, QString email)
{
    const std::optional<qint64> balance = readOpeningBalance(profile.openingBalance);
    if (!balance)
        throw ProfileSaveError(openingBalanceError());

    PersonalInformationModel record;
    record.phoneNumber = toStdString(profile.phoneNumber);
    record.companyName = profile.companyName;
    record.pictureUrl = defaultUserPictureUrl();
    record.businessCategory = profile.businessCategory;
    record.language = QString();
    record.countryName = kCountry;
    record.saleInvoiceCounter = 1;
    record.purchaseInvoiceCounter = 1;
    record.purchaseArticleInvoiceCounter = 1;
    record.dueInvoiceCounter = 1;
    record.shopOpeningBalance = *balance;
    record.remainingShopBalance = *balance;
    requireAccepted(co_await CloudRequest::patch(profileUrl(), dumpJson(record.toJson())));

    SellerInfoModel seller;
    seller.phoneNumber = profile.phoneNumber;
    seller.companyName = profile.companyName;
    seller.pictureUrl = record.pictureUrl;
    seller.businessCategory = profile.businessCategory;
    seller.language = QString();
    seller.countryName = kCountry;
    seller.userId = userId;
    seller.email = email;
    requireAccepted(co_await CloudRequest::post(sellerListUrl(), dumpJson(seller.toJson())));
}

QCoro::Task<> saveProfileEdits(ProfileEdits edits)
{
    const std::optional<qint64> balance = readOpeningBalance(edits.openingBalance);
    if (!balance)
        throw ProfileSaveError(openingBalanceError());

    Json changes = Json::object();
    changes["phoneNumber"] = toStdString(edits.phoneNumber);
    changes["companyName"] = toStdString(edits.companyName);
    changes["pictureUrl"] = toStdString(edits.pictureUrl);
    changes["countryName"] = toStdString(edits.address);
    changes["shopOpeningBalance"] = *balance;
    changes["time"] = Clock::currentMSecsSinceEpoch();
    requireAccepted(co_await CloudRequest::patch(profileUrl(), dumpJson(changes)));

    SellerInfoModel seller;
    seller.phoneNumber = edits.phoneNumber;
    seller.companyName = edits.companyName;
    seller.pictureUrl = edits.pictureUrl;
    seller.businessCategory = edits.businessCategory;
    seller.language = edits.language;
    seller.countryName = edits.address;
    seller.userId = session().userKey;
    seller.email = QString();
    requireAccepted(co_await CloudRequest::post(sellerListUrl(), dumpJson(seller.toJson())));
}

} // namespace tindrel
