/*
 * Runs the till's sale, edit, cancel, proforma, due, party, expense and income code against a
 * running cloud and checks what ends up stored. A flow opens a freshly seeded shop, signs in
 * through the app with the row's role, calls the app's own services, then reads the result back
 * with admin access, which does not depend on the signed-in role. The shop in use and the sign-in
 * state sit in members of the test class, so a shop must be opened before anything is read or
 * written. Cash is booked through a journal that finishes later, so flows wait for it before they
 * check the balance.
 */
#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/http/db_paths.h"
#include "core/notices.h"
#include "core/session.h"
#include "core/util/dates.h"
#include "model/cart.h"
#include "model/party_rules.h"
#include "model/sale_edit.h"
#include "model/sale_edit_cart.h"
#include "repository/exact_writes.h"
#include "repository/finance_writes.h"
#include "repository/party_writes.h"
#include "repository/proforma_writes.h"
#include "screens/auth/login_repo.h"
#include "screens/party/party_form.h"
#include "screens/user_role/user_role_service.h"
#include "services/cash_journal.h"
#include "services/due_collection.h"
#include "services/finance_saves.h"
#include "services/sale_cancel_service.h"
#include "services/sale_edit_service.h"
#include "services/sale_service.h"
#include "shell/kit/form_fields.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QWidget>
#include <cmath>

using namespace tindrel;
using namespace std::chrono_literals;

namespace {

// The roles the till's screens need, by name. "owner" signs in the shop's owner.
UserRoleModel roleNamed(const QString& name) {
    UserRoleModel r;
    // The three sale roles share the sale flag through their common prefix, and the flags below
    // are exact matches. So "sale+dues" gives sale and due list, while "expenses" gives that one
    // flag alone.
    r.salePermission = name.startsWith("sale");
    r.dueListPermission = name == "sale+dues";
    r.salesListPermission = name == "sale+list";
    r.addExpensePermission = name == "expenses";
    r.incomePermission = name == "income";
    r.partiesPermission = name == "parties";
    return r;
}

// The roles that the refused writes and the reads are multiplied by. "parties" is not among them,
// so a rule for that role needs its own test.
const QStringList kSellerRoles{"sale", "sale+dues", "sale+list", "expenses", "income"};

ProductModel product(const QString& key, const QString& code, const QString& name, const QString& price,
                     const QString& stock) {
    ProductModel p;
    p.keyId = key;
    p.productCode = code;
    p.productName = name;
    p.productSalePrice = price;
    p.productPurchasePrice = "1000";
    p.productStock = stock;
    return p;
}

// The catalogue as seeded: what the point of sale and the sale edit hold.
const QList<ProductModel> kCatalogue{product("p1", "A1", "Cola", "1500", "10"),
                                     product("p2", "B2", "Pain", "500", "20")};

// The same customer as c1 in the seed: phone 77, due 1500. Carts and due collections name her by
// this record, while the checks read c1, so the two must stay in step.
CustomerModel awa() {
    CustomerModel c;
    c.customerName = "Awa";
    c.phoneNumber = "77";
    c.type = QString::fromUtf8("Détaillant");
    c.dueAmount = "1500";
    return c;
}

// The expected numbers in the tests derive from this seed. The counters differ in meaning:
// invoiceCounter 5 and dueInvoiceCounter 7 are the next numbers to hand out, while
// proformaInvoiceCounter 41 is the last one used, so the next proforma is 42. Some amounts are
// text and some are numbers, which is why the checks read them through amountOf.
const QByteArray kShop = R"({
  "Personal Information": {"companyName": "Boutique", "phoneNumber": "0700", "invoiceCounter": 5,
                           "dueInvoiceCounter": 7, "purchaseInvoiceCounter": 3,
                           "shopOpeningBalance": 10000, "remainingShopBalance": 10000},
  "Products": {"p1": {"productName": "Cola", "productCode": "A1", "productStock": "10",
                      "productSalePrice": "1500", "productPurchasePrice": "1000"},
               "p2": {"productName": "Pain", "productCode": "B2", "productStock": "20",
                      "productSalePrice": "500", "productPurchasePrice": "300"}},
  "Customers": {"c1": {"customerName": "Awa", "phoneNumber": "77", "type": "Détaillant", "due": "1500"}},
  "Sales Transition": {"s0": {"customerName": "Client de passage", "customerPhone": "Client de passage",
                              "invoiceNumber": "4", "totalAmount": 500, "dueAmount": 0, "sellerName": "Admin",
                              "pending": false}},
  "Proforma": {"pf0": {"proformaNumber": "PRO-041", "status": "pending", "totalAmount": 500}},
  "proformaInvoiceCounter": 41,
  "Expense": {"e0": {"expanseFor": "Loyer", "amount": "50000", "category": "Loyer"}},
  "Expense Category": {"ec0": {"categoryName": "Loyer"}},
  "Income": {"i0": {"incomeFor": "Réparation", "amount": "2000", "category": "Services"}},
  "Income Category": {"ic0": {"categoryName": "Services"}}
})";

// Must equal remainingShopBalance in the seed, since checkCash measures the journal's movement
// from it.
constexpr double kOpening = 10000;

// A stored amount, whether kept as a number or as its text.
double amountOf(const QJsonValue& v) {
    // Text that is no number and a value that is absent both come out as 0.
    if (v.isString())
        return v.toString().toDouble();
    return v.toDouble();
}

// A cart of `colas` Cola (1500) and `breads` Pain (500), for Awa or a walk-in customer.
SaleTransactionModel cartRecord(int colas, int breads, bool named) {
    // The lines are built by adding one piece per call, the way codes are entered at the till, so
    // totals come from the catalogue prices: 2 colas and 1 bread make 2 x 1500 + 500 = 3500.
    Cart cart;
    for (int i = 0; i < colas; ++i)
        cart.addByCode("A1", kCatalogue);
    for (int i = 0; i < breads; ++i)
        cart.addByCode("B2", kCatalogue);
    if (named)
        cart.chooseCustomer("77", {awa()});
    return cart.checkout(5, storedDateTextNow()).record;
}

SaleRequest saleRequest(SaleTransactionModel record, double received, bool onHold, const QString& proformaKey = {}) {
    // Read before the record is moved into the request below, after which the parameter no longer
    // holds it.
    const double total = record.totalAmount.value_or(0);
    // At most one of due and change is above zero. For a total of 4500 with 3000 received, due is
    // 1500 and change 0; with 5000 received, due would be 0 and change 500.
    const double due = total > received ? total - received : 0;
    const double change = received > total ? received - total : 0;
    SaleRequest r;
    // The key is chosen here, before anything is sent, so a test can find the stored sale under
    // r.key afterwards.
    r.key = ExactWrites::newKey();
    r.record = std::move(record);
    // Payment figures are passed as text, and the seller's name comes from the current session, so
    // the role must be signed in before the request is built.
    applyPayment(r.record, {QString::number(received), QString::number(change), QString::number(due),
                            QString::fromUtf8("Espèces"), onHold, sellerName()});
    r.way = onHold ? SaleWay::OnHold : SaleWay::Button;
    r.proformaKey = proformaKey;
    return r;
}

} // namespace

// The till's money and stock paths run by a seller signed in with only the
// flags its screen needs, and by the owner beside it, against tindrel-cloud:
// each ends with the stored records, stock, counters, dues and cash balance
// exact. Beside them, what the same seller must not do, each refused with the
// shop left as it was.
class TestSellerFlows : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the other tests. The short timeout and retry pause keep a
    // failing connection from stalling the run, and the empty handler swallows the app's notices,
    // so the outcome rests on the checks alone.
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        CloudRequest::config().timeout = 3000ms;
        CloudRequest::config().connectionRetryPause = 50ms;
        setNoticeHandler([](NoticeKind, const QString&) {});
    }

    // Runs after every data row. Waiting here lets the journal finish with this row's shop before
    // the next row signs in to another.
    void cleanup() { QVERIFY(waitJournal()); }

    // Qt Test calls a "_data" function first, then runs the test of the same name once per row.
    void sale_data() { roles({"sale", "sale+dues", "sale+list", "owner"}); }
    // Cola x3 to Awa, 3000 of 4500 paid: number, record, stock, due, cash.
    void sale() {
        QFETCH(QString, role);
        QVERIFY(openShop(role));
        // The journal has to be at rest before the count below is taken, or work still in progress
        // would shift the baseline.
        QVERIFY(waitJournal());
        // A baseline rather than zero, as entries pending from an earlier shop may still be
        // counted. Ending at the same count shows that this sale's cash left nothing waiting.
        const int pending = CashJournal::instance().pendingCount();
        const SaleRequest r = saleRequest(cartRecord(3, 0, true), 3000, false);
        const SaleOutcome out = awaitTask(submitSale(r));
        QVERIFY2(out.status == SaleOutcome::Status::Saved, qPrintable(out.message()));
        QVERIFY(waitJournal());
        QCOMPARE(CashJournal::instance().pendingCount(), pending);

        const QJsonObject sales = stored("Sales Transition");
        // keys() returns sorted names, so the comparison also expects the new key to sort before
        // "s0". It proves that exactly one sale was added.
        QCOMPARE(sales.keys(), (QStringList{r.key, "s0"}));
        const QJsonObject sale = sales.value(r.key).toObject();
        QCOMPARE(sale.value("invoiceNumber").toString(), QString("5"));
        QCOMPARE(sale.value("sellerName").toString(), sellerName());
        QCOMPARE(amountOf(sale.value("totalAmount")), 4500.0);
        QCOMPARE(amountOf(sale.value("dueAmount")), 1500.0);
        QCOMPARE(sale.value("pending").toBool(), false);
        // The sale took number 5 and moved the counter to 6, so the number is used up by exactly
        // one sale.
        QCOMPARE(profileValue("invoiceCounter"), 6.0);
        // 10 colas less 3 leaves 7, and the bread that was not sold stays at 20. Awa's due goes
        // from 1500 to 1500 + (4500 - 3000) = 3000.
        QCOMPARE(stock("p1"), 7.0);
        QCOMPARE(stock("p2"), 20.0);
        QCOMPARE(customerDue(), 3000.0);
        checkCash(kOpening + 3000, {"Vente"});
    }

    void onHoldSaleAndItsEdit_data() { roles({"sale+list", "owner"}); }
    // Cola x2 put on hold with 1000 paid, then finished in the sale edit with
    // a third Cola and everything paid: the edit's 3500 reach the drawer.
    void onHoldSaleAndItsEdit() {
        QFETCH(QString, role);
        QVERIFY(openShop(role));
        QVERIFY(waitJournal());
        const int pending = CashJournal::instance().pendingCount();
        // The last argument puts the sale on hold. It is still a booked sale: the checks below
        // expect stock, due and cash to have moved already.
        const SaleRequest r = saleRequest(cartRecord(2, 0, true), 1000, true);
        const SaleOutcome held = awaitTask(submitSale(r));
        QVERIFY2(held.status == SaleOutcome::Status::Saved, qPrintable(held.message()));
        QVERIFY(waitJournal());
        QCOMPARE(stored("Sales Transition").value(r.key).toObject().value("pending").toBool(), true);
        // 10 - 2 = 8 in stock, and the due is 1500 + (3000 - 1000) = 3500.
        QCOMPARE(stock("p1"), 8.0);
        QCOMPARE(customerDue(), 3500.0);

        // The edit starts from the record the sale returned. Its key is set by hand, so that the
        // edit works on a record that knows where it is stored.
        SaleTransactionModel storedSale = held.record;
        storedSale.keyId = r.key;
        SaleEditCart cart(storedSale, kCatalogue);
        // Adds one piece to the first line, the Cola, taking the cart from 2 to 3 and the total
        // from 3000 to 4500.
        QCOMPARE(cart.plus(0), CartNotice::None);
        SaleTransactionModel edited = cart.checkout().record;
        QCOMPARE(edited.totalAmount.value_or(0), 4500.0);
        // Total and paid amount are both 4500, so the due passed on to the edited record is 0.
        const EditPaymentFigures paid = editPaymentFigures(4500, 4500);
        SaleEditRequest edit;
        // The edit has an id of its own, apart from the key of the sale it changes. The request
        // carries both the record as stored and the record as edited.
        edit.editId = ExactWrites::newKey();
        edit.saleKey = r.key;
        edit.stored = storedSale;
        edit.record = editedSaleRecord(edited, paid.due, QString::fromUtf8("Espèces"), sellerName());
        const SaleEditOutcome out = awaitTask(submitSaleEdit(edit));
        QVERIFY2(out.status == SaleEditOutcome::Status::Saved, qPrintable(out.message()));
        QVERIFY(waitJournal());
        QCOMPARE(CashJournal::instance().pendingCount(), pending);

        const QJsonObject sale = stored("Sales Transition").value(r.key).toObject();
        QCOMPARE(sale.value("pending").toBool(), false);
        QCOMPARE(amountOf(sale.value("totalAmount")), 4500.0);
        QCOMPARE(amountOf(sale.value("dueAmount")), 0.0);
        QCOMPARE(sale.value("invoiceNumber").toString(), QString("5"));
        QCOMPARE(sale.value("sellerName").toString(), sellerName());
        // Still two sales, s0 and this one, and a counter still at 6: the edit rewrites the sale
        // in place and takes no new invoice number.
        QCOMPARE(stored("Sales Transition").size(), 2);
        QCOMPARE(profileValue("invoiceCounter"), 6.0);
        // Only the difference is booked: one more Cola takes stock from 8 to 7, and the 2000 still
        // owed on the sale is cleared, so the due falls from 3500 to 1500.
        QCOMPARE(stock("p1"), 7.0);
        QCOMPARE(customerDue(), 1500.0);
        // 1000 came in with the held sale and 3500 with the edit, each as its own journal entry,
        // which gives 4500.
        checkCash(kOpening + 4500, {"Vente", "Vente"});
    }

    // Here the role also decides the outcome, so the table carries the expected answer beside it.
    void cancel_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("owner") << "owner" << true;
        QTest::newRow("sale+list") << "sale+list" << false;
    }
    // A sale of Cola x2 to Awa, 2000 of 3000 paid, then cancelled: everything
    // back for the owner; a seller is refused and nothing moves.
    void cancel() {
        QFETCH(QString, role);
        QFETCH(bool, allowed);
        QVERIFY(openShop(role));
        QVERIFY(waitJournal());
        const int pending = CashJournal::instance().pendingCount();
        const SaleRequest r = saleRequest(cartRecord(2, 0, true), 2000, false);
        const SaleOutcome sold = awaitTask(submitSale(r));
        QVERIFY2(sold.status == SaleOutcome::Status::Saved, qPrintable(sold.message()));
        QVERIFY(waitJournal());

        // Called the same way for both roles. A refusal comes back as a status in the outcome, and
        // the stored data then shows whether anything moved.
        const SaleActionOutcome out = awaitTask(cancelSale(r.key));
        QVERIFY(waitJournal());
        QCOMPARE(CashJournal::instance().pendingCount(), pending);
        const QJsonObject sale = stored("Sales Transition").value(r.key).toObject();
        // When refused, the shop must look as the sale left it: stock 10 - 2 = 8, due 1500 + (3000
        // - 2000) = 2500, and the 2000 still in the drawer.
        if (!allowed) {
            QCOMPARE(out.status, SaleActionOutcome::Status::NotAllowed);
            QVERIFY(!sale.value("canceled").toBool());
            QCOMPARE(stock("p1"), 8.0);
            QCOMPARE(customerDue(), 2500.0);
            checkCash(kOpening + 2000, {"Vente"});
            return;
        }
        QCOMPARE(out.status, SaleActionOutcome::Status::Done);
        QCOMPARE(sale.value("canceled").toBool(), true);
        QCOMPARE(sale.value("pending").toBool(), false);
        QCOMPARE(stock("p1"), 10.0);
        QCOMPARE(customerDue(), 1500.0);
        // The counter is not wound back, so number 5 stays with the cancelled sale. The cash goes
        // out as a second "Vente" entry instead of the first being removed: 2000 in and 2000 out
        // leave a movement of 0.
        QCOMPARE(profileValue("invoiceCounter"), 6.0);
        // The money taken goes back out: the drawer holds what it held.
        checkCash(kOpening, {"Vente", "Vente"});
    }

    void proformaConfirmation_data() { roles({"sale+list", "sale", "owner"}); }
    // A proforma numbered, stored, then confirmed as a paid sale: the proforma
    // is confirmed, its counter moved once, and the sale books like any other.
    void proformaConfirmation() {
        QFETCH(QString, role);
        QVERIFY(openShop(role));
        QVERIFY(waitJournal());
        const int pending = CashJournal::instance().pendingCount();
        // Taking a number moves the stored counter from 41 to 42 and returns the new value, before
        // the proforma itself exists.
        const ProformaWrites::Counter number = awaitTask(ProformaWrites::takeNumber());
        QVERIFY(number.result.ok());
        QCOMPARE(number.value, qint64(42));
        // 2 Cola and 1 Pain come to 3500. The proforma and the sale are both made from these
        // lines.
        const SaleTransactionModel lines = cartRecord(2, 1, true);
        ProformaModel proforma;
        proforma.proformaNumber = proformaNumberText(number.value);
        proforma.proformaCounter = number.value;
        proforma.customerName = "Awa";
        proforma.customerPhone = "77";
        proforma.customerType = QString::fromUtf8("Détaillant");
        proforma.purchaseDate = storedDateTextNow();
        proforma.totalAmount = lines.totalAmount.value_or(0);
        proforma.productList = lines.productList.value_or(QList<AddToCartModel>());
        const QString key = ExactWrites::newKey();
        QVERIFY(awaitTask(ProformaWrites::create(key, proforma)).ok());

        // The list's confirmation: read again, then the sale of its lines.
        const ProformaWrites::ReadOne now = awaitTask(ProformaWrites::read(key));
        // It must exist and still be unconfirmed at this point, otherwise the check for
        // "confirmed" further down would prove nothing.
        QVERIFY(now.result.ok() && now.record && !now.record->confirmed());
        SaleTransactionModel sale = lines;
        // The lines and total come from the proforma as read back, so the sale also tests that
        // they survived being stored.
        sale.productList = now.record->productList;
        sale.totalAmount = now.record->totalAmount;
        const SaleRequest r = saleRequest(sale, 3500, false, key);
        const SaleOutcome out = awaitTask(submitSale(r));
        QVERIFY2(out.status == SaleOutcome::Status::Saved, qPrintable(out.message()));
        // Confirmed only once the sale is saved, so a failed sale leaves the proforma pending.
        QVERIFY(awaitTask(ProformaWrites::confirm(key)).ok());
        QVERIFY(waitJournal());
        QCOMPARE(CashJournal::instance().pendingCount(), pending);

        // The local variable hides the method of the same name, hence this-> here and below.
        const QJsonObject stored = this->stored("Proforma");
        QCOMPARE(stored.keys(), (QStringList{key, "pf0"}));
        QCOMPARE(stored.value(key).toObject().value("status").toString(), QString("confirmed"));
        QCOMPARE(stored.value(key).toObject().value("proformaNumber").toString(), QString("PRO-042"));
        QCOMPARE(stored.value("pf0").toObject().value("status").toString(), QString("pending"));
        // This counter sits directly under the shop and not in the profile, so its raw JSON text
        // is compared.
        QCOMPARE(shopValue("proformaInvoiceCounter"), QByteArray("42"));
        const QJsonObject record = this->stored("Sales Transition").value(r.key).toObject();
        QCOMPARE(record.value("invoiceNumber").toString(), QString("5"));
        QCOMPARE(amountOf(record.value("totalAmount")), 3500.0);
        QCOMPARE(profileValue("invoiceCounter"), 6.0);
        QCOMPARE(stock("p1"), 8.0);
        QCOMPARE(stock("p2"), 19.0);
        // The sale was paid in full, so Awa still owes just the 1500 she started with.
        QCOMPARE(customerDue(), 1500.0);
        checkCash(kOpening + 3500, {"Vente"});
    }

    void dueCollection_data() { roles({"sale+dues", "owner"}); }
    // A credit sale (Cola x2, 1000 of 3000 paid), then its 2000 collected
    // from the due list: receipt, invoice due, party due and cash, once each.
    void dueCollection() {
        QFETCH(QString, role);
        QVERIFY(openShop(role));
        QVERIFY(waitJournal());
        const int pending = CashJournal::instance().pendingCount();
        const SaleRequest r = saleRequest(cartRecord(2, 0, true), 1000, false);
        const SaleOutcome sold = awaitTask(submitSale(r));
        QVERIFY2(sold.status == SaleOutcome::Status::Saved, qPrintable(sold.message()));
        QVERIFY(waitJournal());
        // 1500 from before plus the 2000 left unpaid on this sale.
        QCOMPARE(customerDue(), 3500.0);

        DueCollectionInput input;
        input.party = awa();
        // Ties the payment to one invoice, so both that sale's due and the party's total due have
        // to fall.
        input.invoiceKey = r.key;
        input.totalDue = 2000;
        input.received = 2000;
        input.paymentType = QString::fromUtf8("Espèces");
        // The test keeps its own share of the collection, because it needs key() after the run to
        // find the receipt.
        auto collection = std::make_shared<DueCollection>(input);
        const DueCollection::Outcome out = awaitTask(DueCollection::run(collection));
        QVERIFY2(out.ok, qPrintable(dueCollectionFailureText(out)));
        QVERIFY(out.partyFound);
        QVERIFY(waitJournal());
        QCOMPARE(CashJournal::instance().pendingCount(), pending);

        const QJsonObject receipts = stored("Due Transaction");
        // The seed has no receipts, so this one must be the only one: the collection was written
        // once.
        QCOMPARE(receipts.keys(), QStringList{collection->key()});
        const QJsonObject receipt = receipts.value(collection->key()).toObject();
        // The receipt takes 7 from its own counter, which then stands at 8. The invoice counter
        // plays no part.
        QCOMPARE(receipt.value("invoiceNumber").toString(), QString("7"));
        QCOMPARE(amountOf(receipt.value("payDueAmount")), 2000.0);
        QCOMPARE(amountOf(receipt.value("dueAmountAfterPay")), 0.0);
        QCOMPARE(receipt.value("sellerName").toString(), sellerName());
        QCOMPARE(profileValue("dueInvoiceCounter"), 8.0);
        QCOMPARE(amountOf(stored("Sales Transition").value(r.key).toObject().value("dueAmount")), 0.0);
        // 3500 - 2000 = 1500: the old debt stays, since only this invoice was collected.
        QCOMPARE(customerDue(), 1500.0);
        QCOMPARE(stock("p1"), 8.0);
        // 1000 from the sale and 2000 from the collection, under two different entry types.
        checkCash(kOpening + 3000, {"Vente", "Encaissement"});
    }

    // A party whose stored due is no number reads "À jour" and goes, for the
    // owner and for a seller holding only the parties flag.
    void partyWithAnUnreadableDueIsDeleted_data() { roles({"parties", "owner"}); }
    void partyWithAnUnreadableDueIsDeleted() {
        QFETCH(QString, role);
        QVERIFY(openShop(role));
        // Written with admin access, as the test needs a due of "abc" already in place before the
        // app reads it.
        QVERIFY(m_app.cloud().adminPut("/" + m_shop.owner.uid + "/Customers/c2",
                                       R"({"customerName":"Bio","phoneNumber":"78","type":"Grossiste","due":"abc"})"));
        const PartyWrites::PartyDeleteResult r = awaitTask(PartyWrites::deleteParty("78"));
        QCOMPARE(r.outcome, PartyWrites::PartyDeleteResult::Outcome::Deleted);
        // A deleted node reads back as JSON null. The next check makes sure the other customer was
        // not touched.
        QCOMPARE(shopValue("Customers/c2"), QByteArray("null"));
        QCOMPARE(stored("Customers/c1").value("due").toString(), QString("1500"));
    }

    // The add form stores a phone written with blanks and an e-mail with a
    // hyphen in its domain in one form; a known phone with other blanks is
    // refused. As the owner and as a seller holding only the parties flag.
    void partyAddedWithBlanksInItsPhone_data() { roles({"parties", "owner"}); }
    void partyAddedWithBlanksInItsPhone() {
        QFETCH(QString, role);
        QVERIFY(openShop(role));
        // The list holds the phones already in use. "77 555 12 34" and "775551234" must count as
        // the same number, so blanks cannot hide a duplicate.
        AddCustomer known(kCustomerWord, {"77 555 12 34"}, 5);
        known.nameField()->setText("Bio");
        known.phoneField()->setText("775551234");
        QVERIFY(!known.validateAndSave());
        QCOMPARE(known.phoneField()->errorText(), QString::fromUtf8("Le numéro de téléphone existe déjà"));
        AddCustomer form(kCustomerWord, {"77"}, 5);
        form.nameField()->setText("Bio");
        form.phoneField()->setText("78 55 12 34");
        form.emailField()->setText(" Bio@Mon-Domaine.ci ");
        awaitTask(form.save());
        QJsonObject added;
        // The test does not know the key the form stored the party under, so it looks it up by
        // name. If nothing was saved, `added` stays empty and both checks below fail.
        for (const QJsonValue& v : stored("Customers")) {
            if (v.toObject().value("customerName").toString() == "Bio")
                added = v.toObject();
        }
        // Blanks are dropped from the phone. The e-mail is trimmed and put in lower case, and its
        // hyphen is kept.
        QCOMPARE(added.value("phoneNumber").toString(), QString("78551234"));
        QCOMPARE(added.value("emailAddress").toString(), QString("bio@mon-domaine.ci"));
    }

    // A collection against an invoice of a party whose stored due is no
    // number: that due counts as 0, as the lists read it.
    void collectionOnAnUnreadableDue_data() { roles({"sale+dues", "owner"}); }
    void collectionOnAnUnreadableDue() {
        QFETCH(QString, role);
        QVERIFY(openShop(role));
        QVERIFY(waitJournal());
        QVERIFY(m_app.cloud().adminPut("/" + m_shop.owner.uid + "/Customers/c1/due", R"("abc")"));
        // The invoice is placed directly in the store and not sold through the app, so no "Vente"
        // entry exists and the collection is the only cash movement.
        QVERIFY(m_app.cloud().adminPut("/" + m_shop.owner.uid + "/Sales Transition/s9",
                                       R"({"customerName":"Awa","customerPhone":"77","invoiceNumber":"9",)"
                                       R"("totalAmount":1500,"dueAmount":1500})"));
        DueCollectionInput input;
        input.party = awa();
        input.invoiceKey = "s9";
        input.totalDue = 1500;
        input.received = 1000;
        input.paymentType = QString::fromUtf8("Espèces");
        auto collection = std::make_shared<DueCollection>(input);
        const DueCollection::Outcome out = awaitTask(DueCollection::run(collection));
        QVERIFY2(out.ok, qPrintable(dueCollectionFailureText(out)));
        QVERIFY(waitJournal());
        // The party passed in says 1500, but the stored "abc" is what counts, as 0: 0 - 1000 =
        // -1000. Starting from the 1500 would have given 500. The invoice's own due is readable
        // and falls from 1500 to 500.
        QCOMPARE(stored("Customers/c1").value("due").toString(), QString("-1000"));
        QCOMPARE(amountOf(stored("Sales Transition/s9").value("dueAmount")), 500.0);
        checkCash(kOpening + 1000, {"Encaissement"});
    }

    void expense_data() { roles({"expenses", "owner"}); }
    // An expense takes money out of the drawer: the record is added beside the seeded one, and the
    // balance goes from 10000 to 7500 with a single journal entry.
    void expense() {
        QFETCH(QString, role);
        QVERIFY(openShop(role));
        QVERIFY(waitJournal());
        const int pending = CashJournal::instance().pendingCount();
        ExpenseModel e;
        e.expenseDate = storedDateTextNow();
        e.category = "Loyer";
        e.amount = "2500";
        e.expanseFor = "Gardien";
        e.paymentType = QString::fromUtf8("Espèce (Cash)");
        const QString key = ExactWrites::newKey();
        QVERIFY(awaitTask(FinanceSaves::createExpense(key, e)).ok());
        QVERIFY(waitJournal());
        QCOMPARE(CashJournal::instance().pendingCount(), pending);

        const QJsonObject expenses = stored("Expense");
        QCOMPARE(expenses.keys(), (QStringList{key, "e0"}));
        QCOMPARE(expenses.value(key).toObject().value("expanseFor").toString(), QString("Gardien"));
        QCOMPARE(amountOf(expenses.value(key).toObject().value("amount")), 2500.0);
        checkCash(kOpening - 2500, {QString::fromUtf8("Dépense")});
    }

    void income_data() { roles({"income", "owner"}); }
    // The mirror of the expense: 1200 comes in and the balance ends at 11200. The payment type is
    // not cash here, yet the amount still counts in the shop's balance.
    void income() {
        QFETCH(QString, role);
        QVERIFY(openShop(role));
        QVERIFY(waitJournal());
        const int pending = CashJournal::instance().pendingCount();
        IncomeModel i;
        i.incomeDate = storedDateTextNow();
        i.category = "Services";
        i.amount = "1200";
        i.incomeFor = QString::fromUtf8("Réparation écran");
        i.paymentType = "Paiment Mobile";
        const QString key = ExactWrites::newKey();
        QVERIFY(awaitTask(FinanceSaves::createIncome(key, i)).ok());
        QVERIFY(waitJournal());
        QCOMPARE(CashJournal::instance().pendingCount(), pending);

        const QJsonObject incomes = stored("Income");
        QCOMPARE(incomes.keys(), (QStringList{key, "i0"}));
        QCOMPARE(amountOf(incomes.value(key).toObject().value("amount")), 1200.0);
        checkCash(kOpening + 1200, {"Revenu"});
    }

    // What a seller's token must not do, whatever its flags: each refused, and
    // the location it aimed at left as it was.
    void attacks_data() {
        // `path` is where the write goes, and `watched` is what is compared before and after. For
        // a single field, `watched` is the node around it, so a side effect on a neighbouring
        // field shows too.
        QTest::addColumn<QString>("role");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("watched"); // below the shop, read past the rules before and after
        struct Attack {
            const char* name;
            QByteArray method;
            QString path;
            QByteArray body;
            QString watched;
        };
        // Where it matters, the same change is tried as a PATCH on the parent and as a PUT on the
        // field itself, since the two reach the rules by different paths.
        const QList<Attack> attacks{
            {"shop name", "PATCH", "Personal Information", R"({"companyName":"Pirate"})", "Personal Information"},
            {"shop name field", "PUT", "Personal Information/companyName", R"("Pirate")", "Personal Information"},
            {"product price", "PATCH", "Products/p1", R"({"productSalePrice":"1"})", "Products/p1"},
            {"product price field", "PUT", "Products/p1/productSalePrice", R"("1")", "Products/p1"},
            {"invoice counter back", "PATCH", "Personal Information", R"({"invoiceCounter":1,"appliedChanges/seq":1})",
             "Personal Information"},
            {"invoice counter field back", "PUT", "Personal Information/invoiceCounter", "1", "Personal Information"},
            {"receipt counter back", "PATCH", "Personal Information",
             R"({"dueInvoiceCounter":0,"appliedChanges/seq":1})", "Personal Information"},
            {"proforma counter back", "PUT", "proformaInvoiceCounter", "1", "proformaInvoiceCounter"},
            {"delete Proforma", "DELETE", "Proforma", "", "Proforma"},
            {"replace Proforma", "PUT", "Proforma", R"({"x":{"status":"pending"}})", "Proforma"},
            {"delete Products", "DELETE", "Products", "", "Products"},
            {"delete a stored sale", "DELETE", "Sales Transition/s0", "", "Sales Transition/s0"},
            {"cancel a stored sale", "PATCH", "Sales Transition/s0", R"({"canceled":true})", "Sales Transition/s0"},
        };
        // Every role is paired with every write: 5 roles and 13 writes give 65 rows, each with a
        // name made of both.
        for (const QString& role : kSellerRoles) {
            for (const Attack& a : attacks)
                QTest::addRow("%s: %s", qPrintable(role), a.name) << role << a.method << a.path << a.body << a.watched;
        }
    }
    void attacks() {
        QFETCH(QString, role);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, watched);
        QVERIFY(signInKept(role));
        // The shop is shared by all rows of a role, so the seed is put back first. A write that
        // went through in one row then cannot upset the next.
        QVERIFY(reseed());
        const QByteArray before = shopValue(watched);
        // Guards the comparison at the end: with nothing stored there, "null" before and "null"
        // after would match without proving anything.
        QVERIFY(!before.isEmpty() && before != "null");
        const int status = awaitTask(send(method, path, body));
        // A refusal must come from the cloud's answer. Another failure, such as a 404 or a server
        // error, does not count as one.
        QVERIFY2(status == 401 || status == 403, qPrintable(QString::number(status)));
        QCOMPARE(shopValue(watched), before);
    }

    // Reads follow the flags: each node only for the roles whose screens read it.
    void reads_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("node");
        QTest::addColumn<bool>("allowed");
        for (const QString& role : kSellerRoles) {
            const UserRoleModel r = roleNamed(role);
            // Adds one row for the current role. It captures by reference, so it is only usable
            // within this turn of the loop.
            auto row = [&](const QString& node, bool allowed) {
                QTest::addRow("%s: %s", qPrintable(role), qPrintable(node)) << role << node << allowed;
            };
            row("Expense", r.addExpensePermission);
            row("Expense Category", r.addExpensePermission);
            row("Income", r.incomePermission);
            row("Income Category", r.incomePermission);
            // Expected to be refused for every seller role, whatever its flags, while the shop's
            // profile is open to them all.
            row("User Role", false);
            row("Personal Information", true);
            // Products are checked only for roles that sell. For "expenses" and "income" no row is
            // added, so the test says nothing about them.
            if (r.salePermission)
                row("Products", true);
        }
    }
    void reads() {
        QFETCH(QString, role);
        QFETCH(QString, node);
        QFETCH(bool, allowed);
        QVERIFY(signInKept(role));
        // Read as the signed-in seller, so the rules apply. shopValue would pass them by and could
        // not be used here.
        const HttpResponse r = awaitTask(CloudRequest::get(DbPath::shop(QStringList{node})));
        if (allowed) {
            QCOMPARE(r.status, 200);
            QVERIFY(r.body != "null");
        } else {
            QVERIFY2(r.status == 401 || r.status == 403, qPrintable(QString::number(r.status)));
        }
    }

private:
    // The data always lives under the owner's uid, for a seller too. The e-mail tells which of the
    // two signs in.
    struct Shop {
        CloudFixture::Account owner;
        QString sellerEmail; // empty for the owner
    };

    void roles(const QStringList& names) {
        QTest::addColumn<QString>("role");
        for (const QString& name : names)
            QTest::newRow(qPrintable(name)) << name;
    }

    // A fresh shop, seeded, with the role signed in through the app: money
    // left pending by an earlier shop never lands in this one.
    bool openShop(const QString& role) {
        const std::optional<Shop> shop = newShop(role);
        if (!shop)
            return false;
        m_shop = *shop;
        return signInAs(*shop);
    }

    // The shop of the role kept for the tests that change nothing, signed in.
    bool signInKept(const QString& role) {
        // Built on first use and then kept for the run, which saves a new account and sub-user for
        // each of the many rows.
        if (!m_kept.contains(role)) {
            const std::optional<Shop> shop = newShop(role);
            if (!shop)
                return false;
            m_kept.insert(role, *shop);
        }
        const Shop shop = m_kept.value(role);
        // Skips the sign-in when this shop and user are already active. m_signedIn is part of the
        // test because m_shop is set before the sign-in, which may have failed.
        if (m_shop.owner.uid == shop.owner.uid && m_shop.sellerEmail == shop.sellerEmail && m_signedIn)
            return true;
        m_shop = shop;
        return signInAs(shop);
    }

    // Gives nothing back if any step fails, and the calling test then fails at its QVERIFY. It
    // does not leave the session ready for the role, so callers go on to signInAs.
    std::optional<Shop> newShop(const QString& role) {
        Shop shop;
        shop.owner = m_app.cloud().createAccount();
        if (!shop.owner.valid() || !m_app.cloud().adminPut("/" + shop.owner.uid, kShop))
            return std::nullopt;
        if (role == "owner")
            return shop;
        m_signedIn = false;
        m_app.signOut();
        // The sub-user is created from the owner's session, so the owner signs in first. The check
        // on isSubUser makes sure it really is the owner.
        if (!signInThroughTheApp(shop.owner.email, "secret123") || session().isSubUser)
            return std::nullopt;
        UserRoleModel flags = roleNamed(role);
        // The counter goes up here and is reused for the e-mail below, so titles and e-mails stay
        // unique across all shops of the run.
        flags.userTitle = QString::fromUtf8("Vendeur %1").arg(++m_sellers);
        flags.userRoleName = role;
        shop.sellerEmail = QString("vendeur%1@tindrel.test").arg(m_sellers);
        const RoleChange made = awaitTask(createSubUser(shop.sellerEmail, "motdepasse", flags));
        if (!made.ok()) {
            qWarning() << "sub-user not made:" << roleChangeText(made);
            return std::nullopt;
        }
        return shop;
    }

    bool signInAs(const Shop& shop) {
        m_signedIn = false;
        m_app.signOut();
        const bool seller = !shop.sellerEmail.isEmpty();
        if (!signInThroughTheApp(seller ? shop.sellerEmail : shop.owner.email, seller ? "motdepasse" : "secret123"))
            return false;
        // A seller's session must point at the owner's shop and not at the seller's own account,
        // and must be marked as a sub-user exactly when a seller signed in.
        if (session().userKey != shop.owner.uid || session().isSubUser != seller)
            return false;
        m_signedIn = true;
        return true;
    }

    bool signInThroughTheApp(const QString& email, const QString& password) {
        // Uses the login screen's own repository, so the session and flags are set up as they are
        // for a real user. It is a shared object: both fields are filled in again before each
        // attempt.
        LogInRepo& repo = logInProvider();
        repo.email = email;
        repo.password = password;
        return awaitTask(repo.signIn(QPointer<QWidget>(&m_screen)));
    }

    // The arguments are taken by value because a coroutine keeps its own copies, which stay valid
    // across each co_await. Any method other than PATCH or PUT is sent as a DELETE, without the
    // body.
    static QCoro::Task<int> send(QByteArray method, QString path, QByteArray body) {
        const QUrl url = DbPath::shop(path.split('/'));
        HttpResponse r;
        if (method == "PATCH")
            r = co_await CloudRequest::patch(url, body);
        else if (method == "PUT")
            r = co_await CloudRequest::put(url, body);
        else
            r = co_await CloudRequest::del(url);
        co_return r.status;
    }

    // The seeded nodes put back past the rules, the roles left alone.
    bool reseed() {
        const QJsonObject seed = QJsonDocument::fromJson(kShop).object();
        // One write per top-level node. A single write at the shop's root would replace everything
        // under it, including the seller's role.
        for (auto it = seed.begin(); it != seed.end(); ++it) {
            const QByteArray value = QJsonDocument::fromVariant(it.value().toVariant()).toJson(QJsonDocument::Compact);
            // A QJsonDocument holds only an object or an array, so a bare number is written out on
            // its own. In this seed that is proformaInvoiceCounter, sent as 41.
            const QByteArray json = it.value().isObject() ? value : QByteArray::number(it.value().toInteger());
            if (!m_app.cloud().adminPut("/" + m_shop.owner.uid + "/" + it.key(), json))
                return false;
        }
        return true;
    }

    bool waitJournal() {
        // Keeps the event loop running while it waits, so the journal can progress, and gives
        // false after 30 seconds. The flows compare pendingCount as well.
        return QTest::qWaitFor([] { return CashJournal::instance().isIdle(); }, 30000);
    }

    // What is stored below the current shop, read past the rules.
    QByteArray shopValue(const QString& path) {
        return m_app.cloud().adminGet("/" + m_shop.owner.uid + "/" + path).trimmed();
    }
    // Anything that is not a JSON object, such as null for a missing node, becomes an empty
    // object. The amount helpers below then give 0.
    QJsonObject stored(const QString& path) { return QJsonDocument::fromJson(shopValue(path)).object(); }
    double profileValue(const QString& key) { return amountOf(stored("Personal Information").value(key)); }
    double stock(const QString& key) { return amountOf(stored("Products/" + key).value("productStock")); }
    double customerDue() { return amountOf(stored("Customers/c1").value("due")); }

    // The drawer: the stored balance is `balance`, the journal holds one entry
    // of each type given (in any order) and adds up to the same movement.
    void checkCash(double balance, QStringList types) {
        // A failed QCOMPARE leaves only this helper and not the test that called it, so the tests
        // call it as their last check.
        QCOMPARE(profileValue("remainingShopBalance"), balance);
        const QJsonObject journal = stored("Daily Transaction");
        QStringList seen;
        double moved = 0;
        for (const QJsonValue& v : journal) {
            const QJsonObject entry = v.toObject();
            seen << entry.value("type").toString();
            // Money in counts up and money out counts down, so a sale of 2000 and its cancellation
            // add up to 0.
            moved += amountOf(entry.value("paymentIn")) - amountOf(entry.value("paymentOut"));
        }
        // Journal entries come back in key order, which need not be the order expected, so both
        // lists are sorted. Duplicates stay, so a type booked twice must be listed twice.
        seen.sort();
        types.sort();
        QCOMPARE(seen, types);
        // Ties the journal to the stored balance: a balance changed without an entry, or an entry
        // without a change, fails here.
        QCOMPARE(moved, balance - kOpening);
    }

    AppHarness m_app;
    QWidget m_screen;
    Shop m_shop;
    // True only after signInAs has checked the session for m_shop. It is cleared before each
    // sign-out, so a failure halfway is not taken for a valid session.
    bool m_signedIn = false;
    // One shop per role, for the refused writes and the reads. Flows that move money use openShop
    // and never take a shop from here.
    QHash<QString, Shop> m_kept;
    int m_sellers = 0;
};

// Creates the application object before the test object, which m_screen needs, since a QWidget
// cannot exist without it. The .moc include below is there because the Q_OBJECT class is defined
// in a .cpp file.
QTEST_MAIN(TestSellerFlows)
#include "tst_seller_flows.moc"
