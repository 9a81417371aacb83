/*
 * Loads a small set of parties and payments into the database and checks what the due list makes
 * of them in customer and supplier mode. init() writes the same five parties and four payments
 * before each test and invalidates both providers, so the expected rows and sums can be worked out
 * from that one place. open() pushes a new list and returns once parties and payments have both
 * loaded; the tests then click, search or switch mode and read the table, figures and payments
 * card. The harness, window, navigator and owner are shared, and the order matters at the end,
 * where the connectivity answer is replaced for good.
 */
#include "app_harness.h"
#include "await_task.h"
#include "core/http/cloud_request.h"
#include "core/util/format.h"
#include "core/util/json.h"
#include "provider/providers.h"
#include "screens/due_collection/due_payment_page.h"
#include "screens/due_list/due_list.h"
#include "shell/frame/navigator.h"
#include "shell/kit/table_kit.h"
#include "shell/overlay/app_overlay.h"
#include "test_window.h"

#include <QDate>
#include <QPushButton>
#include <QTest>
#include <tindrel/channels/channel_names.h>
#include <tindrel/channels/method_channel.h>

using namespace tindrel;
using namespace tindrel::shell;
using namespace tindrel::channels;
using namespace std::chrono_literals;

namespace {

// Goes through the model's toJson(), so the stored record has the field names and types that the
// app itself writes. The due is passed as text.
Json party(const QString& name, const QString& phone, const QString& type, const QString& due) {
    CustomerModel p;
    p.customerName = name;
    p.phoneNumber = phone;
    p.type = type;
    p.dueAmount = due;
    return p.toJson();
}

// The date is free text, so that a test can store one that does not read. Only name, date and
// amounts are set, which leaves the name as the link between a payment and its party.
Json payment(const QString& name, const QString& date, double paid, double left) {
    DueTransactionModel t;
    t.customerName = name;
    t.purchaseDate = date;
    t.payDueAmount = paid;
    t.dueAmountAfterPay = left;
    return t.toJson();
}

// Dates are built from today's month so that the monthly figure holds whenever the tests run. The
// day is padded to two digits, 1 becoming "01", because payments are sorted by their date text.
// Days up to 28 exist in every month.
QString thisMonth(int day) {
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-")) + QString::number(day).rightJustified(2, '0') +
           QStringLiteral(" 08:00:00.000");
}

// Reads a column from top to bottom in the order shown, after sorting and filtering. A pill keeps
// its label in another field than a plain cell, so the kind decides which one is read.
QStringList texts(ModernTable* table, int column) {
    QStringList out;
    for (int row = 0; row < table->visibleRowCount(); ++row) {
        const TableCell& cell = table->shownCell(row, column);
        out << (cell.kind == TableCell::Kind::Pill ? cell.pillText : cell.text.text);
    }
    return out;
}

} // namespace

// The due list against tindrel-cloud: rows and figures of both modes, the chip
// and the search, the payments card, and the button that opens the collection.
class TestDueList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_nav = new Navigator([](const QString&, const QVariant&) { return new QWidget; }, &m_window);
        m_nav->setAnimated(false);
        m_nav->pushPage(new QWidget);
        showWithOverlay(m_window, {1366, 768}, m_nav);
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
        // Set after the sign-in, so the shorter or longer wait applies to the requests of the
        // tests and not to the sign-in itself.
        CloudRequest::config().timeout = 2500ms;
    }

    void init() {
        QVERIFY(m_app.cloud().resetControl());
        Json all = Json::object();
        // The cases are a plain debtor, a due of 0, a negative due, a supplier, and a debtor in
        // lower case whose phone has blanks. Four are customers and two of those owe, 1500 + 2500
        // = 4000, which is the total expected in customer mode.
        all["a"] = party("Awa", "0700000001", QString::fromUtf8("Détaillant"), "1500");
        all["b"] = party("bintou", "0700000002", "", "0");
        all["c"] = party("Koffi", "", "Grossiste", "-500");
        all["d"] = party("Zoé", "0500000000", "Fournisseur", "900");
        all["e"] = party("cheick", "07 08 09 10 11", "", "2500");
        QCOMPARE(m_app.cloud().put(url("Customers"), dumpJson(all)).status, 200);
        Json pays = Json::object();
        // In customer mode only p1 counts for this month, 1000: p2 is from 2020, p3 has a date
        // that does not read, and p4 belongs to the supplier, where it gives 400.
        pays["p1"] = payment("Awa", thisMonth(1), 1000, 1500);
        pays["p2"] = payment("Awa", "2020-01-05 10:00:00.000", 700, 0);
        pays["p3"] = payment("bintou", "hier", 300, 0);
        pays["p4"] = payment("Zoé", thisMonth(2), 400, 900);
        QCOMPARE(m_app.cloud().put(url("Due Transaction"), dumpJson(pays)).status, 200);
        allCustomerProvider().invalidate();
        dueTransactionProvider().invalidate();
    }

    // Goes back to the bottom page and dismisses the overlay, so that neither a page nor a message
    // of one test is still there when the next one looks.
    void cleanup() {
        QVERIFY(m_app.cloud().clearFaults());
        while (m_nav->depth() > 1)
            m_nav->pop();
        m_nav->disposeRemovedPages();
        AppOverlay::dismiss();
    }

    // Debtors only at first, largest due first; the figures count the debtors only.
    void customerRowsAndFigures() {
        DueList* screen = open();
        ModernTable* t = screen->table();
        QVERIFY(screen->customersButton()->isChecked());
        QVERIFY(screen->debtorsChip()->isChecked());
        // The first column holds the initial of the name in capitals, so "cheick" gives "C".
        QCOMPARE(texts(t, 0), (QStringList{"C", "A"}));
        QCOMPARE(texts(t, 1), (QStringList{"cheick", "Awa"}));
        QCOMPARE(t->shownCell(1, 1).text.sub, QString::fromUtf8("Détaillant"));
        QCOMPARE(texts(t, 2), (QStringList{"07 08 09 10 11", "0700000001"}));
        QCOMPARE(texts(t, 3), (QStringList{formatMoney(2500), formatMoney(1500)}));
        QCOMPARE(texts(t, 4), (QStringList{"Encaisser", "Encaisser"}));
        QCOMPARE(screen->countText(), QString("2 clients"));
        // These stay numbers, so the sums are checked apart from the way money is written.
        QCOMPARE(screen->figures().totalDue, 4000.0);
        QCOMPARE(screen->figures().debtors, 2);
        QCOMPARE(screen->figures().largestDue, 2500.0);
        QCOMPARE(
            screen->statLabels(),
            (QStringList{QString::fromUtf8("Total à encaisser"), QString::fromUtf8("Clients débiteurs"),
                         QString::fromUtf8("Encaissé ce mois-ci"), QString::fromUtf8("Plus gros solde · cheick")}));
    }

    // With the chip off, settled parties show "À jour" and their button does nothing.
    void settledPartiesWithTheChipOff() {
        DueList* screen = open();
        screen->debtorsChip()->click();
        QVERIFY(!screen->debtorsChip()->isChecked());
        ModernTable* t = screen->table();
        // The order by largest due goes on below zero: 2500, 1500, 0, -500. The supplier stays out
        // with the chip off as well.
        QCOMPARE(texts(t, 1), (QStringList{"cheick", "Awa", "bintou", "Koffi"}));
        QCOMPARE(texts(t, 3).mid(2), (QStringList{QString::fromUtf8("À jour"), QString::fromUtf8("À jour")}));
        QCOMPARE(texts(t, 0).mid(2), (QStringList{"B", "K"}));
        QCOMPARE(screen->countText(), QString("4 clients"));
        QCOMPARE(screen->figures().debtors, 2); // the chip leaves the figures alone
        // tapCell() takes the row of the source list, while 3 is Koffi's place on screen, hence
        // the conversion through sourceRowAt().
        t->tapCell(t->sourceRowAt(3), DueList::kButtonColumn);
        // That nothing happens cannot be waited for as an event, so a page opened by mistake gets
        // 200 ms to appear.
        QTest::qWait(200);
        QCOMPARE(m_nav->currentPage(), screen);
    }

    void searchNarrowsTheTable_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("debtorsOnly");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("empty");
        // Which of the two empty texts is expected follows from the chip: this one while it hides
        // settled parties, "Aucun contact." once it is off.
        const QString allSettled = QString::fromUtf8("Aucun solde dû. Tout est à jour 🎉");
        // The search matches inside the number, blanks included: "09 10" is part of "07 08 09 10
        // 11".
        QTest::newRow("part of a phone") << "09 10" << true << QStringList{"cheick"} << "1 client" << QString();
        // Blanks around the search text are dropped and case is ignored.
        QTest::newRow("capitals find lower case")
            << "  CHEI " << true << QStringList{"cheick"} << "1 client" << QString();
        QTest::newRow("settled hidden by the chip") << "bintou" << true << QStringList{} << "0 client" << allSettled;
        QTest::newRow("settled shown without it")
            << "bintou" << false << QStringList{"bintou"} << "1 client" << QString();
        QTest::newRow("nobody") << "zzz" << false << QStringList{} << "0 client"
                                << "Aucun contact.";
        // "zo" would match Zoé, but as a supplier she is left out before the search applies.
        QTest::newRow("suppliers never in customer mode") << "zo" << false << QStringList{} << "0 client"
                                                          << "Aucun contact.";
    }
    void searchNarrowsTheTable() {
        QFETCH(QString, search);
        QFETCH(bool, debtorsOnly);
        QFETCH(QStringList, names);
        QFETCH(QString, count);
        QFETCH(QString, empty);
        DueList* screen = open();
        screen->setDebtorsOnly(debtorsOnly);
        screen->setSearch(search);
        QCOMPARE(screen->countText(), count);
        QCOMPARE(screen->tableEmpty(), names.isEmpty());
        if (names.isEmpty())
            QCOMPARE(screen->emptyText(), empty);
        else
            QCOMPARE(texts(screen->table(), 1), names);
        // The figures describe all the debtors of the mode, so a search that hides them leaves the
        // count at 2.
        QCOMPARE(screen->figures().debtors, 2);
        // Emptying the search must bring back the rows that the chip allows, two with it on and
        // four with it off.
        screen->setSearch("");
        QCOMPARE(screen->countText(), debtorsOnly ? QString("2 clients") : QString("4 clients"));
    }

    void supplierMode() {
        DueList* screen = open();
        screen->suppliersButton()->click();
        QVERIFY(screen->suppliersButton()->isChecked());
        QVERIFY(!screen->customersButton()->isChecked());
        QCOMPARE(texts(screen->table(), 1), QStringList{QString::fromUtf8("Zoé")});
        // Customer rows show the type under the name; a supplier row leaves that place empty.
        QCOMPARE(screen->table()->shownCell(0, 1).text.sub, QString());
        QCOMPARE(texts(screen->table(), 4), QStringList{QString::fromUtf8("Régler")});
        QCOMPARE(screen->countText(), QString("1 fournisseur"));
        QCOMPARE(screen->paymentsTitle(), QString::fromUtf8("Derniers règlements"));
        QCOMPARE(screen->figures().paidThisMonth, 400.0);
        QCOMPARE(screen->statLabels().first(), QString::fromUtf8("Total dû aux fournisseurs"));
        // Payments are split by mode too: of the four stored, only Zoé's is shown here.
        QCOMPARE(screen->paymentsShown().size(), 1);
    }

    void noSupplierAtAll() {
        // Both the supplier and her payment go, because the payment alone would still be in the
        // data behind the monthly figure.
        QCOMPARE(m_app.cloud().del(url("Customers/d")).status, 200);
        QCOMPARE(m_app.cloud().del(url("Due Transaction/p4")).status, 200);
        allCustomerProvider().invalidate();
        // Four parties are left and all are customers, which meets the second half of the wait in
        // open().
        DueList* screen = open(4);
        screen->setSupplierMode(true);
        QVERIFY(screen->tableEmpty());
        QCOMPARE(screen->emptyText(), QString::fromUtf8("Aucun solde dû. Tout est à jour 🎉"));
        QCOMPARE(screen->countText(), QString("0 fournisseur"));
        QCOMPARE(screen->figures().totalDue, 0.0);
        QCOMPARE(screen->figures().debtors, 0);
        QCOMPARE(screen->figures().paidThisMonth, 0.0);
        // Without a debtor the label ends here, with no " · name" after it.
        QCOMPARE(screen->statLabels().last(), QString("Plus gros solde"));
        QVERIFY(screen->paymentsEmpty());
    }

    // Newest date text first (a text that is no date sorts as text); only dates of this month count.
    void paymentsCard() {
        DueList* screen = open();
        QTRY_COMPARE(screen->paymentsShown().size(), 3);
        QCOMPARE(screen->paymentsTitle(), QString("Derniers encaissements"));
        QVERIFY(!screen->paymentsEmpty());
        // "hier" comes first because a letter sorts after the digits and the order is descending.
        // Its date shows as a dash, and with 0 left the payment reads as settled.
        QCOMPARE(screen->paymentTexts(0), (QStringList{"bintou", QString::fromUtf8("— · soldé"), formatMoney(300)}));
        // With 1500 left after the payment, the text gives the rest instead of "soldé".
        QCOMPARE(screen->paymentTexts(1),
                 (QStringList{"Awa", formatTxDate(thisMonth(1)) + " · reste " + formatMoney(1500), formatMoney(1000)}));
        QCOMPARE(screen->paymentTexts(2).at(1),
                 formatTxDate(QStringLiteral("2020-01-05 10:00:00.000")) + QString::fromUtf8(" · soldé"));
        QCOMPARE(screen->figures().paidThisMonth, 1000.0);
    }

    void sixtyPaymentsShowFifty() {
        // A PUT replaces the whole node, so the four payments from init() are gone and these sixty
        // stand alone.
        Json pays = Json::object();
        // The day runs from 1 to 28 and starts again, while the minute equals i, so no two dates
        // are the same: i = 0 and i = 28 both fall on day 1, at 08:00 and 08:28.
        for (int i = 0; i < 60; ++i)
            pays[QStringLiteral("q%1").arg(i, 2, 10, QChar(u'0')).toStdString()] = payment(
                "Awa", thisMonth(1 + i % 28).replace("08:00", QStringLiteral("08:%1").arg(i % 60, 2, 10, QChar('0'))),
                10, 0);
        QCOMPARE(m_app.cloud().put(url("Due Transaction"), dumpJson(pays)).status, 200);
        dueTransactionProvider().invalidate();
        DueList* screen = open();
        // The figure adds all sixty, 60 x 10 = 600, although the card stops at fifty.
        QTRY_COMPARE(screen->figures().paidThisMonth, 600.0);
        QCOMPARE(screen->paymentsShown().size(), 50);
        // Entries count from 0, so 50 is one past the last; asking for it gives an empty list.
        QCOMPARE(screen->paymentTexts(50), QStringList());
    }

    // A failed load of the payments leaves the parties and their figures, with no payment.
    void failedPaymentsLoad() {
        // The fault is in place before the provider is invalidated, so the reload meets it. It
        // matches reads of the payments, while "Customers" does not contain the word and still
        // loads.
        QVERIFY(m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                   {"method", "GET"},
                                                   {"match", "Transaction"},
                                                   {"times", 0},
                                                   {"action", "status"},
                                                   {"status", 500}}) > 0);
        dueTransactionProvider().invalidate();
        DueList* screen = open();
        QTest::qWait(300);
        QVERIFY(screen->paymentsEmpty());
        QCOMPARE(screen->figures().paidThisMonth, 0.0);
        QCOMPARE(screen->countText(), QString("2 clients"));
    }

    // The settle button pushes the collection page of that party over the list.
    void buttonOpensTheCollection() {
        DueList* screen = open();
        ModernTable* t = screen->table();
        t->tapCell(t->sourceRowAt(1), DueList::kButtonColumn); // Awa
        QTRY_VERIFY(qobject_cast<ShowDuePaymentPopUp2*>(m_nav->currentPage()));
        auto* page = qobject_cast<ShowDuePaymentPopUp2*>(m_nav->currentPage());
        // The collection page fills its choices after it has opened, so the test waits for one
        // before leaving.
        QTRY_VERIFY(page->invoiceChoices().size() >= 1);
        m_nav->pop();
        // Compares pointers: going back must show the same list again, not a new one.
        QCOMPARE(m_nav->currentPage(), screen);
    }

    // Last: the connectivity probe stays replaced for the rest of the program.
    void offlineOnlyTells() {
        MethodChannel(m_app.hostMessenger(), names::kConnectivity)
            .setMethodCallHandler([](const MethodCall&, ResultSink r) { r.success(QString("none")); });
        // The list still loads, as only the answer of the connectivity channel is replaced and
        // requests to the database go through.
        DueList* screen = open();
        // Called directly, without a click, so that the task can be awaited and the message is
        // there when it is read.
        awaitTask(screen->collect(0));
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), QString::fromUtf8("Vérifiez votre connexion internet."));
        QCOMPARE(m_nav->currentPage(), screen);
    }

private:
    // The argument is the number of parties stored, the supplier included. With the usual 5 the
    // wait accepts 4, the customers alone, or 5.
    DueList* open(int parties = 5) {
        auto* screen = new DueList;
        m_nav->pushPage(screen);
        const int customers = parties - 1;
        // QVERIFY returns without a value and so needs a void lambda inside a function that
        // returns a pointer. After a timeout the test is marked failed, but the screen is still
        // returned.
        [&] {
            QVERIFY(QTest::qWaitFor(
                [&] {
                    // The payments card and its figure come from their own list, which may
                    // arrive after the parties.
                    return (screen->parties().size() == customers || screen->parties().size() == parties) &&
                           dueTransactionProvider().read().hasData();
                },
                10000));
        }();
        return screen;
    }

    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_owner.uid + "/" + path, m_owner.idToken); }

    // Declared before the window and so destroyed after it, which keeps the harness alive while
    // the pages go.
    AppHarness m_app;
    QWidget m_window;
    Navigator* m_nav = nullptr;
    CloudFixture::Account m_owner;
};

QTEST_MAIN(TestDueList)
#include "tst_due_list.moc"
