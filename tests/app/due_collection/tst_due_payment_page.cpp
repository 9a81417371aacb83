/*
 * Drives the due-collection page as a user would and then reads the database to see what was
 * booked. One harness, window, navigator and signed-in owner serve all the tests, while init()
 * rebuilds that owner's data before each test and cleanup() removes the pages it left. A test goes
 * through open(), which waits until the sales have arrived, then chooses an invoice, types an
 * amount and awaits submit(). Journal entries are written apart from the submit, so they are read
 * only once CashJournal is idle.
 */
#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "provider/providers.h"
#include "screens/due_collection/due_payment_page.h"
#include "screens/invoice/due_invoice.h"
#include "services/cash_journal.h"
#include "services/due_collection.h"
#include "shell/frame/navigator.h"
#include "shell/kit/form_fields.h"
#include "shell/overlay/app_overlay.h"
#include "test_window.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace tindrel;
using shell::AppOverlay;

// The due-collection page against tindrel-cloud: its choices and figures, its
// checks, the submit that opens the receipt, and a failed submit resumed by the next press.
class TestDuePaymentPage : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests; if a check in here fails, Qt Test skips them all. The empty page
    // pushed first is the one that cleanup() keeps at the bottom of the stack.
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_nav = new shell::Navigator([](const QString&, const QVariant&) { return new QWidget; }, &m_window);
        m_nav->setAnimated(false);
        m_nav->pushPage(new QWidget);
        showWithOverlay(m_window, {1300, 900}, m_nav);
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
    }

    void init() {
        QVERIFY(m_app.cloud().resetControl());
        // An empty path names the owner's whole tree, so this wipes what the test before booked.
        // The checks for exactly one record depend on it.
        QCOMPARE(m_app.cloud().del(dbUrl("")).status, 200);
        // The counter of 3 is the number that submitBooksAndOpensTheReceipt() expects on its
        // record. Each write is checked for 200 so that a broken setup is reported here and not as
        // a wrong figure later.
        QCOMPARE(m_app.cloud()
                     .put(dbUrl("Personal Information"),
                          "{\"companyName\":\"Boutique\",\"dueInvoiceCounter\":3,\"remainingShopBalance\":500}")
                     .status,
                 200);
        QCOMPARE(m_app.cloud()
                     .put(dbUrl("Customers/c1"), "{\"customerName\":\"Awa\",\"phoneNumber\":\"0700000001\","
                                                 "\"type\":\"Détaillant\",\"due\":\"4000\",\"remainedBalance\":\"0\"}")
                     .status,
                 200);
        // Invoice 12 exists twice, for Awa and for Bio, so a lookup by number alone would show up
        // as a change in s3. Invoice 13 has nothing due and must not be offered. Awa's due of 4000
        // is larger than the 1500 of her open invoice, which keeps the two totals apart.
        QCOMPARE(m_app.cloud()
                     .put(dbUrl("Sales Transition"),
                          "{\"s1\":{\"customerName\":\"Awa\",\"customerPhone\":\"0700000001\",\"invoiceNumber\":\"12\","
                          "\"totalAmount\":2000,\"dueAmount\":1500,\"purchaseDate\":\"2026-01-02 10:00:00.000\"},"
                          "\"s2\":{\"customerName\":\"Awa\",\"customerPhone\":\"0700000001\",\"invoiceNumber\":\"13\","
                          "\"totalAmount\":500,\"dueAmount\":0},"
                          "\"s3\":{\"customerName\":\"Bio\",\"customerPhone\":\"0700000002\",\"invoiceNumber\":\"12\","
                          "\"totalAmount\":900,\"dueAmount\":900}}")
                     .status,
                 200);
        // Invalidated after the writes, so that the next page loads these records and not values
        // kept from the test before.
        transitionProvider().invalidate();
        profileDetailsProvider().invalidate();
    }

    // Runs after each test, also after a failed one. Faults are lifted first, as one still in
    // force could keep the journal busy. The wait at the end stops a late journal entry from
    // landing in the data of the next test.
    void cleanup() {
        QVERIFY(m_app.cloud().clearFaults());
        while (m_nav->depth() > 1)
            m_nav->pop();
        m_nav->disposeRemovedPages();
        QVERIFY(QTest::qWaitFor([] { return CashJournal::instance().isIdle(); }, 30000));
    }

    void choicesFiguresAndChecks() {
        auto* page = open();
        // The party and its due from the start; "Total" is that due until an invoice is chosen.
        QCOMPARE(page->partyLine()->text(), QString::fromUtf8("Awa · Solde dû : 4 000 XOF"));
        QCOMPARE(page->totalLabel()->text(), QString("XOF 4 000"));
        // The whole due comes first, then the unpaid invoice; neither the settled invoice 13 nor
        // Bio's invoice 12 adds an entry.
        QCOMPARE(page->invoiceField()->choices(), (QStringList{QString::fromUtf8("Solde dû"), "12"}));
        awaitTask(page->submit());
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), QString("Veuillez entrer le montant"));
        page->invoiceField()->choose("12");
        QCOMPARE(page->totalLabel()->text(), QString("XOF 1 500"));
        page->chooseInvoice(QString::fromUtf8("Solde dû")); // chosen for the user: the box shows it too
        QCOMPARE(page->invoiceField()->comboBox()->currentText(), QString::fromUtf8("Solde dû"));
        QCOMPARE(page->totalLabel()->text(), QString("XOF 4 000"));
        page->chooseInvoice("12");
        QCOMPARE(page->invoiceField()->comboBox()->currentText(), QString("12"));
        // Text that is no number is treated like an empty field and gets the same message.
        type(page, "abc");
        awaitTask(page->submit());
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), QString("Veuillez entrer le montant"));
        // A body of "null" means that nothing is stored under the path: neither of the two refused
        // submits left a record.
        QVERIFY(m_app.cloud().get(dbUrl("Due Transaction")).body.trimmed() == "null");
    }

    // Nothing owed: nothing to collect, whatever is typed.
    void nothingOwed() {
        // The figures come from the party handed to the page, so 0 is shown although the stored
        // customer owes 4000.
        auto* page = open("0");
        QCOMPARE(page->partyLine()->text(), QString::fromUtf8("Awa · Solde dû : 0 XOF"));
        QCOMPARE(page->totalLabel()->text(), QString("XOF 0"));
        // With an amount typed, the message about a missing amount is ruled out and the total of 0
        // is what stops the submit.
        type(page, "500");
        awaitTask(page->submit());
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), QString("Sélectionnez une facture"));
        // A due that is no number counts as 0, as in the due list.
        auto* unreadable = open("abc");
        QCOMPARE(unreadable->totalLabel()->text(), QString("XOF 0"));
    }

    // The received amount as a person types it, against invoice 12 (1500 due).
    void receivedAsTyped_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("change");
        // With r received against 1500, change is r - 1500 and remaining is 1500 - r, neither
        // below 0: 5000 gives 3 500 and 0, while 1000.5 gives 0 and 499.5. Results print with a
        // blank between groups and a decimal point, even when a comma was typed.
        QTest::addColumn<QString>("remaining");
        QTest::newRow("digits") << "1000"
                                << "0"
                                << "500";
        QTest::newRow("a group blank") << "1 000"
                                       << "0"
                                       << "500";
        QTest::newRow("five thousand") << "5 000"
                                       << "3 500"
                                       << "0";
        // U+00A0 groups digits just as a plain blank does: 2000 - 1500 leaves 500 of change.
        QTest::newRow("no-break space") << QString::fromUtf8("2\u00A0000") << "500"
                                        << "0";
        QTest::newRow("decimal comma") << "1 000,5"
                                       << "0"
                                       << "499.5";
        QTest::newRow("decimal point") << "1000.5"
                                       << "0"
                                       << "499.5";
        QTest::newRow("all of it") << "1500"
                                   << "0"
                                   << "0";
        // The text is refused as a whole. Reading just its leading 12 would show 1 488 remaining
        // instead of empty fields.
        QTest::newRow("letters change nothing") << "12abc"
                                                << ""
                                                << "";
        QTest::newRow("a sign changes nothing") << "-500"
                                                << ""
                                                << "";
    }
    void receivedAsTyped() {
        QFETCH(QString, typed);
        QFETCH(QString, change);
        QFETCH(QString, remaining);
        auto* page = open();
        // Chosen before typing, so that the amount is measured against the 1500 of the invoice and
        // not the whole due of 4000.
        page->invoiceField()->choose("12");
        type(page, typed);
        QCOMPARE(page->changeField()->text(), change);
        QCOMPARE(page->remainingField()->text(), remaining);
    }

    void submitBooksAndOpensTheReceipt() {
        auto* page = open();
        page->invoiceField()->choose("12");
        type(page, "1 000");
        awaitTask(page->submit());
        // The receipt is awaited by its type, because it is a new page that the test holds no
        // pointer to.
        QVERIFY(QTest::qWaitFor([&] { return qobject_cast<DueInvoice*>(m_nav->currentPage()) != nullptr; }, 5000));
        const QJsonObject records = m_app.cloud().get(dbUrl("Due Transaction")).object();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.begin()->toObject().value("invoiceNumber").toString(), QString("3"));
        // No payment type is chosen in this test, so this is the one the page starts with.
        QCOMPARE(records.begin()->toObject().value("paymentType").toString(), QString("Espèce (Cash)"));
        // 1500 - 1000 leaves 500, now stored as text: a QJsonValue holding a string does not equal
        // one holding a number, so the type is checked too.
        QCOMPARE(m_app.cloud().get(dbUrl("Sales Transition/s1")).object().value("dueAmount"), QJsonValue("500"));
        QCOMPARE(m_app.cloud().get(dbUrl("Sales Transition/s3")).object().value("dueAmount").toInt(), 900);
        QCOMPARE(m_app.cloud().get(dbUrl("Customers/c1")).object().value("due"), QJsonValue("3000"));
    }

    // A refused step: the page stays with the message, its amount locked; the
    // next press finishes without booking anything twice.
    void failedSubmitResumes() {
        // The fault is good for one request. The first submit meets it when it updates the
        // customer, and the second finds the way clear.
        QVERIFY(m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                   {"method", "PATCH"},
                                                   {"match", "Customers"},
                                                   {"action", "status"},
                                                   {"status", 503},
                                                   {"times", 1}}) > 0);
        auto* page = open();
        page->invoiceField()->choose("12");
        type(page, "1000");
        awaitTask(page->submit());
        QCOMPARE(m_nav->currentPage(), page);
        QVERIFY(AppOverlay::instance(&m_window)->snackBarVisible());
        // The locked amount makes the retry finish the same payment, while the button stays
        // enabled so that it can be pressed again.
        QVERIFY(page->receivedField()->lineEdit()->isReadOnly());
        QVERIFY(page->submitButton()->isEnabled());
        awaitTask(page->submit());
        QVERIFY(QTest::qWaitFor([&] { return qobject_cast<DueInvoice*>(m_nav->currentPage()) != nullptr; }, 5000));
        // Still one record, and the due has dropped once: 4000 - 1000 = 3000, where a second
        // booking would give 2000.
        QCOMPARE(m_app.cloud().get(dbUrl("Due Transaction")).object().size(), 1);
        QCOMPARE(m_app.cloud().get(dbUrl("Customers/c1")).object().value("due"), QJsonValue("3000"));
        QCOMPARE(m_app.cloud().get(dbUrl("Sales Transition/s1")).object().value("dueAmount"), QJsonValue("500"));
        QVERIFY(QTest::qWaitFor([] { return CashJournal::instance().isIdle(); }, 30000));
        QCOMPARE(m_app.cloud().get(dbUrl("Daily Transaction")).object().size(), 1);
    }

    // The whole due offered first, and collected when no invoice is chosen:
    // the due and what is left of the opening balance move, no invoice.
    void wholeDueCollectedWithoutInvoice() {
        // Patched before the page opens. open() does not put this balance in the party it builds,
        // so the 400 expected below has to come from the stored value: 1000 - 600.
        QCOMPARE(m_app.cloud().patch(dbUrl("Customers/c1"), R"({"remainedBalance":"1000"})").status, 200);
        auto* page = open();
        QCOMPARE(page->invoiceField()->choices().first(), QString::fromUtf8("Solde dû"));
        QCOMPARE(page->chosenInvoice(), QString::fromUtf8("Solde dû"));
        QCOMPARE(page->totalLabel()->text(), QString("XOF 4 000"));
        type(page, "600");
        QCOMPARE(page->remainingField()->text(), QString("3 400"));
        awaitTask(page->submit());
        QVERIFY(QTest::qWaitFor([&] { return qobject_cast<DueInvoice*>(m_nav->currentPage()) != nullptr; }, 5000));
        const QJsonObject party = m_app.cloud().get(dbUrl("Customers/c1")).object();
        QCOMPARE(party.value("remainedBalance"), QJsonValue("400"));
        QCOMPARE(party.value("due"), QJsonValue("3400"));
        // Without a chosen invoice the payment is not spread over the open ones, so invoice 12
        // keeps its 1500.
        QCOMPARE(m_app.cloud().get(dbUrl("Sales Transition/s1")).object().value("dueAmount").toInt(), 1500);
        const QJsonObject record = m_app.cloud().get(dbUrl("Due Transaction")).object().begin()->toObject();
        // The record keeps the due as it was before the payment, 4000, not the 3400 left after it.
        QCOMPARE(record.value("totalDue").toDouble(), 4000.0);
        QCOMPARE(record.value("payDueAmount").toDouble(), 600.0);
        QVERIFY(QTest::qWaitFor([] { return CashJournal::instance().isIdle(); }, 30000));
        const QJsonObject journal = m_app.cloud().get(dbUrl("Daily Transaction")).object();
        QCOMPARE(journal.size(), 1);
        QCOMPARE(journal.begin()->toObject().value("paymentIn").toDouble(), 600.0);
    }

private:
    // Pushes a page for Awa with the given due and returns it once its choices are complete: the
    // whole due and invoice 12. Without the wait, a test could choose an invoice before the sales
    // have loaded.
    ShowDuePaymentPopUp2* open(const QString& due = "4000") {
        CustomerModel party;
        party.customerName = "Awa";
        party.phoneNumber = "0700000001";
        party.type = "Détaillant";
        party.dueAmount = due;
        auto* page = new ShowDuePaymentPopUp2(party);
        m_nav->pushPage(page);
        // QVERIFY returns without a value, which does not compile in a function that returns a
        // pointer, hence the lambda. A timeout marks the test as failed, but open() still returns
        // the page.
        [&] { QVERIFY(QTest::qWaitFor([&] { return page->invoiceField()->choices().size() == 2; }, 10000)); }();
        return page;
    }

    // setText() puts the whole text in at once and emits textChanged but not textEdited, so the
    // figures have to follow changes of the text and not just keystrokes.
    static void type(ShowDuePaymentPopUp2* page, const QString& text) {
        page->receivedField()->lineEdit()->setText(text);
    }

    // Puts the path below the owner's uid and adds the owner's token, so it works only after
    // initTestCase() has signed in. An empty path gives the uid alone, without a slash at the end.
    QUrl dbUrl(const QString& path) {
        return m_app.cloud().dbUrl(path.isEmpty() ? m_owner.uid : m_owner.uid + "/" + path, m_owner.idToken);
    }

    // Members are destroyed in reverse order, so the window with its pages goes before the harness
    // they use.
    AppHarness m_app;
    QWidget m_window;
    shell::Navigator* m_nav = nullptr;
    CloudFixture::Account m_owner;
};

QTEST_MAIN(TestDuePaymentPage)
#include "tst_due_payment_page.moc"
