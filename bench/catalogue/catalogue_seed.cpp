#include "catalogue_seed.h"

#include "cloud_fixture.h"
#include "core/util/dates.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace bench {

namespace {

const char* const kNames[] = {"Eau minérale",       "Jus de bissap",  "Riz parfumé",   "Huile d'arachide",
                              "Sucre en morceaux",  "Lait en poudre", "Café moulu",    "Thé vert",
                              "Savon de Marseille", "Biscuits",       "Farine de blé", "Sardines",
                              "Tomate concentrée",  "Pâtes",          "Mayonnaise"};
const char* const kCategories[] = {"Boissons", "Épicerie", "Hygiène", "Petit-déjeuner", "Conserves"};
const char* const kBrands[] = {"Kirène", "Nestlé", "Dangote", "Jumbo", "", "Vitalait"};
const char* const kUnits[] = {"Pièces (PC)", "Bouteilles (BLT)", "Kilogrammes (Kg)", "Paquets (BDL)"};

} // namespace

QByteArray catalogueBatch(int first, int count) {
    QJsonObject batch;
    const QDateTime start = QDateTime::currentDateTime().addDays(-60);
    for (int i = first; i < first + count; ++i) {
        const int price = 250 + (i * 37) % 9750;
        QJsonObject p{{"productName", QString::fromUtf8(kNames[i % 15]) + QStringLiteral(" ") + QString::number(i)},
                      {"productCategory", QString::fromUtf8(kCategories[i % 5])},
                      {"size", ""},
                      {"color", ""},
                      {"weight", ""},
                      {"capacity", ""},
                      {"type", ""},
                      {"warranty", ""},
                      {"brandName", QString::fromUtf8(kBrands[i % 6])},
                      {"productCode", QStringLiteral("61%1").arg(i, 8, 10, QLatin1Char('0'))},
                      {"productStock", QString::number((i * 7) % 60)},
                      {"productUnit", QString::fromUtf8(kUnits[i % 4])},
                      {"productSalePrice", QString::number(price)},
                      {"productPurchasePrice", QString::number(price * 8 / 10)},
                      {"productDiscount", ""},
                      {"productWholeSalePrice", QString::number(price * 9 / 10)},
                      {"productDealerPrice", QString::number(price * 95 / 100)},
                      {"productManufacturer", ""},
                      {"productPicture", ""},
                      {"serialNumber", QJsonArray()},
                      {"productContext", QJsonValue::Null},
                      {"time", qint64(1700000000000) + i},
                      {"createAt", tindrel::storedDateText(start.addSecs(qint64(i) * 240))},
                      {"itemCode", QStringLiteral("R%1").arg(i)}};
        batch.insert(QStringLiteral("p%1").arg(i, 6, 10, QLatin1Char('0')), p);
    }
    return QJsonDocument(batch).toJson(QJsonDocument::Compact);
}

bool seedCatalogue(CloudFixture& cloud, const QString& shopKey, const QString& idToken, int count) {
    const QUrl url = cloud.dbUrl(shopKey + QStringLiteral("/Products"), idToken);
    for (int first = 0; first < count; first += 2000) {
        if (cloud.patch(url, catalogueBatch(first, std::min(2000, count - first))).status != 200)
            return false;
    }
    return true;
}

} // namespace bench
