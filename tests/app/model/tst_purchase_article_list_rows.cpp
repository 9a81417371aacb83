/*
 * Tests of the rows that list the purchases of an article: the short date, the reversed order, the
 * amounts as text and the paid or due status. Stored JSON records go through
 * PurchaseArticleTransactionModel::fromJson and then articlePurchaseRows, so odd stored values are
 * followed all the way to the text shown.
 */
#include "core/util/json.h"
#include "model/purchase_article_list_rows.h"

#include <QTest>

using namespace tindrel;

class TestPurchaseArticleListRows : public QObject {
    Q_OBJECT
private slots:
    void dateText_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        // Day and month lose their leading zeros, so 2024-05-01 reads 1/5/2024. The time of day
        // may be missing or carry microseconds.
        QTest::newRow("first of May") << "2024-05-01 10:00:00.000"
                                      << "1/5/2024";
        QTest::newRow("microseconds") << "2026-12-31 23:59:59.123456"
                                      << "31/12/2026";
        QTest::newRow("date only") << "2025-01-09"
                                   << "9/1/2025";
        QTest::newRow("not a date") << "hier" << QString::fromUtf8("—");
        QTest::newRow("empty") << "" << QString::fromUtf8("—");
        // A date must exist in the calendar and not merely have the right shape. 30 February gives
        // the dash, as do plain words and an empty text.
        QTest::newRow("impossible day") << "2024-02-30 10:00:00.000" << QString::fromUtf8("—");
    }
    void dateText() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QCOMPARE(articlePurchaseDateText(stored), shown);
    }

    void missingDate() { QCOMPARE(articlePurchaseDateText(std::nullopt), QString::fromUtf8("—")); }

    // Stored A, B, C: shown C, B, A; the amounts in plain decimal form; no flag reads "Dû".
    void rowsFromStoredRecords() {
        // Record "b" gives its amounts as text and has neither isPaid nor a payment type, and "c"
        // has an unreadable date. The parse result is dereferenced at once, so this text must stay
        // valid JSON.
        const Json stored = *parseJson(QByteArrayView(
            R"({"a":{"customerName":"Sodibe","discountAmount":0,"returnAmount":0,"invoiceNumber":"1","purchaseDate":"2024-05-01 10:00:00.000",)"
            R"("paymentType":"Chèque","totalAmount":15000,"dueAmount":0,"isPaid":true},)"
            R"("b":{"customerName":"Sotrac","discountAmount":0,"returnAmount":0,"invoiceNumber":"2","purchaseDate":"2024-05-02",)"
            R"("totalAmount":"2500.5","dueAmount":"100"},)"
            R"("c":{"customerName":"Awa","discountAmount":0,"returnAmount":0,"invoiceNumber":"3","purchaseDate":"x","totalAmount":7,)"
            R"("dueAmount":7,"isPaid":false}})"));
        QList<PurchaseArticleTransactionModel> purchases;
        for (const char* key : {"a", "b", "c"})
            purchases << PurchaseArticleTransactionModel::fromJson(stored[key]);
        const QList<ArticlePurchaseRow> rows = articlePurchaseRows(purchases);
        QCOMPARE(rows.size(), 3);
        QStringList invoices, dates, totals, dues, status;
        for (const ArticlePurchaseRow& r : rows) {
            invoices << r.invoice;
            dates << r.date;
            totals << r.total;
            dues << r.due;
            status << articlePurchaseStatusText(r.paid);
        }
        QCOMPARE(invoices, (QStringList{"3", "2", "1"}));
        // purchase is the position in the list handed in: the top row shows the last of three
        // records, hence 2. It leads from a shown row back to its record in spite of the reversal.
        QCOMPARE(rows.first().purchase, 2);
        QCOMPARE(dates, (QStringList{QString::fromUtf8("—"), "2/5/2024", "1/5/2024"}));
        QCOMPARE(totals, (QStringList{"7.0", "2500.5", "15000.0"}));
        QCOMPARE(dues, (QStringList{"7.0", "100.0", "0.0"}));
        QCOMPARE(status, (QStringList{QString::fromUtf8("Dû"), QString::fromUtf8("Dû"), QString::fromUtf8("Payé")}));
        // A missing payment type reads as the text of the missing value, as the record gives it.
        QCOMPARE(rows.at(1).paymentType, QString("null"));
    }
};

QTEST_MAIN(TestPurchaseArticleListRows)
#include "tst_purchase_article_list_rows.moc"
