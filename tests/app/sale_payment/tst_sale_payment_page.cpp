/*
 * Drives the payment page as a seller would, with real key and mouse events, then reads back both
 * the widgets and the cloud's stored data to judge the result. One harness, account and window
 * serve the whole run, while init() wipes and refills the account before each row, so rows don't
 * depend on each other. open() pushes a page and collects its closing results in m_closed, and a
 * replaced ticket hook collects records in m_tickets. From there a test types an amount, triggers
 * a save, waits for its ending and compares stored sales, stock and navigator pages. Saves run
 * asynchronously, so waits must come before checks on their outcome.
 */
#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/platform/printer_detection.h"
#include "model/cart.h"
#include "provider/providers.h"
#include "screens/invoice/invoice_kit.h"
#include "screens/invoice/sale_invoice.h"
#include "screens/invoice_preview/invoice_documents_hook.h"
#include "screens/sale_hooks/sale_hooks.h"
#include "screens/sale_payment/sale_payment_page.h"
#include "services/cash_journal.h"
#include "services/sale_service.h"
#include "shell/frame/navigator.h"
#include "shell/kit/form_fields.h"
#include "shell/overlay/app_overlay.h"
#include "test_window.h"

#include <QComboBox>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace tindrel;
using namespace std::chrono_literals;
using shell::AppOverlay;

// QTest keeps data columns as QVariant, so SaleWay must be a known metatype before
// addColumn<SaleWay>() and QFETCH can use it. The macro has to stay at global scope, outside the
// anonymous namespace.
Q_DECLARE_METATYPE(SaleWay)

namespace {

// Builds one cart line with a fixed stock of 10, whatever init() stores for the product. Pain has
// 5 in the cloud, and laterStepRefused() expects 4 after selling one: that is 5 - 1, not the
// line's 10 - 1.
AddToCartModel line(const QString& code, const QString& name, const QString& price, qint64 quantity) {
    AddToCartModel l;
    l.productId = Json(code.toStdString());
    l.productName = name;
    l.subTotal = Json(price.toStdString());
    l.quantity = quantity;
    l.productPurchasePrice = Json(100.0);
    l.stock = 10;
    return l;
}

// Cola x2 at 500 and Pain x1 at 500: 1500, made out to the walk-in customer.
SaleTransactionModel sale(double total = 1500) {
    // The total is set apart from the lines, so a row may ask for 0 or 16846.6 while the lines
    // still add up to 1500. Invoice number 5 matches the invoiceCounter that init() stores.
    SaleTransactionModel s;
    s.customerName = kWalkInName;
    s.customerPhone = kWalkInName;
    s.customerType = kRetailType;
    s.invoiceNumber = QStringLiteral("5");
    s.purchaseDate = QStringLiteral("2026-03-01 10:00:00.000");
    s.totalAmount = total;
    s.vat = 0;
    s.serviceCharge = 0;
    s.discountAmount = 0;
    s.productList = QList<AddToCartModel>{line("A1", "Cola", "500", 2), line("B2", "Pain", "500", 1)};
    return s;
}

// Sends one key event to the amount field, as a keyboard would.
void key(QWidget* target, QEvent::Type type, int code, Qt::KeyboardModifiers modifiers = {}, bool autoRepeat = false,
         const QString& text = {}) {
    // Unlike QTest::keyClick(), which sends a press and a release, this sends a single event and
    // can mark it as a repeat. sendEvent() delivers at once and takes no ownership, so the event
    // may live on the stack and callers can check the page right after.
    QKeyEvent event(type, code, modifiers, text, autoRepeat);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace

// The payment page of a new sale against tindrel-cloud: its figures, its
// keys, one sale per press, each way's ending and a refused save resumed.
class TestSalePaymentPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_account = m_app.signInNewOwner();
        QVERIFY2(m_account.valid(), qPrintable(m_app.errorString()));
        // Short limits let a request that gets no answer fail within the tests' own waits, such as
        // the 15 s in refusedSaleResumes().
        CloudRequest::config().timeout = 1500ms;
        CloudRequest::config().connectionRetryPause = 50ms;
        // An empty printer list keeps the results independent of the printers installed on the
        // machine that runs the tests.
        ReceiptPrinterDetection::shared().setPrinterSource(
            []() -> QCoro::Task<QList<PrinterDescriptor>> { co_return QList<PrinterDescriptor>{}; });
        // Every named route becomes a bare QWidget, so /posSale and /saleList are only
        // placeholders here. The tests recognise them by route name or pointer, never by content.
        m_nav = new shell::Navigator(
            [this](const QString& name, const QVariant&) -> QWidget* {
                m_asked << name;
                return new QWidget;
            },
            &m_window);
        // With animation off, a page change is complete when the call returns; cancelCloses()
        // checks the depth straight after its click.
        m_nav->setAnimated(false);
        showWithOverlay(m_window, {1366, 768}, m_nav);
    }

    // Runs before each test function and again before each data row. A failed check here returns
    // early, which leaves the rest of the setup undone.
    void init() {
        QVERIFY(m_app.cloud().resetControl());
        // The empty path addresses the account's root, so this removes the sales and proformas of
        // the previous row. A leftover sale would let the waits for salesStored() == 1 pass before
        // the new one is saved.
        QCOMPARE(m_app.cloud().del(url("")).status, 200);
        // Counter 5 is the start value for the invoice checks: a completed sale moves it to 6, as
        // refusedSaleResumes() verifies.
        QCOMPARE(m_app.cloud()
                     .put(url("Personal Information"),
                          R"({"companyName":"Boutique","invoiceCounter":5,"remainingShopBalance":1000})")
                     .status,
                 200);
        // Stock is stored as text, and the tests compare it as text. The standard sale takes two
        // Cola and one Pain, so 10 becomes "8" and 5 becomes "4".
        QCOMPARE(m_app.cloud()
                     .put(url("Products"), R"({"p1":{"productName":"Cola","productCode":"A1","productStock":"10"},)"
                                           R"("p2":{"productName":"Pain","productCode":"B2","productStock":"5"}})")
                     .status,
                 200);
        // The profile was just written behind the provider's back, so whatever it holds from an
        // earlier row must be dropped.
        profileDetailsProvider().invalidate();
        // The log is cleared after the setup requests, so count() and logHas() see only what the
        // test itself causes.
        QVERIFY(m_app.cloud().clearLog());
        // Leaves one page on the stack, the depth of 1 that the closing tests expect to return to.
        m_nav->replaceAll(QStringLiteral("/posSale"));
        m_nav->disposeRemovedPages();
        m_asked.clear();
        // Tests compare m_closed as a whole list, so a leftover "OK" would satisfy the Space wait
        // at once or make the list too long.
        m_closed.clear();
        m_tickets.clear();
        InvoiceDocuments documents;
        // Records the sale instead of producing a ticket. The co_return makes the lambda a
        // coroutine, which ends without waiting for anything.
        documents.saleTicket = [this](QPointer<QWidget>, SaleTransactionModel record,
                                      PersonalInformationModel) -> QCoro::Task<> {
            m_tickets << record;
            co_return;
        };
        setInvoiceDocuments(documents);
        // The overlay may not exist yet, hence the null check. Old messages are taken down so that
        // they aren't mistaken for those of the next test.
        if (AppOverlay* overlay = AppOverlay::instance(&m_window)) {
            overlay->hideToast();
            overlay->dismissSnackBar();
        }
    }

    void cleanup() {
        // Faults are lifted before the wait below, so cash journal work still under way isn't held
        // up by them.
        QVERIFY(m_app.cloud().clearFaults());
        setInvoiceDocuments({});
        // The next init() wipes the account; journal work still running then could write into the
        // fresh data of another test.
        QVERIFY(QTest::qWaitFor([] { return CashJournal::instance().isIdle(); }, 30000));
    }

    // What the fields show for what is typed, key by key.
    void changeAndDue_data() {
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("typed"); // "<" erases one character, "!" the whole text
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("due");
        QTest::newRow("fresh page") << 1500.0 << ""
                                    << ""
                                    << "0"
                                    << "1 500";
        QTest::newRow("more than the total") << 1500.0 << "2000"
                                             << "2000"
                                             << "500"
                                             << "0";
        // 16846.6 has no exact binary form, so the subtraction can carry a tiny error; the field
        // must still show the plain 3 153.4.
        QTest::newRow("change of 20 000 on 16 846.6") << 16846.6 << "20000"
                                                      << "20000"
                                                      << "3 153.4"
                                                      << "0";
        QTest::newRow("the total exactly") << 1500.0 << "1500"
                                           << "1500"
                                           << "0"
                                           << "0";
        QTest::newRow("less than the total") << 1500.0 << "1000"
                                             << "1000"
                                             << "0"
                                             << "500";
        // Select-all and Delete go from 2000 to empty in one change. An empty field doesn't
        // recompute the figures, so the change for 2000 stays: 2000 - 1500 = 500.
        QTest::newRow("whole text erased: unchanged") << 1500.0 << "2000!"
                                                      << ""
                                                      << "500"
                                                      << "0";
        // The four Backspaces pass through 200, 20 and 2 before the field is empty. The last
        // amount computed is 2, so the due stays at 1500 - 2 = 1498 rather than returning to 1500.
        QTest::newRow("erased key by key") << 1500.0 << "2000<<<<"
                                           << ""
                                           << "0"
                                           << "1 498";
        // Only the digits 1, 2 and 5 get through, giving 125 and a due of 1500 - 125 = 1375.
        QTest::newRow("letters, signs, point dropped") << 1500.0 << "1a2-+.,5e"
                                                       << "125"
                                                       << "0"
                                                       << "1 375";
        // With a total of 0 there is nothing due even though nothing has been typed.
        QTest::newRow("free lines") << 0.0 << ""
                                    << ""
                                    << "0"
                                    << "0";
        QTest::newRow("decimal total") << 1250.5 << "2000"
                                       << "2000"
                                       << "749.5"
                                       << "0";
    }
    void changeAndDue() {
        QFETCH(double, total);
        QFETCH(QString, typed);
        QFETCH(QString, received);
        QFETCH(QString, change);
        QFETCH(QString, due);
        ShowPaymentPopUp* page = open(sale(total));
        // Characters go in one at a time because the figures depend on each intermediate text, not
        // just on the final one.
        for (const QChar c : typed) {
            if (c == '<') {
                QTest::keyClick(page->receivedEdit(), Qt::Key_Backspace);
            } else if (c == '!') {
                // Replaces the whole text in a single edit, which Backspace can't do; the
                // "unchanged" row depends on this difference.
                page->receivedEdit()->selectAll();
                QTest::keyClick(page->receivedEdit(), Qt::Key_Delete);
            } else {
                QTest::keyClicks(page->receivedEdit(), QString(c));
            }
        }
        QCOMPARE(page->receivedEdit()->text(), received);
        QCOMPARE(page->changeEdit()->text(), change);
        QCOMPARE(page->dueEdit()->text(), due);
    }

    void summaryAndChoices() {
        // The figures agree with each other: 3 x 500 = 1500, plus 100.5 VAT and 100 service, less
        // 50 discount, gives 1650.5.
        SaleTransactionModel s = sale(1650.5);
        s.productList = QList<AddToCartModel>{line("A1", "Cola", "500", 3)};
        s.vat = 100.5;
        s.serviceCharge = 100;
        s.discountAmount = 50;
        ShowPaymentPopUp* page = open(s);
        using Row = QPair<QString, QString>;
        // The first row counts cart lines, not pieces: three Cola on one line show as "1".
        const QList<Row> expected{{"Produit total", "1"},     {"Montant total", "XOF 1 500"},
                                  {"TVA / TPS", "XOF 100.5"}, {"Expédition et service", "XOF 100"},
                                  {"Réduction", "XOF 50"},    {"Total", "XOF 1 650.5"}};
        QCOMPARE(page->summaryRows(), expected);
        QCOMPARE(page->paymentType(), QString("Espèce (Cash)"));
        QCOMPARE(page->paymentTypeField()->choices(),
                 (QStringList{"Espèce (Cash)", "Virement bancaire", "Carte de crédit ou de débit", "Paiment Mobile",
                              "Chèque"}));
        QVERIFY(page->receivedEdit()->hasFocus());
        // Focus is moved away first; otherwise the later focus check would pass even if choosing a
        // payment type did not hand it back to the amount field.
        page->paymentTypeField()->comboBox()->setFocus();
        page->paymentTypeField()->choose("Paiment Mobile");
        QCOMPARE(page->paymentType(), QString("Paiment Mobile"));
        QVERIFY(page->receivedEdit()->hasFocus());
        // 1700 - 1650.5 = 49.5, the returnAmount expected in the stored sale.
        QTest::keyClicks(page->receivedEdit(), "1700");
        QTest::keyClick(page->receivedEdit(), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return salesStored() == 1; }, 10000));
        // The wait above guarantees one entry, so begin() can be dereferenced. The sale's key
        // isn't needed to reach it.
        const QJsonObject stored = m_app.cloud().get(url("Sales Transition")).object().begin()->toObject();
        QCOMPARE(stored.value("paymentType").toString(), QString("Paiment Mobile"));
        QCOMPARE(stored.value("returnAmount").toDouble(), 49.5);
        QCOMPARE(stored.value("sellerName").toString(), QString("Admin"));
        // The sale reaches the cloud before the invoice page opens, so this needs a wait of its
        // own.
        QVERIFY(QTest::qWaitFor([&] { return qobject_cast<SaleInvoice*>(m_nav->currentPage()); }, 5000));
    }

    // The amount checks stop the save before anything is sent.
    void receivedChecks_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("notice");
        QTest::newRow("empty") << ""
                               << "Entrez le montant réçu.";
        // 1499 is one below the total of 1500, the highest whole amount still refused;
        // proformaConfirmed() shows that exactly 1500 is accepted.
        QTest::newRow("too low") << "1499"
                                 << "Montant réçu inférieur au montant total.";
    }
    void receivedChecks() {
        QFETCH(QString, typed);
        QFETCH(QString, notice);
        ShowPaymentPopUp* page = open(sale());
        QTest::keyClicks(page->receivedEdit(), typed);
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        // Read without waiting, so the refusal must be shown during the click itself.
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), notice);
        QVERIFY(QTest::qWaitFor([&] { return !page->saving(); }, 5000));
        QCOMPARE(m_nav->currentPage(), page);
        QVERIFY(page->submitButton()->isEnabled());
        QVERIFY(!logHas("PUT", "Sales Transition"));
    }

    // Main Enter, the keypad's Enter and Space save; a key-up and a held
    // key's repeat start nothing.
    void keys_data() {
        // Key codes and modifiers travel as plain ints and are turned back into Qt types when the
        // event is built.
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("autoRepeat");
        QTest::addColumn<bool>("release");
        QTest::addColumn<bool>("saves");
        QTest::newRow("main Enter") << int(Qt::Key_Return) << 0 << false << false << true;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << false << true;
        QTest::newRow("Space") << int(Qt::Key_Space) << 0 << false << false << true;
        QTest::newRow("Enter key-up") << int(Qt::Key_Return) << 0 << false << true << false;
        QTest::newRow("Space key-up") << int(Qt::Key_Space) << 0 << false << true << false;
        QTest::newRow("Enter repeat") << int(Qt::Key_Return) << 0 << true << false << false;
        QTest::newRow("Space repeat") << int(Qt::Key_Space) << 0 << true << false << false;
    }
    void keys() {
        QFETCH(int, code);
        QFETCH(int, modifiers);
        QFETCH(bool, autoRepeat);
        QFETCH(bool, release);
        QFETCH(bool, saves);
        ShowPaymentPopUp* page = open(sale());
        QTest::keyClicks(page->receivedEdit(), "2000");
        // The event carries the text a keyboard would give. Without the " " the check that a blank
        // stays out of the field would prove nothing.
        const QString text = code == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
        key(page->receivedEdit(), release ? QEvent::KeyRelease : QEvent::KeyPress, code,
            Qt::KeyboardModifiers(modifiers), autoRepeat, text);
        QCOMPARE(page->receivedEdit()->text(), QString("2000")); // a blank never enters the field
        if (!saves) {
            // That nothing happens can't be waited for, so this gives a wrongly started save 300
            // ms to show itself.
            QTest::qWait(300);
            QVERIFY(!page->saving());
            QCOMPARE(m_nav->currentPage(), page);
            QVERIFY(!logHas("PUT", "Sales Transition"));
            return;
        }
        QVERIFY(QTest::qWaitFor([&] { return salesStored() == 1; }, 10000));
        // Space closes the page with "OK", while both Enter keys lead to the invoice.
        if (code == Qt::Key_Space)
            QVERIFY(QTest::qWaitFor([&] { return m_closed == QStringList{"OK"}; }, 5000));
        else
            QVERIFY(QTest::qWaitFor([&] { return qobject_cast<SaleInvoice*>(m_nav->currentPage()); }, 5000));
    }

    // Every press while the first save runs stores nothing: one sale in the cloud.
    void onePressOneSale() {
        // Holds the first save open while the loop below presses again; the loop's own waits take
        // at least 150 ms.
        QVERIFY(m_app.cloud().delayRequests("database", "Sales Transition", 600, 0) > 0);
        ShowPaymentPopUp* page = open(sale());
        QTest::keyClicks(page->receivedEdit(), "2000");
        QWidget* field = page->receivedEdit();
        key(field, QEvent::KeyPress, Qt::Key_Return, {}, false, "\r");
        // Checked with no event loop in between: the saving flag and the disabled buttons must be
        // set during the key press, or a quick second press could slip in.
        QVERIFY(page->saving());
        QVERIFY(!page->submitButton()->isEnabled());
        QVERIFY(!page->onHoldButton()->isEnabled());
        QVERIFY(!page->cancelButton()->isEnabled());
        for (int i = 0; i < 3; ++i) {
            key(field, QEvent::KeyPress, Qt::Key_Return, {}, true, "\r");
            key(field, QEvent::KeyRelease, Qt::Key_Return, {}, false, "\r");
            key(field, QEvent::KeyPress, Qt::Key_Return, {}, false, "\r");
            key(field, QEvent::KeyPress, Qt::Key_Space, {}, false, " ");
            QTest::mouseClick(page->submitButton(), Qt::LeftButton);
            QTest::mouseClick(page->onHoldButton(), Qt::LeftButton);
            page->submitSale(SaleWay::Button); // even a call past the disabled buttons
            QTest::qWait(50);
        }
        QVERIFY(QTest::qWaitFor([&] { return qobject_cast<SaleInvoice*>(m_nav->currentPage()); }, 10000));
        // Leaves time for a second save that started late to reach the cloud before the counts are
        // taken.
        QTest::qWait(300);
        QCOMPARE(salesStored(), 1);
        // Counts requests as well as stored sales, since a second PUT under the same key would
        // still leave a single entry.
        QCOMPARE(count("PUT", "Sales Transition"), 1);
        // 10 - 2 = 8; taking the stock twice would give 6.
        QCOMPARE(m_app.cloud().get(url("Products/p1")).object().value("productStock").toString(), QString("8"));
        // The Space presses in the loop must not add their ticket to a save begun with Enter.
        QVERIFY(m_tickets.isEmpty());
    }

    // Each way's ending, from the point of sale.
    void endings_data() {
        QTest::addColumn<SaleWay>("way");
        QTest::newRow("button") << SaleWay::Button;
        QTest::newRow("Enter") << SaleWay::Enter;
        QTest::newRow("Space") << SaleWay::Space;
        QTest::newRow("on hold") << SaleWay::OnHold;
    }
    void endings() {
        QFETCH(SaleWay, way);
        QWidget* pos = m_nav->currentPage();
        ShowPaymentPopUp* page = open(sale());
        // QPointer turns null when the page is destroyed, which lets the end of the test check
        // deletion without touching a dead object.
        QPointer<ShowPaymentPopUp> watched(page);
        // On hold accepts less than the total: 1000 of 1500 leaves the dueAmount of 500 checked
        // below. The other ways pay 2000 and give 500 back.
        QTest::keyClicks(page->receivedEdit(), way == SaleWay::OnHold ? "1000" : "2000");
        switch (way) {
        case SaleWay::Button:
            QTest::mouseClick(page->submitButton(), Qt::LeftButton);
            break;
        case SaleWay::Enter:
            QTest::keyClick(page->receivedEdit(), Qt::Key_Return);
            break;
        case SaleWay::Space:
            QTest::keyClick(page->receivedEdit(), Qt::Key_Space);
            break;
        case SaleWay::OnHold:
            QTest::mouseClick(page->onHoldButton(), Qt::LeftButton);
            break;
        }
        QVERIFY(QTest::qWaitFor([&] { return salesStored() == 1; }, 10000));
        const QJsonObject stored = m_app.cloud().get(url("Sales Transition")).object().begin()->toObject();
        QCOMPARE(stored.value("invoiceNumber").toString(), QString("5"));
        if (way == SaleWay::Button || way == SaleWay::Enter) {
            QVERIFY(QTest::qWaitFor([&] { return qobject_cast<SaleInvoice*>(m_nav->currentPage()); }, 5000));
            QCOMPARE(AppOverlay::instance(&m_window)->toastText(), QString("Ajouté avec succès"));
            auto* invoice = qobject_cast<SaleInvoice*>(m_nav->currentPage());
            QCOMPARE(invoice->sale().amountReceipt, std::optional<double>(2000));
            QCOMPARE(invoice->sale().returnAmount, std::optional<double>(500));
            // The payment page stays on the stack beneath the invoice, so it hasn't closed and
            // m_closed is still empty on this way.
            QCOMPARE(m_nav->pages(), (QList<QWidget*>{pos, page, invoice}));
            // "Terminer": one fresh point of sale, nothing piled beneath it.
            QTest::mouseClick(invoice->actions()->button("finishButton"), Qt::LeftButton);
            QCOMPARE(m_nav->routeNames(), QStringList{"/posSale"});
            // Compares addresses only. It comes before disposeRemovedPages(), after which pos
            // should no longer be relied on.
            QVERIFY(m_nav->currentPage() != pos);
            QVERIFY(m_closed.isEmpty());
            QVERIFY(m_tickets.isEmpty());
        } else if (way == SaleWay::Space) {
            // Space skips the invoice page: it issues one ticket, reports "OK" and returns to the
            // same point of sale.
            QVERIFY(QTest::qWaitFor([&] { return m_closed == QStringList{"OK"}; }, 5000));
            QCOMPARE(m_tickets.size(), 1);
            QCOMPARE(m_tickets[0].invoiceNumber, std::optional<QString>("5"));
            QCOMPARE(m_tickets[0].amountReceipt, std::optional<double>(2000));
            QCOMPARE(m_nav->currentPage(), pos);
            QCOMPARE(m_nav->depth(), 1);
        } else {
            QVERIFY(QTest::qWaitFor([&] { return m_nav->routeNames() == QStringList{"/saleList"}; }, 5000));
            // One entry holding an empty string: the callback ran exactly once, without a result.
            // An empty list would mean it never ran.
            QCOMPARE(m_closed, QStringList{""});
            QVERIFY(stored.value("pending").toBool());
            QCOMPARE(stored.value("dueAmount").toDouble(), 500.0);
            QVERIFY(m_tickets.isEmpty());
        }
        // A missing field reads as false, so the paid ways pass whether they store pending as
        // false or leave it out.
        QCOMPARE(stored.value("pending").toBool(), way == SaleWay::OnHold);
        // Removed pages are held until this call, so it must come before the check on watched.
        m_nav->disposeRemovedPages();
        if (way != SaleWay::Button && way != SaleWay::Enter)
            QVERIFY(!watched); // closed pages go
    }

    // A refused sale: a French error, no success, the page as it was; the
    // next press stores the sale once, under the same key.
    void refusedSaleResumes_data() {
        QTest::addColumn<QString>("action");
        // One row gets a 503 answer, the other no answer at all, so that the page has to give up
        // by itself.
        QTest::newRow("refused") << "status";
        QTest::newRow("no answer") << "drop";
    }
    void refusedSaleResumes() {
        QFETCH(QString, action);
        QVERIFY(m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                   {"method", "PUT"},
                                                   {"match", "Sales Transition"},
                                                   {"action", action},
                                                   {"status", 503},
                                                   {"times", action == "drop" ? 0 : 1}}) > 0);
        ShowPaymentPopUp* page = open(sale());
        // Taken before the first press, to be compared after the failure and again with the key in
        // the cloud. The local name hides the key() helper within this test.
        const QString key = page->saleKey();
        QTest::keyClicks(page->receivedEdit(), "2000");
        QTest::keyClick(page->receivedEdit(), Qt::Key_Return);
        // This wait would also pass if no save had started; the error toast checked next shows
        // that one ran and failed.
        QVERIFY(QTest::qWaitFor([&] { return !page->saving(); }, 15000));
        AppOverlay* overlay = AppOverlay::instance(&m_window);
        QCOMPARE(overlay->toastKind(), shell::ToastKind::Error);
        QVERIFY(overlay->toastText().startsWith("La vente n'a pas été enregistrée."));
        QCOMPARE(m_nav->currentPage(), page);
        QCOMPARE(salesStored(), 0);
        // Stock still at 10 shows that it isn't touched until the sale itself is stored.
        QCOMPARE(m_app.cloud().get(url("Products/p1")).object().value("productStock").toString(), QString("10"));
        QCOMPARE(page->saleKey(), key);
        QVERIFY(page->submitButton()->isEnabled());
        QCOMPARE(page->receivedEdit()->text(), QString("2000"));

        QVERIFY(m_app.cloud().clearFaults());
        QTest::keyClick(page->receivedEdit(), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return qobject_cast<SaleInvoice*>(m_nav->currentPage()); }, 10000));
        QCOMPARE(salesStored(), 1);
        // The same key makes the repeat a PUT to the same place, so it can't add a second sale,
        // even where the first attempt got no answer.
        QVERIFY(m_app.cloud().get(url("Sales Transition")).object().contains(key));
        QCOMPARE(m_app.cloud().get(url("Products/p1")).object().value("productStock").toString(), QString("8"));
        // The counter moves once for the two presses, from 5 to 6.
        QCOMPARE(m_app.cloud().get(url("Personal Information")).object().value("invoiceCounter").toInt(), 6);
    }

    // Stored with a later step refused: the seller is told which, the page
    // stays, and the next press finishes the steps without a second sale.
    void laterStepRefused() {
        // p1 is Cola. Only its stock update is refused, so the sale's own PUT goes through and the
        // save fails after it.
        QVERIFY(m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                   {"method", "PATCH"},
                                                   {"match", "Products/p1"},
                                                   {"action", "status"},
                                                   {"status", 503},
                                                   {"times", 0}}) > 0);
        ShowPaymentPopUp* page = open(sale());
        QTest::keyClicks(page->receivedEdit(), "2000");
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        // Both conditions are needed: stored() can become true while the later steps are still
        // running.
        QVERIFY(QTest::qWaitFor([&] { return page->stored() && !page->saving(); }, 15000));
        AppOverlay* overlay = AppOverlay::instance(&m_window);
        QVERIFY(overlay->snackBarVisible());
        QVERIFY(overlay->snackBarText().contains("le stock de Cola"));
        QVERIFY(overlay->toastText() != QString("Ajouté avec succès"));
        QCOMPARE(m_nav->currentPage(), page);
        // The amount is already part of the stored sale, so it can no longer be edited.
        QVERIFY(page->receivedEdit()->isReadOnly());
        QVERIFY(m_app.cloud().clearFaults());
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return qobject_cast<SaleInvoice*>(m_nav->currentPage()); }, 10000));
        QCOMPARE(salesStored(), 1);
        QCOMPARE(m_app.cloud().get(url("Products/p1")).object().value("productStock").toString(), QString("8"));
        // Pain's update was not refused, and must be applied once over both presses: 5 - 1 = 4,
        // where a repeat would give 3.
        QCOMPARE(m_app.cloud().get(url("Products/p2")).object().value("productStock").toString(), QString("4"));
    }

    // A sale that confirms a proforma marks it confirmed, the Space way included.
    void proformaConfirmed_data() {
        QTest::addColumn<SaleWay>("way");
        QTest::newRow("Enter") << SaleWay::Enter;
        QTest::newRow("Space") << SaleWay::Space;
    }
    void proformaConfirmed() {
        QFETCH(SaleWay, way);
        // Written here because init() has emptied the account; the key pf1 is what open() hands to
        // the page.
        QCOMPARE(m_app.cloud().put(url("Proforma"), R"({"pf1":{"status":"pending"}})").status, 200);
        ShowPaymentPopUp* page = open(sale(), "pf1");
        QTest::keyClicks(page->receivedEdit(), "1500");
        QTest::keyClick(page->receivedEdit(), way == SaleWay::Space ? Qt::Key_Space : Qt::Key_Return);
        if (way == SaleWay::Space)
            QVERIFY(QTest::qWaitFor([&] { return m_closed == QStringList{"OK"}; }, 10000));
        else
            QVERIFY(QTest::qWaitFor([&] { return qobject_cast<SaleInvoice*>(m_nav->currentPage()); }, 10000));
        // Read as soon as the ending appears, so the confirmation must be written before the page
        // closes or the invoice opens.
        QCOMPARE(m_app.cloud().get(url("Proforma/pf1")).object().value("status").toString(), QString("confirmed"));
        QCOMPARE(salesStored(), 1);
    }

    // "Annuler" and the close icon: the page goes with no result, nothing stored.
    void cancelCloses() {
        // Both passes share one test run, so m_closed is emptied after each to keep the comparison
        // to a single result.
        for (const bool icon : {false, true}) {
            ShowPaymentPopUp* page = open(sale());
            QTest::keyClicks(page->receivedEdit(), "2000");
            if (icon)
                QTest::mouseClick(page->closeButton(), Qt::LeftButton);
            else
                QTest::mouseClick(page->cancelButton(), Qt::LeftButton);
            QCOMPARE(m_nav->depth(), 1);
            QCOMPARE(m_closed, QStringList{""});
            m_closed.clear();
        }
        QVERIFY(!logHas("PUT", "Sales Transition"));
    }

    // Opened through the sale hooks, as the point of sale and the proformas do.
    void openedThroughTheHook() {
        // The empty key means that no proforma is being confirmed.
        sales::openSalePayment(m_nav->currentPage(), sale(), QString(),
                               [this](const QString& result) { m_closed << result; });
        QVERIFY(qobject_cast<ShowPaymentPopUp*>(m_nav->currentPage()));
        QCOMPARE(m_nav->depth(), 2);
    }

private:
    ShowPaymentPopUp* open(const SaleTransactionModel& record, const QString& proformaKey = {}) {
        auto* page = new ShowPaymentPopUp(record, proformaKey, [this](const QString& result) { m_closed << result; });
        m_nav->pushPage(page);
        // QVERIFY expands to a bare return, which doesn't compile in a function that returns a
        // pointer, so it sits in a lambda. On failure the test is marked as failed, but open()
        // carries on and still returns the page.
        [&] { QVERIFY(QTest::qWaitFor([&] { return page->receivedEdit()->hasFocus(); }, 5000)); }();
        return page;
    }

    // Asks the cloud afresh on each call, so a wait on it sees what was really stored rather than
    // the page's own state.
    int salesStored() { return int(m_app.cloud().get(url("Sales Transition")).object().size()); }

    // Logged paths are percent-encoded, with the space in "Sales Transition" as %20, so they are
    // decoded before matching. The path matches as a substring, which also covers longer paths
    // with the sale's key.
    int count(const QString& method, const QString& path) {
        int n = 0;
        for (const QJsonValue& v : m_app.cloud().requestLog()) {
            const QJsonObject o = v.toObject();
            if (o.value("method").toString() == method &&
                QUrl::fromPercentEncoding(o.value("path").toString().toUtf8()).contains(path))
                ++n;
        }
        return n;
    }
    bool logHas(const QString& method, const QString& path) { return count(method, path) > 0; }

    // An empty path gives the account's root without a trailing slash, which is what init()
    // deletes.
    QUrl url(const QString& path) {
        return m_app.cloud().dbUrl(path.isEmpty() ? m_account.uid : m_account.uid + "/" + path, m_account.idToken);
    }

    // Members are destroyed in reverse order, so the harness, declared first, outlives the window.
    AppHarness m_app;
    CloudFixture::Account m_account;
    QWidget m_window;
    shell::Navigator* m_nav = nullptr;
    QStringList m_asked;
    // Gets one entry for each time a page reports its end, with an empty string when there is no
    // result.
    QStringList m_closed;
    QList<SaleTransactionModel> m_tickets;
};

// Supplies main() with the Qt application object that widgets need. Because the Q_OBJECT class
// lives in a .cpp file, its moc output has to be included after it.
QTEST_MAIN(TestSalePaymentPage)
#include "tst_sale_payment_page.moc"
