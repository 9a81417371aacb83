#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/util/dates.h"
#include "core/util/json.h"
#include "model/cart.h"
#include "model/sale_edit.h"
#include "model/serial_picking.h"
#include "repository/exact_writes.h"
#include "repository/serial_writes.h"
#include "services/cash_journal.h"
#include "services/sale_cancel_service.h"
#include "services/sale_edit_service.h"
#include "services/sale_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tindrel;
using namespace std::chrono_literals;

namespace {

ProductModel phone() {
    ProductModel p;
    p.productCode = "TEL";
    p.productName = QString::fromUtf8("Téléphone");
    p.productSalePrice = "90000";
    p.productPurchasePrice = "70000";
    p.productStock = "3";
    p.serialNumber = QStringList{"IMEI-1", "IMEI-2", "IMEI-3"};
    return p;
}

} // namespace

// A phone's serial numbers (IMEI) through a sale, an edit and a cancel against
// tindrel-cloud: a number sold leaves the product exactly once, so the picker
// never offers it again; a cancel or an edit that gives one back puts it back,
// once, even when answers are lost.
class TestSoldSerials : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_account = m_app.signInNewOwner();
        QVERIFY2(m_account.valid(), qPrintable(m_app.errorString()));
        CloudRequest::config().timeout = 1500ms;
        CloudRequest::config().connectionRetryPause = 50ms;
    }

    void init() {
        QVERIFY(m_app.cloud().resetControl());
        QCOMPARE(m_app.cloud().del(url("")).status, 200);
        QCOMPARE(m_app.cloud()
                     .put(url("Personal Information"),
                          R"({"companyName":"Boutique","invoiceCounter":1,"remainingShopBalance":0})")
                     .status,
                 200);
        QCOMPARE(m_app.cloud()
                     .put(url("Products"), R"({"p1":{"productName":"Téléphone","productCode":"TEL",)"
                                           R"("productStock":"3","serialNumber":["IMEI-1","IMEI-2","IMEI-3"]}})")
                     .status,
                 200);
    }

    void cleanup() { QTRY_VERIFY_WITH_TIMEOUT(CashJournal::instance().isIdle(), 20000); }

    void saleEditCancel() {
        // Sold on hold with two numbers; the answer of the first product write is lost.
        QVERIFY(m_app.cloud().applyThenDrop("PATCH", "Products/p1") > 0);
        Cart cart;
        QCOMPARE(cart.addWithSerials(phone(), {"IMEI-1", "IMEI-2"}), CartNotice::None);
        // The picker over the cart: the line's numbers are never offered again.
        QCOMPARE(SerialPicking(phone().serialNumber, cart.lines().first().serialNumbers(), false).available(),
                 QStringList{"IMEI-3"});
        SaleRequest sale;
        sale.key = ExactWrites::newKey();
        sale.record = cart.checkout(1, storedDateTextNow()).record;
        applyPayment(sale.record, {"", "0", "180000", QString::fromUtf8("Espèce (Cash)"), true, "Admin"});
        sale.way = SaleWay::OnHold;
        QCOMPARE(awaitTask(submitSale(sale)).status, SaleOutcome::Status::Saved);
        QCOMPARE(productSerials(), QStringList{"IMEI-3"});
        QCOMPARE(stock(), QString("1"));
        QCOMPARE(offered(), QStringList{"IMEI-3"});
        // Pressed again: nothing taken twice.
        QCOMPARE(awaitTask(submitSale(sale)).status, SaleOutcome::Status::Saved);
        QCOMPARE(productSerials(), QStringList{"IMEI-3"});
        QCOMPARE(stock(), QString("1"));

        // Edited: IMEI-2 handed back, IMEI-3 sold in its place; the answer of the
        // serial write is lost once.
        QVERIFY(m_app.cloud().applyThenDrop("PATCH", "Products/p1") > 0);
        const SaleTransactionModel stored = storedSale(sale.key);
        SaleTransactionModel edited = stored;
        QList<AddToCartModel> lines = stored.productList.value();
        lines[0].setSerialNumbers({"IMEI-1", "IMEI-3"});
        edited.productList = lines;
        SaleEditRequest edit;
        edit.editId = ExactWrites::newKey();
        edit.saleKey = sale.key;
        edit.stored = stored;
        edit.record = editedSaleRecord(edited, 180000, QString::fromUtf8("Espèce (Cash)"), "Admin");
        QCOMPARE(awaitTask(submitSaleEdit(edit)).status, SaleEditOutcome::Status::Saved);
        QCOMPARE(productSerials(), QStringList{"IMEI-2"});
        QCOMPARE(stock(), QString("1"));
        QCOMPARE(offered(), QStringList{"IMEI-2"});

        // Cancelled: the two numbers sold come back, once, after a lost answer.
        QVERIFY(m_app.cloud().applyThenDrop("PATCH", "Products/p1", 2) > 0);
        const SaleActionOutcome cancelled = awaitTask(cancelSale(sale.key));
        QCOMPARE(cancelled.status, SaleActionOutcome::Status::Done);
        QCOMPARE(productSerials(), (QStringList{"IMEI-2", "IMEI-1", "IMEI-3"}));
        QCOMPARE(stock(), QString("3"));
        QCOMPARE(offered(), (QStringList{"IMEI-2", "IMEI-1", "IMEI-3"}));
        QCOMPARE(awaitTask(cancelSale(sale.key)).status, SaleActionOutcome::Status::AlreadyCancelled);
        QCOMPARE(productSerials(), (QStringList{"IMEI-2", "IMEI-1", "IMEI-3"}));
    }

    // The same change id applied twice, as after a lost answer, moves once.
    void oneChangeOnce() {
        const QString id = ExactWrites::newKey();
        QVERIFY(awaitTask(SerialWrites::moveSerials("p1", {"IMEI-2"}, {}, id)).ok());
        QCOMPARE(productSerials(), (QStringList{"IMEI-1", "IMEI-3"}));
        // Another till returns IMEI-2 meanwhile; the first change, retried, takes nothing again.
        QVERIFY(awaitTask(SerialWrites::moveSerials("p1", {}, {"IMEI-2"}, ExactWrites::newKey())).ok());
        QVERIFY(awaitTask(SerialWrites::moveSerials("p1", {"IMEI-2"}, {}, id)).ok());
        QCOMPARE(productSerials(), (QStringList{"IMEI-1", "IMEI-3", "IMEI-2"}));
        // A product deleted meanwhile is not brought back.
        const WriteResult gone = awaitTask(SerialWrites::moveSerials("p9", {}, {"X"}, ExactWrites::newKey()));
        QCOMPARE(gone.outcome, WriteResult::Outcome::BadInput);
        QCOMPARE(m_app.cloud().get(url("Products/p9")).body, QByteArray("null"));
    }

private:
    QJsonObject product() { return m_app.cloud().get(url("Products/p1")).object(); }
    QStringList productSerials() {
        QStringList out;
        for (const QJsonValue& v : product().value("serialNumber").toArray())
            out << v.toString();
        return out;
    }
    QString stock() { return product().value("productStock").toString(); }
    // What the picker offers for the product as stored now, with nothing in the cart.
    QStringList offered() {
        const ProductModel p =
            ProductModel::fromJson(*parseJson(QByteArrayView(m_app.cloud().get(url("Products/p1")).body)));
        return SerialPicking(p.serialNumber, {}, true).available();
    }
    SaleTransactionModel storedSale(const QString& key) {
        SaleTransactionModel s = SaleTransactionModel::fromJson(
            *parseJson(QByteArrayView(m_app.cloud().get(url("Sales Transition/" + key)).body)));
        s.keyId = key;
        return s;
    }

    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_account.uid + "/" + path, m_account.idToken); }

    AppHarness m_app;
    CloudFixture::Account m_account;
};

QTEST_MAIN(TestSoldSerials)
#include "tst_sold_serials.moc"
