// Shows the customer and supplier lists, the add and edit party forms, the due-collection page and the party
// ledger for a shop
// signed in on a private tindrel-cloud, and saves a picture of each at the
// window sizes people use.
#include "core/util/json.h"
#include "demo_support.h"
#include "provider/providers.h"
#include "screens/due_collection/due_payment_page.h"
#include "screens/due_list/due_list.h"
#include "screens/party/party_form.h"
#include "screens/party/party_list.h"
#include "screens/party_ledger/ledger_screen.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/navigator.h"
#include "shell/kit/form_fields.h"
#include "test_window.h"

#include <QApplication>
#include <QDate>
#include <QTest>

using namespace tindrel;

namespace {

// Resizes first and then waits in qWait, which keeps the event loop running, so replies from the
// cloud, layout and painting can come in before the grab. The picture's format follows from the
// .png ending of the file name.
void shoot(QWidget& window, QSize size, const QString& file, int waitMs = 1500) {
    window.resize(size);
    QTest::qWait(waitMs);
    window.grab().save(file);
}

// Builds customer c1 in memory for the two pages that are handed a model. The phone number has to
// stay equal to customerPhone in sales s1, s2 and s4. The due of 752500 is the 727500 left on s1
// plus the remained balance of 25000.
CustomerModel awa() {
    CustomerModel c;
    c.customerName = QStringLiteral("Koffi Yao");
    c.phoneNumber = QStringLiteral("0102030405");
    c.type = QStringLiteral("Grossiste");
    c.emailAddress = QStringLiteral("koffi@example.com");
    c.customerAddress = QStringLiteral("Abidjan, Cocody Riviera 3");
    c.dueAmount = QStringLiteral("752500");
    c.remainedBalance = QStringLiteral("25000");
    return c;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = bench::startDemo(app, argc, argv, TINDREL_CLOUD_PROGRAM);

    AppHarness harness;
    if (!harness.start()) {
        qCritical("%s", qPrintable(harness.errorString()));
        return 1;
    }
    const CloudFixture::Account owner = bench::openDemoShop(harness);
    // Puts a path under the signed-in owner's uid and adds that owner's token. It holds harness
    // and owner by reference, so it works only while both live, here until main ends.
    const auto url = [&](const QString& path) { return harness.cloud().dbUrl(owner.uid + "/" + path, owner.idToken); };
    // s1 leaves 727500 due of 900000, s2 leaves nothing and s4 is canceled. These three carry the
    // phone number of c1, while s3 carries that of c2.
    harness.cloud().put(url("Sales Transition"),
                        "{\"s1\":{\"customerName\":\"Koffi Yao\",\"customerPhone\":\"0102030405\","
                        "\"invoiceNumber\":\"1042\",\"totalAmount\":900000,\"dueAmount\":727500,"
                        "\"purchaseDate\":\"2025-11-20 10:15:00.000\"},"
                        "\"s2\":{\"customerName\":\"Koffi Yao\",\"customerPhone\":\"0102030405\","
                        "\"invoiceNumber\":\"1057\",\"totalAmount\":30000,\"dueAmount\":0,"
                        "\"purchaseDate\":\"2025-12-02 16:40:00.000\"},"
                        "\"s3\":{\"customerName\":\"Aminata Traoré\",\"customerPhone\":\"07 08 09 10 11\","
                        "\"invoiceNumber\":\"1060\",\"totalAmount\":12345678,\"dueAmount\":0,"
                        "\"purchaseDate\":\"2025-12-05 09:00:00.000\"},"
                        "\"s4\":{\"customerName\":\"Koffi Yao\",\"customerPhone\":\"0102030405\","
                        "\"invoiceNumber\":\"1061\",\"totalAmount\":45000,\"dueAmount\":0,\"canceled\":true,"
                        "\"purchaseDate\":\"2025-12-06 11:00:00.000\"}}");
    harness.cloud().put(url("Purchase Transition"),
                        "{\"p1\":{\"customerName\":\"Diallo & Fils\",\"customerPhone\":\"0505050505\","
                        "\"invoiceNumber\":\"77\",\"totalAmount\":1250000,\"dueAmount\":180000,"
                        "\"discountAmount\":0,\"returnAmount\":0,\"purchaseDate\":\"2025-12-01 08:00:00.000\"}}");

    // Customers and suppliers share this one list and differ by type, c4 being the supplier, whose
    // due of 180000 equals the one on purchase p1. c3 holds the odd values: empty phone number and
    // type, a negative due, and no address keys.
    harness.cloud().put(
        url("Customers"),
        QString::fromUtf8(
            "{\"c1\":{\"customerName\":\"Koffi Yao\",\"phoneNumber\":\"0102030405\",\"type\":\"Grossiste\","
            "\"emailAddress\":\"koffi@example.com\",\"customerAddress\":\"Abidjan, Cocody Riviera "
            "3\",\"due\":\"752500\"},"
            "\"c2\":{\"customerName\":\"Aminata Traoré\",\"phoneNumber\":\"07 08 09 10 11\",\"type\":\"Détaillant\","
            "\"emailAddress\":\"\",\"customerAddress\":\"Yopougon\",\"due\":\"0\"},"
            "\"c3\":{\"customerName\":\"bakary\",\"phoneNumber\":\"\",\"type\":\"\",\"due\":\"-2000\"},"
            "\"c4\":{\"customerName\":\"Diallo & Fils\",\"phoneNumber\":\"0505050505\",\"type\":\"Fournisseur\","
            "\"emailAddress\":\"contact@diallo.ci\",\"customerAddress\":\"Treichville\",\"due\":\"180000\"}}")
            .toUtf8());

    {
        // Two recorded payments, one of this month, in the shape the collection stores.
        Json payments = Json::object();
        // Works back from the payment to the due before it. 150000 paid with 752500 left gives a
        // totalDue of 902500 and isPaid false; 45000 paid with 0 left gives 45000 and true.
        const auto paid = [](const QString& name, const QString& date, double amount, double left) {
            DueTransactionModel t;
            t.customerName = name;
            t.purchaseDate = date;
            t.totalDue = amount + left;
            t.amountReceipt = amount;
            t.payDueAmount = amount;
            t.dueAmountAfterPay = left;
            t.isPaid = left <= 0;
            t.paymentType = QString::fromUtf8("Espèce (Cash)");
            t.sellerName = QStringLiteral("Admin");
            return t.toJson();
        };
        // Today's date keeps this payment in the current month whenever the demo is run, while t2
        // stays in November 2025.
        payments["t1"] =
            paid(QStringLiteral("Koffi Yao"),
                 QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + " 09:30:00.000", 150000, 752500);
        payments["t2"] = paid(QString::fromUtf8("Aminata Traoré"), QStringLiteral("2025-11-02 16:05:00.000"), 45000, 0);
        harness.cloud().put(url("Due Transaction"), dumpJson(payments));
    }

    // The records above went straight to the cloud and not through the providers, so lists they
    // may already hold are dropped here, after the last write and before the first page is built.
    allCustomerProvider().invalidate();
    dueTransactionProvider().invalidate();
    transitionProvider().invalidate();
    purchaseTransitionProvider().invalidate();

    // Declared after app and harness, so it is destroyed before them, together with the navigator
    // it owns.
    QWidget window;
    // The function given here answers every route name with an empty widget. The pages to
    // photograph are built below and pushed directly.
    auto* nav = new shell::Navigator([](const QString&, const QVariant&) { return new QWidget; }, &window);
    nav->setAnimated(false);
    nav->pushPage(new QWidget);
    showWithOverlay(window, {1366, 768}, nav);

    const QList<QSize> sizes{{1366, 768}, {1920, 1080}};
    // Each size gets newly built pages, so a mode, type or text set for one picture does not carry
    // over to the next size.
    for (const QSize& size : sizes) {
        const QString suffix = QStringLiteral("_%1x%2.png").arg(size.width()).arg(size.height());
        nav->pushPage(new CustomerList);
        shoot(window, size, out + "/customer_list" + suffix);
        nav->pop();
        nav->pushPage(new SupplierList);
        shoot(window, size, out + "/supplier_list" + suffix);
        nav->pop();
        auto* dues = new DueList;
        nav->pushPage(dues);
        shoot(window, size, out + "/due_list" + suffix);
        // Switches the page already on show, so the customer picture has to be taken before this
        // call.
        dues->setSupplierMode(true);
        shoot(window, size, out + "/due_list_suppliers" + suffix);
        nav->pop();
        auto* ledger = new LedgerScreen;
        nav->pushPage(ledger);
        shoot(window, size, out + "/ledger" + suffix);
        ledger->openDetails(2); // Koffi Yao: a due, a paid and a canceled sale
        shoot(window, size, out + "/ledger_details" + suffix);
        // The details are a dialog over the ledger. Left open, they would also cover the supplier
        // picture that follows.
        for (shell::DialogPage* page : shell::DialogPage::openPages())
            page->close();
        ledger->setType(QStringLiteral("Fournisseur"));
        shoot(window, size, out + "/ledger_suppliers" + suffix, 600);
        nav->pop();
        auto* add = new AddCustomer(QStringLiteral("Acheteur"), {}, 5);
        nav->pushPage(add);
        shoot(window, size, out + "/add_customer" + suffix);
        add->validateAndSave(); // the messages of an empty form
        shoot(window, size, out + "/add_customer_checks" + suffix, 300);
        nav->pop();
        // The same customer is passed twice: as the whole list of parties and as the one to edit.
        auto* edit = new EditCustomer({awa()}, awa(), QStringLiteral("Acheteur"), 5);
        nav->pushPage(edit);
        shoot(window, size, out + "/edit_customer" + suffix);
        nav->pop();
        auto* pay = new ShowDuePaymentPopUp2(awa());
        nav->pushPage(pay);
        // Gives the page time to load its sales before one is chosen by number. Invoice 1042 is
        // s1, so the 500000 entered stays below its due of 727500.
        QTest::qWait(1500);
        pay->chooseInvoice(QStringLiteral("1042"));
        pay->receivedField()->lineEdit()->setText(QStringLiteral("500000"));
        shoot(window, size, out + "/due_payment" + suffix, 500);
        nav->pop();
        // Popped pages are disposed of here, once per size, after the last use of the raw pointers
        // dues, ledger, add, edit and pay.
        nav->disposeRemovedPages();
    }
    // Suppliers use the same form class as customers; the type passed in makes the difference.
    auto* supplier = new AddCustomer(QStringLiteral("Fournisseur"), {}, 4);
    nav->pushPage(supplier);
    shoot(window, {1000, 768}, out + "/add_supplier_narrow_1000x768.png");
    nav->pop();
    nav->pushPage(new LedgerScreen);
    shoot(window, {1100, 768}, out + "/ledger_narrow_1100x768.png");
    return 0;
}
