/*
 * Follows one shop through a chain of sales: the database is seeded once, and each test starts
 * from the stock, invoice counter, journal and customer due that the earlier ones left. Qt Test
 * runs the slots in the order they are declared, so a test moved, removed or run alone meets other
 * numbers. Pages come from the real route table and are driven largely by keys and clicks, while
 * the helpers at the end read the results back from the cloud. Stock and counter are compared as
 * soon as the page has changed; the cash journal is written separately and has to be waited for.
 */
#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/platform/printer_detection.h"
#include "core/session.h"
#include "core/util/json.h"
#include "provider/providers.h"
#include "screens/invoice/invoice_kit.h"
#include "screens/invoice/sale_invoice.h"
#include "screens/invoice_preview/invoice_documents_hook.h"
#include "screens/pos_sale/pos_sale_screen.h"
#include "screens/proforma/proforma_list_page.h"
#include "screens/proforma/proforma_page.h"
#include "screens/sale_edit/edit_payment_page.h"
#include "screens/sale_edit/sale_edit.h"
#include "screens/sale_hooks/sale_hooks.h"
#include "screens/sale_list/sale_list.h"
#include "screens/sale_payment/sale_payment_page.h"
#include "screens/serial_picker/serial_picker_dialog.h"
#include "services/cash_journal.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/nav_table.h"
#include "shell/frame/navigator.h"
#include "shell/frame/route_table.h"
#include "shell/kit/form_fields.h"
#include "shell/kit/table_kit.h"
#include "shell/overlay/app_overlay.h"
#include "test_window.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace tindrel;
using namespace tindrel::shell;
using namespace std::chrono_literals;

namespace {

// The three price levels get the same price, so expected totals do not depend on the customer's
// type.
Json productJson(const QString& name, const QString& code, const QString& stock, const QString& price,
                 const QStringList& serials = {}) {
    ProductModel p;
    p.productName = name;
    p.productCode = code;
    p.productCategory = QStringLiteral("Boissons");
    p.productStock = stock;
    p.productSalePrice = price;
    p.productWholeSalePrice = price;
    p.productDealerPrice = price;
    p.productPurchasePrice = QStringLiteral("100");
    p.serialNumber = serials;
    return p.toJson();
}

} // namespace

// The sale side as a shop owner goes through it, every page the real one:
// the point of sale, its payment page and invoice, the serial picker, the
// sale list with its edit and cancel, the proforma editor and list. Each path
// ends on the database as a sale leaves it: stock, counter, journal, due.
class TestSaleFlow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
        CloudRequest::config().timeout = 2500ms;
        // An empty printer list makes the run independent of the printers installed on the
        // machine.
        ReceiptPrinterDetection::shared().setPrinterSource(
            []() -> QCoro::Task<QList<PrinterDescriptor>> { co_return QList<PrinterDescriptor>{}; });
        // The ticket printer is the printing service, not a page of the flow: recorded here.
        InvoiceDocuments documents;
        // The body has no co_await, so it has run to its end when the call returns, and the
        // chooser window is destroyed with it. qWait() processes events meanwhile, so the focus
        // can really leave the point of sale, which serialPickerThenSpace() then expects to have
        // it back.
        documents.saleTicket = [this](QPointer<QWidget>, SaleTransactionModel record,
                                      PersonalInformationModel) -> QCoro::Task<> {
            m_tickets << record;
            // As the printer chooser does: a window of its own takes the keyboard meanwhile.
            QLineEdit chooser;
            chooser.show();
            chooser.activateWindow();
            chooser.setFocus();
            QTest::qWait(50);
            co_return;
        };
        setInvoiceDocuments(documents);
        // The real screens of the routes, without the sign-in gate around them.
        m_nav = new Navigator(
            [](const QString& name, const QVariant& argument) -> QWidget* {
                // A name the route table does not know gets a blank page instead of a null
                // pointer.
                if (const RouteDef* route = findRoute(name))
                    return route->screen(argument);
                return new QWidget;
            },
            &m_window);
        m_nav->setAnimated(false);
        showWithOverlay(m_window, {1366, 768}, m_nav);
        // A widget has keyboard focus only while its window is active, so the later hasFocus()
        // check depends on this wait.
        m_window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&m_window));

        // Starting stock is 10, 5 and 3. The phone has one serial number for each unit.
        Json products = Json::object();
        products["p1"] = productJson("Cola", "A1", "10", "500");
        products["p2"] = productJson("Pain", "B2", "5", "300");
        products["p3"] = productJson(QString::fromUtf8("Téléphone"), "T5", "3", "90000", {"S1", "S2", "S3"});
        QCOMPARE(m_app.cloud().put(url("Products"), dumpJson(products)).status, 200);
        // The counter holds the number the next sale will take: the first sale becomes invoice 5
        // and leaves 6.
        QCOMPARE(m_app.cloud()
                     .put(url("Personal Information"),
                          R"({"companyName":"Boutique Awa","invoiceCounter":5,"phoneNumber":"0700",)"
                          R"("remainingShopBalance":1000})")
                     .status,
                 200);
        // The customer starts with a debt of 1000, which shows whether a new due is added or
        // overwrites the old one: a further 300 has to give 1300.
        QCOMPARE(m_app.cloud()
                     .put(url("Customers"), R"({"k1":{"customerName":"Kouassi","phoneNumber":"0700000001",)"
                                            R"("type":"Détaillant","due":"1000"}})")
                     .status,
                 200);
        // After the writes, so that the lists are next read from the seeded shop.
        invalidateShopLists();
    }

    void cleanup() {
        // Journal entries can arrive after the sale itself. Waiting for them here keeps late ones
        // out of the counts the next test starts from. The database is left as it is, since that
        // test builds on it.
        QVERIFY(QTest::qWaitFor([] { return CashJournal::instance().isIdle(); }, 30000));
        // A failed test can leave dialogs open over the window; they are closed with an empty
        // result.
        for (DialogPage* page : DialogPage::openPages(&m_window))
            page->close(QVariant());
        m_nav->disposeRemovedPages();
    }

    // Two scanned products, "Paiement", the amount, main Enter: the invoice;
    // "Terminer" leaves one fresh point of sale with an empty cart.
    void scanPayEnterFinish() {
        PosSale* pos = openPos();
        QVERIFY(pos);
        scan(pos, "A1");
        scan(pos, "B2");
        QCOMPARE(pos->cart().lines().size(), 2);
        QTest::mouseClick(pos->payButton(), Qt::LeftButton);
        ShowPaymentPopUp* pay = waitPage<ShowPaymentPopUp>();
        QVERIFY(pay);
        // 1000 received for 500 + 300 = 800, so the sale is paid in full and its due is 0.
        QTest::keyClicks(pay->receivedEdit(), "1000");
        // Key_Return is the main Enter key; the number pad sends Key_Enter. Enter leads to the
        // invoice, whereas Space in serialPickerThenSpace() goes straight back to the point of
        // sale.
        QTest::keyClick(pay->receivedEdit(), Qt::Key_Return);
        SaleInvoice* invoice = waitPage<SaleInvoice>(10000);
        QVERIFY(invoice);
        QTest::mouseClick(invoice->actions()->button("finishButton"), Qt::LeftButton);
        QCOMPARE(m_nav->routeNames(), QStringList{"/posSale"});
        auto* fresh = qobject_cast<PosSale*>(m_nav->currentPage());
        // Has to be a new page, not the old one with its cart emptied.
        QVERIFY(fresh && fresh != pos);
        QVERIFY(fresh->cart().lines().isEmpty());

        // One unit of each product goes, leaving 9 and 4. The sale took number 5, so the counter
        // moves to 6.
        QCOMPARE(sales().size(), 1);
        QCOMPARE(stock("p1"), QString("9"));
        QCOMPARE(stock("p2"), QString("4"));
        QCOMPARE(counter(), 6);
        QVERIFY(QTest::qWaitFor([&] { return journalSales() == 1; }, 10000));
        const QJsonObject sale = sales().begin()->toObject();
        QCOMPARE(sale.value("invoiceNumber").toString(), QString("5"));
        QCOMPARE(sale.value("totalAmount").toDouble(), 800.0);
        QCOMPARE(sale.value("dueAmount").toDouble(), 0.0);
        QVERIFY(!sale.value("pending").toBool());
        // The fresh page has to show the next number, not the one just used.
        QVERIFY(QTest::qWaitFor([&] { return fresh->isLoaded() && fresh->invoiceText().contains("6"); }, 10000));
    }

    // A serial product: the real picker, "Soumettre", the line; Space saves,
    // the page closes with "OK" and the cart empties.
    void serialPickerThenSpace() {
        PosSale* pos = openPos();
        QVERIFY(pos);
        // tapProduct() takes an index into products(), so the phone is found by its code rather
        // than by an assumed position.
        const int phone = productIndex(pos, "T5");
        QVERIFY(phone >= 0);
        pos->tapProduct(phone);
        QVERIFY(QTest::qWaitFor([&] { return !DialogPage::openPages(&m_window).isEmpty(); }, 5000));
        auto* picker = qobject_cast<SerialPickerDialog*>(DialogPage::openPages(&m_window).last()->content());
        QVERIFY(picker);
        // S2 is neither the first nor the last serial, so a picker that ignored the search text
        // would be noticed.
        QTest::keyClicks(picker->searchEdit(), "S2");
        QTest::keyClick(picker->searchEdit(), Qt::Key_Return);
        QCOMPARE(picker->pickedButtons().size(), 1);
        QTest::mouseClick(picker->submitButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return pos->cart().lines().size() == 1; }, 5000));
        QCOMPARE(pos->cart().lines().first().serialNumbers(), QStringList{"S2"});
        QVERIFY(QTest::qWaitFor([&] { return DialogPage::openPages(&m_window).isEmpty(); }, 5000));

        QTest::mouseClick(pos->payButton(), Qt::LeftButton);
        ShowPaymentPopUp* pay = waitPage<ShowPaymentPopUp>();
        QVERIFY(pay);
        QTest::keyClicks(pay->receivedEdit(), "90000");
        QTest::keyClick(pay->receivedEdit(), Qt::Key_Space);
        // Space returns to the same page object, unlike the invoice path. Its cart is emptied a
        // little later, hence the separate wait.
        QVERIFY(QTest::qWaitFor([&] { return m_nav->currentPage() == pos; }, 10000));
        QCOMPARE(m_nav->routeNames(), QStringList{"/posSale"});
        QVERIFY(QTest::qWaitFor([&] { return pos->cart().lines().isEmpty(); }, 2000));
        // The scanner types the next sale's first code straight away.
        QVERIFY(QTest::qWaitFor([&] { return pos->searchField()->hasFocus(); }, 2000));
        // The list is not cleared between tests: one ticket after two sales means that the first,
        // finished through its invoice, asked for none.
        QCOMPARE(m_tickets.size(), 1);

        // Invoice 6 takes one phone, 3 to 2, and moves the counter to 7.
        QCOMPARE(sales().size(), 2);
        QCOMPARE(stock("p3"), QString("2"));
        QCOMPARE(soldSerials("6"), QStringList{"S2"});
        QCOMPARE(counter(), 7);
        QVERIFY(QTest::qWaitFor([&] { return journalSales() == 2; }, 10000));
    }

    // "En attente": the sale list shows the pending sale; its edit and the
    // edit's payment page store it once, paid, and the list shows it so.
    void onHoldThenEdit() {
        PosSale* pos = openPos();
        QVERIFY(pos);
        // Chosen before paying, because the unpaid part of the sale goes onto this customer's
        // account.
        pos->chooseCustomer("0700000001");
        QCOMPARE(pos->cart().customerPhone(), std::optional<QString>("0700000001"));
        scan(pos, "A1");
        QTest::mouseClick(pos->payButton(), Qt::LeftButton);
        ShowPaymentPopUp* pay = waitPage<ShowPaymentPopUp>();
        QVERIFY(pay);
        // 200 of 500 is paid. The other 300 becomes the sale's due and raises the customer's from
        // 1000 to 1300.
        QTest::keyClicks(pay->receivedEdit(), "200");
        QTest::mouseClick(pay->onHoldButton(), Qt::LeftButton);
        QVERIFY2(QTest::qWaitFor([&] { return m_nav->routeNames() == QStringList{"/saleList"}; }, 10000),
                 qPrintable(AppOverlay::instance(&m_window)->snackBarText()));
        auto* list = qobject_cast<SaleList*>(m_nav->currentPage());
        QVERIFY(list);
        QVERIFY(QTest::qWaitFor([&] { return displayedRow(list, "7") >= 0; }, 10000));
        QVERIFY(displayed(list, "7").pending.value_or(false));
        QCOMPARE(sales().size(), 3);
        QCOMPARE(stock("p1"), QString("8"));
        QCOMPARE(counter(), 8);
        // Kept so that the checks after the edit look at the same record; the count of three sales
        // shows that no second one was stored.
        const QString key = keyOf("7");
        QCOMPARE(sales().value(key).toObject().value("dueAmount").toDouble(), 300.0);
        QCOMPARE(customerDue(), QString("1300"));

        // The row is looked up afresh for each action, as a reload of the list may move it.
        list->runAction(displayedRow(list, "7"), "edit");
        SaleEdit* edit = waitPage<SaleEdit>(10000);
        QVERIFY(edit);
        QTest::mouseClick(edit->paymentButton(), Qt::LeftButton);
        EditPaymentPage* editPay = waitPage<EditPaymentPage>();
        QVERIFY(editPay);
        // The field takes the whole amount paid, not the missing 300: 500 against 500 settles the
        // sale.
        editPay->paidField()->lineEdit()->setText("500");
        QTest::mouseClick(editPay->submitButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return m_nav->currentPage() == list; }, 15000));
        QCOMPARE(m_nav->routeNames(), QStringList{"/saleList"});

        QCOMPARE(sales().size(), 3);
        const QJsonObject stored = sales().value(key).toObject();
        QVERIFY(!stored.value("pending").toBool());
        QCOMPARE(stored.value("dueAmount").toDouble(), 0.0);
        // The 300 comes off the customer's due, 1300 to 1000. Stock and counter keep their values
        // because both moved when the sale was put on hold.
        QCOMPARE(customerDue(), QString("1000"));
        QCOMPARE(stock("p1"), QString("8"));
        QCOMPARE(counter(), 8);
        // value_or(true) lets an unset flag count as pending, so the wait ends only on a sale that
        // is plainly marked as paid.
        QVERIFY(QTest::qWaitFor([&] { return !displayed(list, "7").pending.value_or(true); }, 10000));
        // The 300 taken by the edit are in the cash journal, once.
        QVERIFY(QTest::qWaitFor([&] { return journalSales() == 4; }, 10000));
        // The journal's four entries are the sales 5 and 6, the 200 taken on hold and the 300 of
        // the edit, which is 500 - 200. Only the last has both id 7 and paymentIn 300.
        int taken = 0;
        for (const QJsonValue& v : m_app.cloud().get(url("Daily Transaction")).object())
            if (v.toObject().value("id").toString() == "7" && v.toObject().value("paymentIn").toDouble() == 300.0)
                ++taken;
        QCOMPARE(taken, 1);
    }

    // Cancelling a paid sale from the list: stock back once, shown cancelled.
    void cancelFromList() {
        // Works on invoice 5 from scanPayEnterFinish(): one Cola and one Pain, paid in full.
        m_nav->replaceAll("/saleList");
        auto* list = qobject_cast<SaleList*>(m_nav->currentPage());
        QVERIFY(list);
        QVERIFY(QTest::qWaitFor([&] { return displayedRow(list, "5") >= 0; }, 10000));
        // cleanup() has already waited for the journal, so no late entry of an earlier sale can
        // raise this count.
        const int journalBefore = journalEntries();
        list->runAction(displayedRow(list, "5"), "cancel");
        QVERIFY(QTest::qWaitFor([&] { return !DialogPage::openPages(&m_window).isEmpty(); }, 5000));
        // Lets the dialog's opening transition finish, with 50 ms to spare, before its button is
        // pressed.
        QTest::qWait(DialogPage::kTransitionMs + 50);
        QVERIFY(pressButton(DialogPage::openPages(&m_window).last(), QString::fromUtf8("Confirmer l'annulation")));
        QVERIFY(QTest::qWaitFor([&] { return displayed(list, "5").isCanceled.value_or(false); }, 15000));
        // A cancelled sale stays in the database with a mark, so there are still three records,
        // and its number is not handed back to the counter.
        QVERIFY(sales().value(keyOf("5")).toObject().value("canceled").toBool());
        // One unit of each returns: Cola 8 to 9, Pain 4 to 5.
        QCOMPARE(stock("p1"), QString("9"));
        QCOMPARE(stock("p2"), QString("5"));
        QCOMPARE(counter(), 8);
        QCOMPARE(sales().size(), 3);
        // The money paid for it goes back out, once.
        QVERIFY(QTest::qWaitFor([&] { return journalEntries() == journalBefore + 1; }, 10000));
        // Invoice 5 had no due and no customer was chosen for it, so the cancel has nothing to
        // change here.
        QCOMPARE(customerDue(), QString("1000"));
        // A second cancel is not offered and does nothing.
        list->runAction(displayedRow(list, "5"), "cancel");
        // Leaves time for an unwanted dialog to appear; checking at once could miss one that opens
        // late.
        QTest::qWait(300);
        QVERIFY(DialogPage::openPages(&m_window).isEmpty());
        QCOMPARE(stock("p1"), QString("9"));

        // Deleting it: gone from the cloud and from the list, the stock as it was.
        list->runAction(displayedRow(list, "5"), "delete");
        QVERIFY(QTest::qWaitFor([&] { return !DialogPage::openPages(&m_window).isEmpty(); }, 5000));
        QTest::qWait(DialogPage::kTransitionMs + 50);
        QVERIFY(pressButton(DialogPage::openPages(&m_window).last(), "Supprimer"));
        // Invoice 6 has to be listed as well: a table that is briefly empty while reloading would
        // satisfy the first half alone.
        QVERIFY(QTest::qWaitFor([&] { return displayedRow(list, "5") < 0 && displayedRow(list, "6") >= 0; }, 15000));
        QVERIFY(keyOf("5").isEmpty());
        QCOMPARE(sales().size(), 2);
        // The units came back with the cancel, so deleting the record must not return them a
        // second time.
        QCOMPARE(stock("p1"), QString("9"));
        QCOMPARE(stock("p2"), QString("5"));
    }

    // "Proforma" from the point of sale: the editor saves it; the proforma
    // list confirms it through the real payment page into one sale.
    void proformaToSale() {
        PosSale* pos = openPos();
        QVERIFY(pos);
        // Two units at 300 make the 600 paid further down.
        scan(pos, "B2");
        scan(pos, "B2");
        QTest::mouseClick(pos->proformaButton(), Qt::LeftButton);
        ProformaPage* editor = waitPage<ProformaPage>();
        QVERIFY(editor);
        // The editor's buttons are looked up only after its content is shown.
        QVERIFY(QTest::qWaitFor([&] { return editor->contentShown(); }, 10000));
        QPushButton* save = buttonOf(editor->actionButtons(), "Enregistrer");
        QVERIFY(save);
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return m_nav->currentPage() == pos; }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return pos->cart().lines().isEmpty(); }, 2000));
        const QJsonObject proformas = m_app.cloud().get(url("Proforma")).object();
        QCOMPARE(proformas.size(), 1);
        const QString proformaKey = proformas.begin().key();
        // Saving a proforma stores no sale and takes no stock; both happen when it is confirmed.
        QCOMPARE(sales().size(), 2);
        QCOMPARE(stock("p2"), QString("5"));

        QTest::mouseClick(pos->proformasCard(), Qt::LeftButton);
        ProformaListPage* plist = waitPage<ProformaListPage>();
        QVERIFY(plist);
        QVERIFY(QTest::qWaitFor([&] { return !plist->loading() && plist->shown().size() == 1; }, 10000));
        plist->confirm(plist->shown().first());
        ShowPaymentPopUp* pay = waitPage<ShowPaymentPopUp>(10000);
        QVERIFY(pay);
        QTest::keyClicks(pay->receivedEdit(), "600");
        QTest::keyClick(pay->receivedEdit(), Qt::Key_Return);
        SaleInvoice* invoice = waitPage<SaleInvoice>(10000);
        QVERIFY(invoice);
        QTest::mouseClick(invoice->actions()->button("finishButton"), Qt::LeftButton);
        QCOMPARE(m_nav->routeNames(), QStringList{"/posSale"});
        QVERIFY(qobject_cast<PosSale*>(m_nav->currentPage())->cart().lines().isEmpty());

        // Two sales were left after the delete, and the confirmed proforma makes the third.
        QCOMPARE(sales().size(), 3);
        QCOMPARE(m_app.cloud().get(url("Proforma/" + proformaKey)).object().value("status").toString(),
                 QString("confirmed"));
        // Two Pain go now, 5 to 3, under invoice 8. The six journal entries expected below are
        // sales 5, 6, 7 and 8, the edit of 7 and the cancel of 5.
        QCOMPARE(stock("p2"), QString("3"));
        QCOMPARE(counter(), 9);
        // The deleted sale's entries (its sale and its cancel) stay.
        QVERIFY(QTest::qWaitFor([&] { return journalSales() == 6; }, 10000));
        const QJsonObject sale = sales().value(keyOf("8")).toObject();
        QCOMPARE(sale.value("totalAmount").toDouble(), 600.0);
        QVERIFY(!sale.value("pending").toBool());
    }

    // A stored proforma edited through the point of sale and confirmed from
    // its editor, the Space way: the same proforma updated, then one sale;
    // the editor closes and the point of sale empties its cart.
    void proformaEditedThenConfirmedBySpace() {
        PosSale* pos = openPos();
        QVERIFY(pos);
        scan(pos, "A1");
        QTest::mouseClick(pos->proformaButton(), Qt::LeftButton);
        ProformaPage* editor = waitPage<ProformaPage>();
        QVERIFY(editor && QTest::qWaitFor([&] { return editor->contentShown(); }, 10000));
        QTest::mouseClick(buttonOf(editor->actionButtons(), "Enregistrer"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return m_nav->currentPage() == pos && pos->cart().lines().isEmpty(); }, 10000));
        const QJsonObject before = m_app.cloud().get(url("Proforma")).object();
        QCOMPARE(before.size(), 2);
        QString key;
        // The proforma from proformaToSale() is already confirmed, so the one with another status
        // is the one just saved.
        for (auto it = before.begin(); it != before.end(); ++it)
            if (it->toObject().value("status").toString() != QLatin1String("confirmed"))
                key = it.key();
        QVERIFY(!key.isEmpty());
        // Kept as raw bytes, so the later comparison works whatever form the counter is stored in.
        // Updating a proforma must not draw a new number.
        const QByteArray proformaCounter = m_app.cloud().get(url("proformaInvoiceCounter")).body;
        // From here the checks compare with these starting values: one more sale, one more number,
        // one more journal entry.
        const int salesBefore = sales().size();
        const int counterBefore = counter();
        const int journalBefore = journalSales();

        QTest::mouseClick(pos->proformasCard(), Qt::LeftButton);
        ProformaListPage* plist = waitPage<ProformaListPage>();
        QVERIFY(plist && QTest::qWaitFor([&] { return !plist->loading() && plist->records().size() == 2; }, 10000));
        // edit() takes a position in records(), so the stored key is first turned into one.
        int record = -1;
        for (int i = 0; i < plist->records().size(); ++i)
            if (plist->records().at(i).key == key)
                record = i;
        QVERIFY(record >= 0);
        plist->edit(record);
        // A second point of sale opens on top of the list, while the first stays further down the
        // stack.
        PosSale* editing = waitPage<PosSale>();
        QVERIFY(editing && editing != pos);
        QVERIFY(QTest::qWaitFor([&] { return editing->isLoaded(); }, 10000));
        QCOMPARE(editing->cart().lines().size(), 1);
        // The key carried by the cart ties it to the stored proforma, so that saving updates that
        // record rather than adding a third.
        QCOMPARE(editing->cart().proformaKey(), std::optional<QString>(key));
        // One Cola becomes two: 2 x 500 = 1000, the amount typed on the payment page.
        QTest::mouseClick(editing->plusButton(0), Qt::LeftButton);
        QTest::mouseClick(editing->proformaButton(), Qt::LeftButton);
        editor = waitPage<ProformaPage>();
        QVERIFY(editor && QTest::qWaitFor([&] { return editor->contentShown(); }, 10000));
        QTest::mouseClick(buttonOf(editor->actionButtons(), "Confirmer"), Qt::LeftButton);
        ShowPaymentPopUp* pay = waitPage<ShowPaymentPopUp>(10000);
        QVERIFY(pay);
        QTest::keyClicks(pay->receivedEdit(), "1000");
        QTest::keyClick(pay->receivedEdit(), Qt::Key_Space);
        QVERIFY(QTest::qWaitFor([&] { return m_nav->currentPage() == editing; }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return editing->cart().lines().isEmpty(); }, 2000));
        // The key has to go along with the lines, or the next cart on this page would still belong
        // to the confirmed proforma.
        QVERIFY(!editing->cart().proformaKey());

        QCOMPARE(sales().size(), salesBefore + 1);
        QCOMPARE(counter(), counterBefore + 1);
        const QJsonObject after = m_app.cloud().get(url("Proforma")).object();
        QCOMPARE(after.size(), 2); // updated in place, not stored again
        QCOMPARE(after.value(key).toObject().value("status").toString(), QString("confirmed"));
        QCOMPARE(m_app.cloud().get(url("proformaInvoiceCounter")).body, proformaCounter);
        // The counter read beforehand is the number this sale was given.
        const QJsonObject sale = sales().value(keyOf(QString::number(counterBefore))).toObject();
        QCOMPARE(sale.value("totalAmount").toDouble(), 1000.0);
        QVERIFY(QTest::qWaitFor([&] { return journalSales() == journalBefore + 1; }, 10000));
        // "Proformas" from the point of sale the list opened: back to that
        // list, no second list piled on; it shows the proforma confirmed.
        const int depth = m_nav->depth();
        // The list lies directly under this page, so returning to it takes exactly one page off
        // the stack.
        QTest::mouseClick(editing->proformasCard(), Qt::LeftButton);
        QCOMPARE(m_nav->currentPage(), plist);
        QCOMPARE(m_nav->depth(), depth - 1);
        QVERIFY(QTest::qWaitFor(
            [&] {
                // This is the same list page as before, so it must have refreshed its records to
                // show the new status.
                for (const ProformaModel& p : plist->records())
                    if (p.key == key)
                        return p.confirmed();
                return false;
            },
            10000));
    }

    // The sale edit's "Tableau de bord" opens the dashboard as the sidebar
    // does: one page, and the sidebar's entry follows.
    void saleEditDashboard() {
        m_nav->replaceAll("/saleList");
        // Puts the sidebar's selection on the sale list first, so that the move to the dashboard
        // entry can be seen.
        setSelectedNavTitle(navEntries().at(NavIndex::kSaleList).title);
        auto* list = qobject_cast<SaleList*>(m_nav->currentPage());
        QVERIFY(list);
        QVERIFY(QTest::qWaitFor([&] { return displayedRow(list, "7") >= 0; }, 10000));
        // The products' value is dereferenced below, so there must be data before it is read.
        QVERIFY(QTest::qWaitFor([] { return productProvider().read().hasData(); }, 10000));
        const auto products = productProvider().read();
        // Uses invoice 7 from onHoldThenEdit(), which is still stored and neither cancelled nor
        // deleted by the tests in between.
        sales::openSaleEdit(list, keyOf("7"), displayed(list, "7"), *products.value());
        SaleEdit* edit = waitPage<SaleEdit>();
        QVERIFY(edit);
        QToolButton* dashboard = nullptr;
        for (QToolButton* b : edit->findChildren<QToolButton*>())
            if (b->text() == QLatin1String("Tableau de bord"))
                dashboard = b;
        QVERIFY(dashboard);
        QTest::mouseClick(dashboard, Qt::LeftButton);
        QCOMPARE(m_nav->routeNames(), QStringList{"/dashBoard"});
        QCOMPARE(selectedNavTitle(), navEntries().at(NavIndex::kDashboard).title);
    }

private:
    // Gives a test a newly built point of sale as the only page on the stack. Returns null if the
    // page is missing or does not load within 10 s, so callers check the result before using it.
    PosSale* openPos() {
        m_nav->replaceAll("/posSale");
        m_nav->disposeRemovedPages();
        auto* pos = qobject_cast<PosSale*>(m_nav->currentPage());
        if (!pos || !QTest::qWaitFor([&] { return pos->isLoaded(); }, 10000))
            return nullptr;
        QTest::qWait(50);
        return pos;
    }

    // The answer comes from the last cast, so a timeout gives null. A page of the wanted type that
    // is already on top is returned at once: this cannot tell a new page from an old one of the
    // same class, and callers that care compare pointers.
    template <typename Page> Page* waitPage(int ms = 5000) {
        (void)QTest::qWaitFor([&] { return qobject_cast<Page*>(m_nav->currentPage()) != nullptr; }, ms);
        return qobject_cast<Page*>(m_nav->currentPage());
    }

    // Types as a barcode scanner does, the code followed by Return. Callers count the cart lines
    // straight afterwards, so the line has to be added before the key event returns.
    static void scan(PosSale* pos, const QString& code) {
        QTest::keyClicks(pos->searchField(), code);
        QTest::keyClick(pos->searchField(), Qt::Key_Return);
    }

    static int productIndex(PosSale* pos, const QString& code) {
        for (int i = 0; i < pos->products().size(); ++i)
            if (pos->products().at(i).productCode == code)
                return i;
        return -1;
    }

    // Searches the rows as displayed, then maps the position to the source row that runAction()
    // expects; the two can differ when the table is sorted or filtered. Returns -1 when the sale
    // is not shown.
    static int displayedRow(SaleList* list, const QString& invoice) {
        const QList<SaleTransactionModel> shown = list->displayedSales();
        for (int i = 0; i < shown.size(); ++i)
            if (shown.at(i).invoiceNumber.value_or(QString()) == invoice)
                return list->table()->sourceRowAt(i);
        return -1;
    }

    // A sale that is not shown gives a default model, so the value_or() at each call decides how a
    // missing flag counts.
    static SaleTransactionModel displayed(SaleList* list, const QString& invoice) {
        for (const SaleTransactionModel& s : list->displayedSales())
            if (s.invoiceNumber.value_or(QString()) == invoice)
                return s;
        return {};
    }

    static QPushButton* buttonOf(const QList<QPushButton*>& buttons, const QString& text) {
        for (QPushButton* b : buttons)
            if (b->text() == text)
                return b;
        return nullptr;
    }

    // Compares the whole label and clicks the first match. False means that no button carries the
    // label, so a changed text makes the calling check fail.
    static bool pressButton(QWidget* page, const QString& label) {
        for (QPushButton* b : page->findChildren<QPushButton*>()) {
            if (b->text() == label) {
                b->click();
                return true;
            }
        }
        return false;
    }

    // Asks the cloud again on each call, so a result kept in a variable does not follow later
    // writes.
    QJsonObject sales() { return m_app.cloud().get(url("Sales Transition")).object(); }
    // Returns an empty string when no stored sale has this number, which is how cancelFromList()
    // checks that the record is gone.
    QString keyOf(const QString& invoice) {
        const QJsonObject all = sales();
        for (auto it = all.begin(); it != all.end(); ++it)
            if (it->toObject().value("invoiceNumber").toString() == invoice)
                return it.key();
        return {};
    }
    // The serial numbers of a stored sale's lines (each line a JSON text or an object).
    QStringList soldSerials(const QString& invoice) {
        QStringList out;
        for (const QJsonValue& v : sales().value(keyOf(invoice)).toObject().value("productList").toArray()) {
            // Both stored forms end up as the same object, so the loop below needs no second case.
            const QJsonObject line =
                v.isString() ? QJsonDocument::fromJson(v.toString().toUtf8()).object() : v.toObject();
            for (const QJsonValue& serial : line.value("serialNumber").toArray())
                out << serial.toString();
        }
        return out;
    }
    QString stock(const QString& key) {
        return m_app.cloud().get(url("Products/" + key)).object().value("productStock").toString();
    }
    // Going through toVariant() reads a due stored as text or as a number alike; toString()
    // directly on a numeric JSON value would give an empty string.
    QString customerDue() {
        return m_app.cloud().get(url("Customers/k1")).object().value("due").toVariant().toString();
    }
    int counter() { return m_app.cloud().get(url("Personal Information")).object().value("invoiceCounter").toInt(); }
    int journalEntries() { return int(m_app.cloud().get(url("Daily Transaction")).object().size()); }
    // Payments taken by an edit and the entry of a cancel carry the type Vente too, so this can be
    // higher than the number of sales.
    int journalSales() {
        int n = 0;
        for (const QJsonValue& v : m_app.cloud().get(url("Daily Transaction")).object())
            if (v.toObject().value("type").toString() == QLatin1String("Vente"))
                ++n;
        return n;
    }

    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_owner.uid + "/" + path, m_owner.idToken); }

    AppHarness m_app;
    CloudFixture::Account m_owner;
    QWidget m_window;
    // A child of m_window, which deletes it.
    Navigator* m_nav = nullptr;
    // Filled by the saleTicket hook over the whole run, so its size counts the tickets of all
    // tests so far.
    QList<SaleTransactionModel> m_tickets;
};

QTEST_MAIN(TestSaleFlow)
#include "tst_sale_flow.moc"
