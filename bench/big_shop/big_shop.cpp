#include "big_shop.h"

#include "cloud_fixture.h"
#include "core/util/dates.h"
#include "core/util/json.h"
#include "model/journal_models.h"
#include "model/party_models.h"
#include "model/product_models.h"
#include "model/trade_models.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

using namespace tindrel;

namespace bench::big_shop {

namespace {

constexpr int kCatalogue = 20000;
constexpr int kLines = 3;
constexpr int kCustomers = 2000;

const char* const kNames[] = {"Eau minérale",       "Jus de bissap",  "Riz parfumé",   "Huile d'arachide",
                              "Sucre en morceaux",  "Lait en poudre", "Café moulu",    "Thé vert",
                              "Savon de Marseille", "Biscuits",       "Farine de blé", "Sardines",
                              "Tomate concentrée",  "Pâtes",          "Mayonnaise"};
const char* const kCategories[] = {"Boissons", "Épicerie", "Hygiène", "Petit-déjeuner", "Conserves"};
const char* const kBrands[] = {"Kirène", "Nestlé", "Dangote", "Jumbo", "", "Vitalait"};
const char* const kUnits[] = {"Pièces (PC)", "Bouteilles (BLT)", "Kilogrammes (Kg)", "Paquets (BDL)"};
const char* const kPayments[] = {"Espèces", "Wave", "Orange Money", "Carte"};
const char* const kSellers[] = {"Admin", "Caisse 1", "Caisse 2"};

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Push-like keys: a prefix per node and the index, so they sort in creation order.
QByteArray key(char node, int index) {
    return "-N" + QByteArray(1, node) + QByteArray::number(index).rightJustified(9, '0');
}

// One sale every 40 seconds or so, over the years before now.
QString momentText(int index, int total) {
    static const QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(8, 0)).addSecs(-qint64(total) * 40);
    return storedDateText(start.addSecs(qint64(index) * 40));
}

int price(int product) {
    return 250 + (product * 37) % 9750;
}

QString code(int product) {
    return QStringLiteral("61%1").arg(product, 8, 10, QLatin1Char('0'));
}

QString productName(int product) {
    return text(kNames[product % 15]) + QLatin1Char(' ') + QString::number(product);
}

QString customerName(int party) {
    return QStringLiteral("Client %1").arg(party);
}

QString phone(int party) {
    return QStringLiteral("77%1").arg(1000000 + party);
}

ProductModel product(int i) {
    const int p = price(i);
    return ProductModel(productName(i), text(kCategories[i % 5]), QString(), QString(), QString(), QString(), QString(),
                        QString(), text(kBrands[i % 6]), code(i), QString::number((i * 7) % 60), text(kUnits[i % 4]),
                        QString::number(p), QString::number(p * 8 / 10), QString(), QString::number(p * 9 / 10),
                        QString::number(p * 95 / 100), QString(), QString(), QStringList(), std::nullopt,
                        storedDateText(QDateTime(QDate(2025, 1, 1), QTime(9, 0))), QStringLiteral("R%1").arg(i));
}

// A line as the point of sale writes it.
AddToCartModel cartLine(int sale, int line) {
    const int p = (sale * 7919 + line * 104729) % kCatalogue;
    AddToCartModel l;
    l.uuid = Json(toStdString(QStringLiteral("%1-%2").arg(sale).arg(line)));
    l.productId = Json(toStdString(code(p)));
    l.productName = productName(p);
    l.productBrandName = Json(toStdString(text(kBrands[p % 6])));
    l.subTotal = Json(toStdString(QString::number(price(p))));
    l.uniqueCheck = Json(toStdString(code(p)));
    l.quantity = 1 + (sale + line) % 3;
    l.itemCartIndex = line;
    l.stock = (p * 7) % 60;
    l.productPurchasePrice = Json(price(p) * 8 / 10);
    l.productContext = 0;
    l.productDetails = Json("");
    l.serialNumber = Json::array();
    return l;
}

SaleTransactionModel sale(int i) {
    SaleTransactionModel s;
    const int party = i % kCustomers;
    QList<AddToCartModel> lines;
    double total = 0;
    double cost = 0;
    qint64 quantity = 0;
    for (int line = 0; line < kLines; ++line) {
        const AddToCartModel l = cartLine(i, line);
        const int p = (i * 7919 + line * 104729) % kCatalogue;
        total += price(p) * double(l.quantity);
        cost += price(p) * 0.8 * double(l.quantity);
        quantity += l.quantity;
        lines.append(l);
    }
    const bool due = i % 10 == 0;
    s.customerName = party % 5 == 0 ? QStringLiteral("Client de passage") : customerName(party);
    s.customerPhone = party % 5 == 0 ? QStringLiteral("Client de passage") : phone(party);
    s.customerType = party % 3 == 0 ? text("Grossiste") : text("Détaillant");
    s.invoiceNumber = QString::number(i + 1);
    s.purchaseDate = momentText(i, 200000);
    s.discountAmount = 0;
    s.vat = 0;
    s.serviceCharge = 0;
    s.totalAmount = total;
    s.amountReceipt = due ? total / 2 : total;
    s.dueAmount = due ? total / 2 : 0;
    s.returnAmount = 0;
    s.lossProfit = total - cost;
    s.totalQuantity = quantity;
    s.sellerName = text(kSellers[i % 3]);
    s.isPaid = !due;
    s.pending = false;
    s.isCanceled = i % 97 == 0;
    s.paymentType = text(kPayments[i % 4]);
    s.productList = lines;
    return s;
}

PurchaseTransactionModel purchase(int i) {
    PurchaseTransactionModel p(QStringLiteral("Fournisseur %1").arg(i % 50), phone(900000 + i % 50),
                               text("Fournisseur"), 0.0, QString::number(i + 1), momentText(i * 10, 200000));
    QList<ProductModel> lines;
    double total = 0;
    for (int line = 0; line < 2; ++line) {
        ProductModel bought = product((i * 31 + line * 7) % kCatalogue);
        bought.productStock = QString::number(12 + line * 12);
        total += price((i * 31 + line * 7) % kCatalogue) * 0.8 * (12 + line * 12);
        lines.append(bought);
    }
    p.totalAmount = total;
    p.amountReceipt = total;
    p.dueAmount = 0;
    p.returnAmount = 0;
    p.isPaid = true;
    p.isCanceled = false;
    p.paymentType = text("Espèces");
    p.sellerName = text("Admin");
    p.productList = lines;
    return p;
}

// An article purchase of two lines, one supplier in 50, one in five still owed in part.
PurchaseArticleTransactionModel articlePurchase(int i) {
    PurchaseArticleTransactionModel p(QStringLiteral("Fournisseur %1").arg(i % 50), phone(900000 + i % 50),
                                      text("Fournisseur"), 0.0, QString::number(i + 1), momentText(i * 2, 200000));
    QList<ArticleModel> lines;
    double total = 0;
    for (int line = 0; line < 2; ++line) {
        const int item = (i * 17 + line * 5) % 2000;
        ArticleModel bought;
        bought.productName = text(kNames[item % 15]) + QStringLiteral(" (article) ") + QString::number(item);
        bought.productCode = QStringLiteral("A%1").arg(item, 6, 10, QLatin1Char('0'));
        bought.productStock = QString::number(6 + line * 6);
        bought.productUnit = text(kUnits[item % 4]);
        bought.productPurchasePrice = QString::number(price(item) * 8 / 10);
        bought.productSalePrice = QString::number(price(item));
        bought.productWholeSalePrice = bought.productSalePrice;
        bought.productDealerPrice = bought.productSalePrice;
        total += price(item) * 8 / 10 * (6 + line * 6);
        lines.append(bought);
    }
    const double due = i % 5 == 0 ? std::floor(total / 4) : 0;
    p.totalAmount = total;
    p.amountReceipt = total - due;
    p.dueAmount = due;
    p.returnAmount = 0;
    p.isPaid = due == 0;
    p.paymentType = text(kPayments[i % 4]);
    p.sellerName = text("Admin");
    p.productList = lines;
    return p;
}

CustomerModel party(int i) {
    CustomerModel c;
    const bool supplier = i % 10 == 9;
    c.customerName = supplier ? QStringLiteral("Fournisseur %1").arg(i) : customerName(i);
    c.phoneNumber = phone(i);
    c.type = supplier ? text("Fournisseur") : (i % 3 == 0 ? text("Grossiste") : text("Détaillant"));
    c.emailAddress = QString();
    c.customerAddress = text("Dakar");
    c.dueAmount = QString::number((i * 137) % 5000);
    return c;
}

DailyTransactionModel journalEntry(int i) {
    DailyTransactionModel d;
    const SaleTransactionModel s = sale(i);
    d.name = *s.customerName;
    d.date = *s.purchaseDate;
    d.type = text("Vente");
    d.id = *s.invoiceNumber;
    d.total = *s.totalAmount;
    d.paymentIn = *s.amountReceipt;
    d.paymentOut = 0;
    d.remainingBalance = 100000 + i * 10;
    d.saleTransactionModel = s;
    return d;
}

template <typename Make> QByteArray batch(char node, int first, int count, Make make) {
    QByteArray out = "{";
    for (int i = first; i < first + count; ++i) {
        if (i > first)
            out += ',';
        out += '"' + key(node, i) + "\":" + dumpJson(make(i).toJson());
    }
    out += '}';
    return out;
}

} // namespace

QByteArray products(int first, int count) {
    return batch('p', first, count, product);
}

QByteArray sales(int first, int count) {
    return batch('s', first, count, sale);
}

QByteArray purchases(int first, int count) {
    return batch('b', first, count, purchase);
}

QByteArray articlePurchases(int first, int count) {
    return batch('a', first, count, articlePurchase);
}

QByteArray parties(int first, int count) {
    return batch('c', first, count, party);
}

QByteArray journal(int first, int count) {
    return batch('j', first, count, journalEntry);
}

QString nodeOf(Batch b) {
    if (b == products)
        return QStringLiteral("Products");
    if (b == sales)
        return QStringLiteral("Sales Transition");
    if (b == purchases)
        return QStringLiteral("Purchase Transition");
    if (b == articlePurchases)
        return QStringLiteral("Purchase Article Transition");
    if (b == parties)
        return QStringLiteral("Customers");
    return QStringLiteral("Daily Transaction");
}

bool seed(CloudFixture& cloud, const QString& shopKey, const QString& idToken, Batch b, int from, int to) {
    const QUrl url = cloud.dbUrl(shopKey + QLatin1Char('/') + nodeOf(b), idToken);
    for (int first = from; first < to; first += 10000) {
        const auto reply = cloud.request("PATCH", url, b(first, std::min(10000, to - first)), {}, 600000);
        if (reply.status != 200)
            return false;
    }
    return true;
}

bool seedShop(CloudFixture& cloud, const QString& shopKey, const QString& idToken, const Size& size) {
    return seed(cloud, shopKey, idToken, products, 0, size.products) &&
           seed(cloud, shopKey, idToken, sales, 0, size.sales) &&
           seed(cloud, shopKey, idToken, purchases, 0, size.purchases) &&
           seed(cloud, shopKey, idToken, parties, 0, size.parties) &&
           seed(cloud, shopKey, idToken, journal, 0, size.journal);
}

} // namespace bench::big_shop
