#include "bench_data.h"

#include "core/util/json.h"
#include "model/product_models.h"
#include "model/trade_models.h"

#include <QString>

using namespace tindrel;

namespace bench {

namespace {

QByteArray key(int index) {
    return "-Nbench" + QByteArray::number(index).rightJustified(9, '0');
}

AddToCartModel cartLine(int sale, int line) {
    AddToCartModel l;
    const QString code = QString::number(1000 + (sale * 7 + line) % 20000);
    l.uuid = Json(toStdString(code + QString::fromLatin1("-") + QString::number(line)));
    l.productId = Json(toStdString(code));
    l.productName = QString::fromLatin1("Produit ") + code;
    l.productBrandName = Json("Marque");
    l.subTotal = Json(toStdString(QString::number(500 + line * 250)));
    l.uniqueCheck = Json(toStdString(code));
    l.quantity = 1 + line;
    l.itemCartIndex = line;
    l.stock = 40;
    l.productPurchasePrice = Json(400 + line * 200);
    l.productContext = 0;
    l.productDetails = Json("");
    l.serialNumber = Json::array();
    return l;
}

SaleTransactionModel sale(int index) {
    SaleTransactionModel s;
    s.customerName = QString::fromLatin1("Client ") + QString::number(index % 500);
    s.customerPhone = QString::fromLatin1("77") + QString::number(1000000 + index % 500);
    s.customerType = QString::fromUtf8("Détaillant");
    s.invoiceNumber = QString::number(index + 1);
    s.purchaseDate = QString::fromLatin1("2025-01-05 14:30:00.000");
    s.discountAmount = 0;
    s.vat = 0;
    s.serviceCharge = 0;
    s.totalAmount = 1750;
    s.amountReceipt = 2000;
    s.dueAmount = 0;
    s.returnAmount = 250;
    s.lossProfit = 350;
    s.totalQuantity = 3;
    s.sellerName = QString::fromLatin1("Admin");
    s.isPaid = true;
    s.pending = false;
    s.isCanceled = false;
    s.paymentType = QString::fromLatin1("Espèces");
    QList<AddToCartModel> lines;
    lines << cartLine(index, 0) << cartLine(index, 1);
    s.productList = lines;
    return s;
}

ProductModel product(int index) {
    const QString code = QString::number(1000 + index);
    ProductModel p(QString::fromLatin1("Produit ") + code, QString::fromLatin1("Vivres"), QString(), QString(),
                   QString(), QString(), QString(), QString(), QString::fromLatin1("Marque"), code,
                   QString::number(index % 90), QString::fromLatin1("pièce"), QString::fromLatin1("750"),
                   QString::fromLatin1("500"), QString(), QString::fromLatin1("700"), QString::fromLatin1("650"),
                   QString(), QString(), QStringList(), 0);
    return p;
}

template <typename Make> QByteArray batch(int first, int count, Make make) {
    QByteArray out = "{";
    for (int i = first; i < first + count; ++i) {
        if (i > first)
            out += ',';
        out += '"' + key(i) + "\":" + dumpJson(make(i).toJson());
    }
    out += '}';
    return out;
}

} // namespace

QByteArray salesBatch(int first, int count) {
    return batch(first, count, sale);
}

QByteArray productsBatch(int first, int count) {
    return batch(first, count, product);
}

} // namespace bench
