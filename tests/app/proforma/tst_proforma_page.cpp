/*
 * Exercises the proforma editor from opening to closing: saving with a number from the shop's
 * counter, editing the customer, confirming into a sale, and the failures on the way. Each test
 * builds a cart sale, opens the editor on it through open() or by its stored key, calls save() or
 * confirm(), then compares the toast, the navigator and the cloud. The payment page is a hook that
 * answers at once with m_paymentResult, and what editors from open() report on closing gathers in
 * m_results. init() resets the cloud data and these shared fields before each test.
 */
#include "app_harness.h"
#include "core/connectivity.h"
#include "core/util/dates.h"
#include "provider/providers.h"
#include "screens/proforma/proforma_page.h"
#include "screens/sale_hooks/sale_hooks.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/navigator.h"
#include "shell/kit/form_fields.h"
#include "test_window.h"

#include <QJsonArray>
#include <QPushButton>
#include <QTest>
#include <tindrel/channels/channel_names.h>
#include <tindrel/channels/method_channel.h>

using namespace tindrel;

namespace {

// The price is passed as text so that a test can store one that is no number, such as "douze".
// Serial numbers are set only when given, which leaves the model's own default on ordinary lines.
AddToCartModel line(const QString& name, const QString& price, qint64 quantity, QStringList serials = {}) {
    AddToCartModel l;
    l.productName = name;
    l.subTotal = jsonString(price);
    l.quantity = quantity;
    l.itemCartIndex = 0;
    if (!serials.isEmpty())
        l.setSerialNumbers(serials);
    return l;
}

// The smallest sale the editor accepts here: 2 x 1500 = 3000. It names no customer and no customer
// type, so the tests can see the defaults the editor fills in.
SaleTransactionModel cartSale() {
    SaleTransactionModel s;
    s.invoiceNumber = "15";
    s.purchaseDate = "2025-03-05 10:00:00.000";
    s.productList = QList<AddToCartModel>{line("Riz", "1500", 2)};
    s.totalAmount = 3000;
    return s;
}

} // namespace

// The proforma editor against tindrel-cloud: numbering on save, failures kept
// visible, the customer dialog, and the confirm through a stand-in payment page.
class TestProformaPage : public QObject {
    Q_OBJECT
private slots:
    // Runs once, since window, navigator and account are shared. The blank page at depth 1 is what
    // remains when an editor closes, which is why tests wait for that depth.
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_nav = new shell::Navigator([](const QString&, const QVariant&) { return new QWidget; }, &m_window);
        m_nav->setAnimated(false);
        m_nav->pushPage(new QWidget);
        showWithOverlay(m_window, {1300, 900}, m_nav);
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
        // Notes the sale and the proforma key, then answers within the same call. Nothing is saved
        // as a sale, so a status that changes in the cloud is the editor's own doing.
        sales::setSalePaymentOpener(
            [this](QWidget*, SaleTransactionModel record, QString key, sales::ClosedFn onClosed) {
                m_paid.append(record);
                m_paidKeys.append(key);
                if (onClosed)
                    onClosed(m_paymentResult);
            });
    }

    // No proformaInvoiceCounter is written here, so a test that needs a starting number puts its
    // own, and the others begin with none.
    void init() {
        QVERIFY(m_app.cloud().resetControl());
        QCOMPARE(m_app.cloud().del(url("")).status, 200);
        QCOMPARE(
            m_app.cloud()
                .put(url("Personal Information"),
                     "{\"companyName\":\"Boutique Awa\",\"countryName\":\"Abidjan\",\"phoneNumber\":\"0700000000\","
                     "\"invoiceCounter\":15,\"remainingShopBalance\":0}")
                .status,
            200);
        profileDetailsProvider().invalidate();
        m_paid.clear();
        m_paidKeys.clear();
        // Restored each time because paymentLeftWithoutOkChangesNothing sets it to a null string.
        m_paymentResult = "OK";
        m_results.clear();
    }

    void cleanup() {
        while (m_nav->depth() > 1)
            m_nav->pop();
        m_nav->disposeRemovedPages();
        for (shell::DialogPage* d : shell::DialogPage::openPages(&m_window))
            d->close();
    }

    // A walk-in customer's new proforma takes the number after the counter.
    void newWalkInProformaTakesTheNextNumber() {
        // The counter holds the last number given out: from 6 the save moves it to 7 and pads that
        // to three digits, PRO-007.
        QCOMPARE(m_app.cloud().put(url("proformaInvoiceCounter"), "6").status, 200);
        ProformaPage* page = open(cartSale(), std::nullopt);
        // The number is not known until the save, so opening and leaving the editor uses none up.
        QCOMPARE(page->numberText(), QString("PRO-???"));
        QCOMPARE(page->customerName(), QString::fromUtf8("Indéfini"));
        QCOMPARE(page->customerPhone(), QString::fromUtf8("Indéfini"));
        // The label stays blank when the sale has no customer type, yet the saved record below
        // gets "Détaillant".
        QCOMPARE(page->typeText(), QString("Type : "));
        QVERIFY(awaitTask(page->save()));
        QCOMPARE(m_app.cloud().get(url("proformaInvoiceCounter")).body, QByteArray("7"));
        const QJsonObject node = m_app.cloud().get(url("Proforma")).object();
        QCOMPARE(node.size(), 1);
        // The record's key is chosen during the save, so the only child is taken, whatever its
        // name; the size check above makes begin() valid.
        const QJsonObject p = node.begin().value().toObject();
        QCOMPARE(p.value("proformaNumber").toString(), QString("PRO-007"));
        QCOMPARE(p.value("customerPhone").toString(), QString::fromUtf8("Indéfini"));
        QCOMPARE(p.value("customerType").toString(), QString::fromUtf8("Détaillant"));
        QCOMPARE(p.value("status").toString(), QString("draft"));
        QCOMPARE(p.value("proformaCounter").toInt(), 7);
        QCOMPARE(toast(), QString::fromUtf8("Proforma enregistrée !"));
        QCOMPARE(m_results, QStringList{"SAVED"});
        QTRY_COMPARE(m_nav->depth(), 1);
    }

    void savingAStoredProformaKeepsItsNumber() {
        // Set to the stored proforma's own number, so a save that wrongly drew a new one would
        // show as 43 in the counter and PRO-043 in the record.
        QCOMPARE(m_app.cloud().put(url("proformaInvoiceCounter"), "42").status, 200);
        ProformaModel stored = storedProforma("k42", "PRO-042", 42, "draft");
        ProformaPage* page = open(cartSale(), stored);
        QCOMPARE(page->numberText(), QString("PRO-042"));
        page->applyCustomer("Koffi", "0102");
        QVERIFY(awaitTask(page->save()));
        const QJsonObject p = m_app.cloud().get(url("Proforma/k42")).object();
        QCOMPARE(p.value("proformaNumber").toString(), QString("PRO-042"));
        QCOMPARE(p.value("customerName").toString(), QString("Koffi"));
        QCOMPARE(p.value("proformaCounter").toInt(), 42);
        // Saving again dates the proforma anew: the 2025-01-01 date from storedProforma() must be
        // gone, while number, counter and key stay.
        QVERIFY(p.value("purchaseDate").toString() != "2025-01-01 08:00:00.000");
        QCOMPARE(m_app.cloud().get(url("proformaInvoiceCounter")).body, QByteArray("42"));
        QCOMPARE(m_app.cloud().get(url("Proforma")).object().size(), 1);
    }

    // A refused write is an error, the editor stays, and the next press keeps the number.
    void refusedCreateIsReportedAndRetryKeepsTheNumber() {
        // The fault is aimed at writes below "Proforma/" and leaves the counter alone, so the save
        // gets as far as taking a number before it is refused.
        QVERIFY(m_app.cloud().failNth("database", "Proforma/", 1, 403, 2) > 0);
        ProformaPage* page = open(cartSale(), std::nullopt);
        QVERIFY(!awaitTask(page->save()));
        QVERIFY2(toast().startsWith("Erreur : la proforma PRO-001"), qPrintable(toast()));
        QCOMPARE(toastKind(), shell::ToastKind::Error);
        QVERIFY(m_results.isEmpty());
        QCOMPARE(m_nav->currentPage(), page);
        // The counter went from nothing to 1 although the record was refused. The editor has to
        // remember PRO-001, or the retry would take 2 and leave a gap.
        QCOMPARE(m_app.cloud().get(url("proformaInvoiceCounter")).body, QByteArray("1"));
        QVERIFY(m_app.cloud().clearFaults());
        QVERIFY(awaitTask(page->save()));
        const QJsonObject node = m_app.cloud().get(url("Proforma")).object();
        QCOMPARE(node.size(), 1);
        QCOMPARE(node.begin().value().toObject().value("proformaNumber").toString(), QString("PRO-001"));
        // Still 1 after the second save: the number already taken was used and the counter was not
        // moved again.
        QCOMPARE(m_app.cloud().get(url("proformaInvoiceCounter")).body, QByteArray("1"));
        QCOMPARE(m_results, QStringList{"SAVED"});
    }

    void counterThatIsNoIntegerStopsTheSave() {
        // Past the rules, which keep a counter a number.
        QVERIFY(m_app.cloud().adminPut("/" + m_owner.uid + "/proformaInvoiceCounter", "\"douze\""));
        ProformaPage* page = open(cartSale(), std::nullopt);
        QVERIFY(!awaitTask(page->save()));
        QVERIFY2(toast().startsWith("Erreur : le compteur"), qPrintable(toast()));
        // Neither node is touched: no proforma is stored without a sound number, and the odd
        // counter is left as found and not overwritten with a fresh start.
        QCOMPARE(m_app.cloud().get(url("Proforma")).body, QByteArray("null"));
        QCOMPARE(m_app.cloud().get(url("proformaInvoiceCounter")).body, QByteArray("\"douze\""));
    }

    // Confirmed elsewhere meanwhile: neither turned back into a draft nor sold twice.
    void confirmedProformaIsNeverSavedOrSoldAgain() {
        storedProforma("kc", "PRO-003", 3, "confirmed");
        bool closed = false;
        // Opened by key, as the rest of the app does, and not through open(). The editor has to
        // fetch the record itself, hence the wait for its content before the number is read.
        sales::openProformaEditor(m_nav->currentPage(), cartSale(), "kc", false,
                                  [&](const QString&) { closed = true; });
        auto* page = qobject_cast<ProformaPage*>(m_nav->currentPage());
        QVERIFY(page);
        QTRY_VERIFY(page->contentShown());
        QCOMPARE(page->numberText(), QString("PRO-003"));
        QVERIFY(!awaitTask(page->save()));
        QVERIFY2(toast().contains(QString::fromUtf8("déjà confirmée")), qPrintable(toast()));
        QCOMPARE(m_app.cloud().get(url("Proforma/kc")).object().value("status").toString(), QString("confirmed"));
        // Confirming is refused before the payment page opens, so m_paid stays empty, and the
        // editor does not report itself closed.
        awaitTask(page->confirm());
        QVERIFY(m_paid.isEmpty());
        QVERIFY(toast().contains(QString::fromUtf8("déjà confirmée")));
        QVERIFY(!closed);
    }

    // "OK" from the payment page: marked confirmed, closed with "OK", the sale dated now.
    void confirmMarksTheProformaAndDatesTheSaleNow() {
        storedProforma("kd", "PRO-004", 4, "draft");
        ProformaPage* page = open(cartSale(), storedProforma("kd", "PRO-004", 4, "draft"));
        page->applyCustomer("Awa", "0700");
        QVERIFY(m_app.cloud().clearLog());
        // Both dates are fixed-width text from year to millisecond, so a plain string comparison
        // tells which is later.
        const QString before = storedDateTextNow();
        awaitTask(page->confirm());
        // The key is passed on to the payment page, which is how a sale stays tied to the proforma
        // it came from.
        QCOMPARE(m_paidKeys, QStringList{"kd"});
        const SaleTransactionModel& sale = m_paid.first();
        QVERIFY2(*sale.purchaseDate >= before, qPrintable(*sale.purchaseDate)); // not the proforma's 2025 date
        QCOMPARE(*sale.customerName, QString("Awa"));
        QCOMPARE(*sale.customerPhone, QString("0700"));
        QCOMPARE(*sale.invoiceNumber, QString("15"));
        QCOMPARE(sale.productList->size(), 1);
        QTRY_COMPARE(m_results, QStringList{"OK"});
        QCOMPARE(m_app.cloud().get(url("Proforma/kd")).object().value("status").toString(), QString("confirmed"));
        QTRY_COMPARE(m_nav->depth(), 1);
    }

    void paymentLeftWithoutOkChangesNothing() {
        storedProforma("ke", "PRO-005", 5, "draft");
        // A null result stands for leaving the payment page without paying. The page was opened
        // once, yet the proforma stays a draft and its editor stays on top for another try.
        m_paymentResult = QString();
        ProformaPage* page = open(cartSale(), storedProforma("ke", "PRO-005", 5, "draft"));
        awaitTask(page->confirm());
        QCOMPARE(m_paid.size(), 1);
        QVERIFY(m_results.isEmpty());
        QCOMPARE(m_nav->currentPage(), page);
        QCOMPARE(m_app.cloud().get(url("Proforma/ke")).object().value("status").toString(), QString("draft"));
    }

    void confirmingAnUnsavedProformaSendsNoProformaRequest() {
        ProformaPage* page = open(cartSale(), std::nullopt);
        QVERIFY(m_app.cloud().clearLog());
        awaitTask(page->confirm());
        // An editor without a stored proforma has no key to pass, so the payment page gets an
        // empty one. "OK" still closes the editor, with no record to mark as confirmed.
        QCOMPARE(m_paidKeys, QStringList{QString()});
        QTRY_COMPARE(m_results, QStringList{"OK"});
        for (const QJsonValue& r : m_app.cloud().requestLog())
            QVERIFY2(!r.toObject().value("path").toString().contains("Proforma"),
                     qPrintable(r.toObject().value("path").toString()));
    }

    // Input is trimmed before it is judged: a name of blanks falls back to "Indéfini", while a
    // blank phone stays empty and its line is hidden. Spaces inside, as in "07 08", are kept.
    void customerDialog_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("shownName");
        QTest::addColumn<QString>("shownPhone");
        QTest::newRow("blanks") << "   "
                                << "  " << QString::fromUtf8("Indéfini") << "";
        QTest::newRow("trimmed") << " Awa Koné "
                                 << " 07 08 " << QString::fromUtf8("Awa Koné") << "07 08";
    }
    void customerDialog() {
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(QString, shownName);
        QFETCH(QString, shownPhone);
        ProformaPage* page = open(cartSale(), std::nullopt, true); // "Éditer" works read-only too
        // Read-only takes away the whole row of actions, but the customer button is separate and
        // must still work.
        QVERIFY(page->actionButtons().isEmpty());
        page->findChild<QPushButton*>("editCustomer")->click();
        QTRY_COMPARE(shell::DialogPage::openPages(&m_window).size(), 1);
        shell::DialogPage* dialog = shell::DialogPage::openPages(&m_window).first();
        dialog->findChild<shell::LabelledField*>("customerNameField")->edit()->setText(name);
        dialog->findChild<shell::LabelledField*>("customerPhoneField")->edit()->setText(phone);
        dialog->findChild<QPushButton*>("validateCustomer")->click();
        // The phone starts as "Indéfini", which differs from both expected values, so waiting on
        // it proves that the dialog's answer has been applied before the name is compared.
        QTRY_COMPARE(page->customerPhone(), shownPhone);
        QCOMPARE(page->customerName(), shownName);
        QCOMPARE(page->phoneShown(), !shownPhone.isEmpty());
    }

    // Follows the amounts to the screen: a price of "douze" counts as 0, so the subtotal is the
    // first line alone, 1234567.4. With 1000 added and 500 taken off that makes 1235067.4, while
    // the total row shows the sale's own totalAmount, 1235067. A VAT of 0 gets no row.
    void linesAndSums() {
        SaleTransactionModel sale = cartSale();
        sale.productList =
            QList<AddToCartModel>{line("Téléphone", "1234567.4", 1, {"A1", "B2"}), line("Cassé", "douze", 2)};
        sale.discountAmount = 500;
        sale.vat = 0;
        sale.serviceCharge = 1000;
        sale.totalAmount = 1235067;
        sale.customerType = "Grossiste";
        ProformaPage* page = open(sale, std::nullopt);
        QCOMPARE(page->lineTexts(), (QList<QStringList>{{QString::fromUtf8("Téléphone\nS/N : A1, B2"), "1",
                                                         "XOF 1 234 567.4", "XOF 1 234 567.4"},
                                                        {QString::fromUtf8("Cassé"), "2", "XOF 0", "XOF 0"}}));
        QCOMPARE(page->sumTexts(), (QList<QStringList>{{"Sous-total", "XOF 1 234 567.4"},
                                                       {QString::fromUtf8("Expédition & service"), "XOF 1 000"},
                                                       {QString::fromUtf8("Réduction"), "- XOF 500"},
                                                       {"TOTAL", "XOF 1 235 067"}}));
        QCOMPARE(page->typeText(), QString("Type : Grossiste"));
        QCOMPARE(page->actionButtons().size(), 9);
    }

    // Last: the stand-in probe replaces the host's for the rest of the program.
    void offlineSaveSendsNothing() {
        using namespace tindrel::channels;
        // The handler reads this field at each call, so changing it to "wifi" further down brings
        // the same open editor back online without another handler.
        m_reachability = "none";
        MethodChannel(m_app.hostMessenger(), names::kConnectivity)
            .setMethodCallHandler([this](const MethodCall&, ResultSink r) { r.success(m_reachability); });
        ProformaPage* page = open(cartSale(), std::nullopt);
        // Opening the editor may use the network, so the log is emptied after it; the 0 requests
        // below then speak for the save alone.
        QVERIFY(m_app.cloud().clearLog());
        QVERIFY(!awaitTask(page->save()));
        QCOMPARE(toast(), kOfflineText);
        QCOMPARE(m_app.cloud().requestLog().size(), 0);
        QCOMPARE(m_nav->currentPage(), page);
        m_reachability = "wifi";
        // The failed attempt must leave the editor usable: the same page saves once the connection
        // is back.
        QVERIFY(awaitTask(page->save()));
        QCOMPARE(m_results, QStringList{"SAVED"});
    }

private:
    // Pushes an editor and waits for its content, since save() and the texts are meaningful only
    // then. The callback adds to m_results, so an empty list there means that the editor has not
    // closed with a result.
    ProformaPage* open(SaleTransactionModel sale, std::optional<ProformaModel> proforma, bool readOnly = false) {
        auto* page = new ProformaPage(std::move(sale), std::move(proforma), readOnly,
                                      [this](const QString& r) { m_results.append(r); });
        m_nav->pushPage(page);
        if (!QTest::qWaitFor([page] { return page->contentShown(); }, 5000))
            qWarning("the editor did not show its content");
        return page;
    }

    // Writes a proforma to the cloud and returns the matching model, so a test can hand the editor
    // just what is stored. Calling it again with the same key overwrites the record and adds none.
    ProformaModel storedProforma(const QString& key, const QString& number, qint64 counter, const QString& status) {
        ProformaModel p;
        p.proformaNumber = number;
        p.customerName = "Client";
        p.customerType = QString::fromUtf8("Détaillant");
        p.purchaseDate = "2025-01-01 08:00:00.000";
        p.totalAmount = 3000;
        p.status = status;
        p.proformaCounter = counter;
        p.productList = {line("Riz", "1500", 2)};
        m_app.cloud().put(url("Proforma/" + key), dumpJson(p.toJson()));
        // Set after the write: the key is the record's place in the path, and the returned model
        // needs it for the editor to know which record to update.
        p.key = key;
        return p;
    }

    QString toast() { return shell::AppOverlay::instance(&m_window)->toastText(); }
    shell::ToastKind toastKind() { return shell::AppOverlay::instance(&m_window)->toastKind(); }
    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_owner.uid + "/" + path, m_owner.idToken); }

    // Destruction runs from the last member up, so the window and the lists go before the harness;
    // m_app should stay first.
    AppHarness m_app;
    CloudFixture::Account m_owner;
    QWidget m_window;
    shell::Navigator* m_nav = nullptr;
    QList<SaleTransactionModel> m_paid;
    QStringList m_paidKeys;
    QString m_paymentResult = "OK";
    QStringList m_results;
    QString m_reachability = "wifi";
};

// Qt Test runs the slots in the order of declaration, and offlineSaveSendsNothing depends on that:
// a test placed after it would run with the replaced connectivity handler.
QTEST_MAIN(TestProformaPage)
#include "tst_proforma_page.moc"
