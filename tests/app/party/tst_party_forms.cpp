/*
 * Drives the add and edit party forms through their own fields and tasks against the harness's
 * cloud fixture, then reads the database back to see what was stored. One window, navigator and
 * signed-in owner serve the whole run. init() empties the owner's data before a test or data row,
 * and cleanup() pops the pages left over it. The forms opened with open() sit on a blank base
 * page, so depth() == 1 tells that a save closed its form and currentPage() == page that the form
 * stayed. Save and upload are tasks, so tests run them through awaitTask() before they look at
 * messages, toasts or stored JSON.
 */
#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "screens/party/party_form.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/navigator.h"
#include "shell/frame/route_table.h"
#include "shell/kit/form_fields.h"
#include "shell/overlay/app_overlay.h"
#include "test_window.h"

#include <QBuffer>
#include <QCborArray>
#include <QCborMap>
#include <QComboBox>
#include <QImage>
#include <QJsonArray>
#include <QPushButton>
#include <QTest>
#include <tindrel/channels/channel_names.h>
#include <tindrel/channels/method_channel.h>

using namespace tindrel;
using shell::AppOverlay;

// The add and edit party forms against tindrel-cloud: what they store, their
// checks, the picture upload, a lost answer then a second press, and the
// carry-over of an edited name.
class TestPartyForms : public QObject {
    Q_OBJECT
private slots:
    // Runs once, and its state is shared by the tests below: the server must be up before an owner
    // can sign in, and the navigator must exist before the window can show it. A failed check here
    // makes QtTest skip the tests.
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        // The builder answers each route name with a blank widget, so nothing that navigates by
        // name here builds a real screen.
        m_nav = new shell::Navigator([](const QString&, const QVariant&) { return new QWidget; }, &m_window);
        m_nav->setAnimated(false);
        // The blank page is the floor of the stack. cleanup() stops at it, and a saved form
        // popping back to it is what brings depth() to 1.
        m_nav->pushPage(new QWidget);
        showWithOverlay(m_window, {1300, 900}, m_nav);
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
        // A tiny real PNG, encoded in memory. m_png is both what the picker hands out and what the
        // storage must give back, so the upload test can compare byte for byte.
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // The handler outlives this function, so it captures the bytes by value; a reference to
        // this local would dangle by the time a form asks for a file.
        const QByteArray png = m_png;
        using namespace tindrel::channels;
        // A picked name that must never reach an object name or a header.
        MethodChannel(m_app.hostMessenger(), names::kFilePicker)
            .setMethodCallHandler([png](const MethodCall&, ResultSink r) {
                // The answer is a list of one map with name, path and bytes, given at once
                // whatever the method called, so the upload needs no file dialog.
                r.success(QCborArray{
                    QCborMap{{"name", "evil\r\nX-Injected: 1.png"}, {"path", "/tmp/evil.png"}, {"bytes", png}}});
            });
    }

    // QtTest calls this before each test function and again before each data row. The empty path
    // addresses the owner's root node, so customers and sales of the previous row both go;
    // otherwise checks such as parties.size() == 1 would count leftovers.
    void init() {
        QVERIFY(m_app.cloud().resetControl());
        QCOMPARE(m_app.cloud().del(dbUrl("")).status, 200);
    }

    // Runs after a failed test too. A failed QVERIFY or QCOMPARE returns from the test at once, so
    // a form may still be open here; the base page stays for the next test.
    void cleanup() {
        while (m_nav->depth() > 1)
            m_nav->pop();
        m_nav->disposeRemovedPages();
    }

    void addFormOfEachKind_data() {
        QTest::addColumn<QString>("kindWord");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QString>("nameMessage");
        // The kind word selects the heading, the type choices and the wording of the name message.
        // A customer has three types with the first one preselected, a supplier just one.
        QTest::newRow("customer") << "Acheteur"
                                  << "Ajouter un client" << QStringList{"Détaillant", "Grossiste", "Marchand"}
                                  << "Le nom du acheteur est obligatoire.";
        QTest::newRow("supplier") << "Fournisseur"
                                  << "Ajouter un fournisseur" << QStringList{"Fournisseur"}
                                  << "Le nom du fournisseur est obligatoire.";
    }
    void addFormOfEachKind() {
        QFETCH(QString, kindWord);
        QFETCH(QString, heading);
        QFETCH(QStringList, types);
        QFETCH(QString, nameMessage);
        auto* page = open(new AddCustomer(kindWord, {}, 5));
        QCOMPARE(page->heading(), heading);
        QCOMPARE(page->typeField()->choices(), types);
        QCOMPARE(page->selectedType(), types.first());
        // The typed word "null" counts as no name: the form gives the same "obligatoire" message
        // as for a missing one and validateAndSave() returns false.
        page->nameField()->setText("null");
        QVERIFY(!page->validateAndSave());
        QCOMPARE(page->nameField()->errorText(), nameMessage);
    }

    // Two steps in one form: the upload runs first and changes pictureUrl(), then the save must
    // store that very URL with the party. The picture is already in storage before the party
    // exists.
    void addSavesWithItsPicture() {
        auto* page = open(new AddCustomer("Acheteur", {"0700000002"}, 5));
        const QString defaultPicture = page->pictureUrl();
        awaitTask(page->uploadFile());
        QVERIFY(page->showsPickedPicture());
        QVERIFY(page->pictureUrl() != defaultPicture);
        // "%2F" is an encoded slash: folder and object name travel as one path segment of the URL.
        // The next check makes sure that the object name was not taken from the picked file.
        QVERIFY(page->pictureUrl().contains("Profile%20Picture%2F"));
        QVERIFY(!page->pictureUrl().contains("evil"));
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), QString("Téléchargement réussi!"));
        // Reads the picture back through the URL the form will store, which proves that the URL
        // works and that the bytes arrived unchanged.
        QCOMPARE(m_app.cloud().get(QUrl(page->pictureUrl())).body, m_png);
        for (const QJsonValue& r : m_app.cloud().requestLog())
            QVERIFY2(!r.toObject().value("path").toString().contains("evil"), "the picked name reached a request");

        page->nameField()->setText("Awa");
        page->phoneField()->setText("0700000001");
        // Outer blanks and the blank between the groups are dropped, so " 1 500 " must come out as
        // "1500".
        page->balanceField()->setText(" 1 500 ");
        page->typeField()->choose("Grossiste");
        // Copied before the save, because the save pops the form and page should not be read after
        // that.
        const QString picture = page->pictureUrl();
        awaitTask(page->save());
        // The pop may come a little after the save task ends, so the depth is polled for up to
        // five seconds instead of being read once.
        QVERIFY(QTest::qWaitFor([&] { return m_nav->depth() == 1; }, 5000));
        const QJsonObject parties = m_app.cloud().get(dbUrl("Customers")).object();
        QCOMPARE(parties.size(), 1);
        // The test does not know the key the form chose, so it takes the only entry. The size
        // check above must come first: on an empty object begin() would have nothing to point at.
        const QJsonObject p = parties.begin()->toObject();
        QCOMPARE(p.value("customerName").toString(), QString("Awa"));
        QCOMPARE(p.value("type").toString(), QString("Grossiste"));
        QCOMPARE(p.value("profilePicture").toString(), picture);
        // The opening balance fills all three fields, as text. Comparing with a QJsonValue string
        // also checks the type: a stored number 1500 would fail.
        for (const char* field : {"due", "openingBalance", "remainedBalance"})
            QCOMPARE(p.value(field), QJsonValue("1500"));
    }

    void addChecksWriteNothing_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("phoneMessage");
        QTest::addColumn<QString>("balanceMessage");
        // Without its blanks the phone is "0700000002", which is in the list of known phones given
        // to the form. The empty balance is accepted, hence no balance message.
        QTest::newRow("known phone with blanks") << "07 00 00 00 02"
                                                 << ""
                                                 << "Le numéro de téléphone existe déjà"
                                                 << "";
        QTest::newRow("phone with letters") << "07abc"
                                            << ""
                                            << "S'il vous plait entrez un numéro de téléphone valide."
                                            << "";
        QTest::newRow("exponent balance") << "0700000001"
                                          << "1e3"
                                          << ""
                                          << "Veuillez entrer un solde valide.";
        QTest::newRow("word balance") << "0700000001"
                                      << "abc"
                                      << ""
                                      << "Veuillez entrer un solde valide.";
    }
    // Both messages are compared in each row, so a wrong phone must not raise a balance error, nor
    // the reverse.
    void addChecksWriteNothing() {
        QFETCH(QString, phone);
        QFETCH(QString, balance);
        QFETCH(QString, phoneMessage);
        QFETCH(QString, balanceMessage);
        auto* page = open(new AddCustomer("Acheteur", {"0700000002"}, 1));
        page->nameField()->setText("Awa");
        page->phoneField()->setText(phone);
        page->balanceField()->setText(balance);
        // Cleared after the form is open, so the log read below holds only what the save itself
        // sent.
        m_app.cloud().clearLog();
        awaitTask(page->save());
        QCOMPARE(page->phoneField()->errorText(), phoneMessage);
        QCOMPARE(page->balanceField()->errorText(), balanceMessage);
        QCOMPARE(m_nav->currentPage(), page);
        // A refused save must leave the button usable, or the user could not correct the field and
        // press again.
        QVERIFY(page->saveButton()->isEnabled());
        // Looks for "Customers" in the paths of the logged requests, so a read of the party node
        // would fail the test as well as a write.
        for (const QJsonValue& r : m_app.cloud().requestLog())
            QVERIFY(!r.toObject().value("path").toString().contains("Customers"));
    }

    // A phone written with blanks and an e-mail with a hyphen in its domain are
    // accepted, and stored in one form.
    void addStoresPhoneAndEmailInOneForm_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("storedPhone");
        QTest::addColumn<QString>("storedEmail");
        QTest::newRow("pairs of digits") << "77 555 12 34"
                                         << "awa@mon-domaine.ci"
                                         << "775551234"
                                         << "awa@mon-domaine.ci";
        QTest::newRow("no-break spaces, capitals")
            << QString::fromUtf8("07\u00A008\u00A009\u00A010") << " Awa.Kone@Ma-Boutique.CI "
            << "07080910"
            << "awa.kone@ma-boutique.ci";
        // An e-mail is optional. toString() gives an empty string for a missing field too, so this
        // row holds whether the form stores "" or leaves the field out.
        QTest::newRow("plain") << "0700000001"
                               << ""
                               << "0700000001"
                               << "";
    }
    void addStoresPhoneAndEmailInOneForm() {
        QFETCH(QString, phone);
        QFETCH(QString, email);
        QFETCH(QString, storedPhone);
        QFETCH(QString, storedEmail);
        auto* page = open(new AddCustomer("Acheteur", {"0700000002"}, 5));
        page->nameField()->setText("Awa");
        page->phoneField()->setText(phone);
        page->emailField()->setText(email);
        awaitTask(page->save());
        QVERIFY(QTest::qWaitFor([&] { return m_nav->depth() == 1; }, 5000));
        const QJsonObject parties = m_app.cloud().get(dbUrl("Customers")).object();
        QCOMPARE(parties.size(), 1);
        QCOMPARE(parties.begin()->toObject().value("phoneNumber").toString(), storedPhone);
        QCOMPARE(parties.begin()->toObject().value("emailAddress").toString(), storedEmail);
    }

    // The edit compares phones blank-free: the party's own phone with other
    // blanks stays as stored (its sales keep matching it), another party's is
    // refused, a new one is stored blank-free and carried into the sales.
    void editComparesPhonesInOneForm_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored");
        // An empty message marks a row whose save must go through; a row with a message is
        // refused, and its stored value is not looked at.
        QTest::newRow("own phone, other blanks") << "07 00 00 00 01"
                                                 << ""
                                                 << "0700000001";
        QTest::newRow("another party's, with blanks") << "07 00 00 00 02"
                                                      << "Numéro de téléphone déjà utilisé"
                                                      << "";
        QTest::newRow("a new phone with blanks") << "77 555 12 34"
                                                 << ""
                                                 << "775551234";
    }
    void editComparesPhonesInOneForm() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        // The seed is one party under the known key c1 and one sale that bears the party's phone.
        // The sale has no reference to c1, so the phone is what ties the two together.
        QCOMPARE(m_app.cloud()
                     .put(dbUrl("Customers/c1"), "{\"customerName\":\"Awa\",\"phoneNumber\":\"0700000001\","
                                                 "\"type\":\"Détaillant\",\"due\":\"0\"}")
                     .status,
                 200);
        QCOMPARE(m_app.cloud()
                     .put(dbUrl("Sales Transition/s1"), "{\"customerName\":\"Awa\",\"customerPhone\":\"0700000001\"}")
                     .status,
                 200);
        CustomerModel party;
        party.customerName = "Awa";
        party.phoneNumber = "0700000001";
        party.type = QString::fromUtf8("Détaillant");
        party.dueAmount = "abc"; // no number: shown as the lists read it
        CustomerModel other;
        other.phoneNumber = "0700000002";
        // The first argument is the whole list, used to find a phone already taken; the second is
        // the party being edited. The other party needs just a phone to clash with.
        auto* page = open(new EditCustomer({party, other}, party, "Acheteur", 5));
        QCOMPARE(page->balanceField()->text(), QString("0"));
        // The models above carry no database key. The form looks it up after it opens, so the test
        // waits for that before a save that has to reach Customers/c1.
        QVERIFY(QTest::qWaitFor([&] { return page->keyLookupDone(); }, 5000));
        page->phoneField()->setText(typed);
        if (!message.isEmpty()) {
            QVERIFY(!page->validateAndSave());
            QCOMPARE(page->phoneField()->errorText(), message);
            return;
        }
        awaitTask(page->save());
        QVERIFY(QTest::qWaitFor([&] { return m_nav->depth() == 1; }, 5000));
        // Typing "07 00 00 00 01" leaves "0700000001" in both places, while "77 555 12 34" puts
        // "775551234" in both. A phone changed on the party alone would cut it off from its sales.
        QCOMPARE(m_app.cloud().get(dbUrl("Customers/c1")).object().value("phoneNumber").toString(), stored);
        QCOMPARE(m_app.cloud().get(dbUrl("Sales Transition/s1")).object().value("customerPhone").toString(), stored);
    }

    // The answer of the save lost: the page stays, the second press stores no second party.
    void lostAnswerThenSecondPressStoresOne() {
        // The timeout is shared by the requests of the whole program. It is shortened so that the
        // lost answer shows up quickly, and put back before the second press, which needs a normal
        // answer.
        const auto timeout = CloudRequest::config().timeout;
        CloudRequest::config().timeout = std::chrono::milliseconds(800);
        // The fixture carries out the PUT but drops the answer: the party is stored while the form
        // sees a failure. This is the case where a retry could add a duplicate.
        QVERIFY(m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                   {"method", "PUT"},
                                                   {"match", "Customers"},
                                                   {"action", "apply-then-drop"},
                                                   {"times", 0}}) > 0);
        auto* page = open(new AddCustomer("Fournisseur", {}, 4));
        page->nameField()->setText("Sodi");
        page->phoneField()->setText("0700000005");
        awaitTask(page->save());
        QVERIFY(m_app.cloud().clearFaults());
        CloudRequest::config().timeout = timeout;
        QCOMPARE(m_nav->currentPage(), page);
        QVERIFY(AppOverlay::instance(&m_window)->snackBarVisible());
        // The first press has already stored the party. A second press that wrote under a fresh
        // key would leave two entries; a PUT to the same key replaces the first.
        awaitTask(page->save());
        QVERIFY(QTest::qWaitFor([&] { return m_nav->depth() == 1; }, 5000));
        QTest::qWait(500); // a late re-send of the dropped request would land here
        const QJsonObject parties = m_app.cloud().get(dbUrl("Customers")).object();
        QCOMPARE(parties.size(), 1);
        // A balance left blank is stored as the text "0", not left out.
        QCOMPARE(parties.begin()->toObject().value("due"), QJsonValue("0"));
    }

    void refusedSaveKeepsThePage() {
        // The request on Customers is answered with 503, so unlike in the lost-answer test nothing
        // is stored and the form must keep what was typed.
        QVERIFY(m_app.cloud().failNth("database", "Customers", 1, 503, 0) > 0);
        auto* page = open(new AddCustomer("Acheteur", {}, 5));
        page->nameField()->setText("Awa");
        page->phoneField()->setText("0700000001");
        awaitTask(page->save());
        QCOMPARE(m_nav->currentPage(), page);
        QVERIFY(AppOverlay::instance(&m_window)->snackBarVisible());
        QVERIFY(AppOverlay::instance(&m_window)->toastText() != QString("Ajouté avec succès!"));
        QCOMPARE(page->nameField()->text(), QString("Awa"));
        QVERIFY(m_app.cloud().clearFaults());
        // "null" is the database's answer for a node without data. Comparing the raw body pins
        // that answer down.
        QVERIFY(m_app.cloud().get(dbUrl("Customers")).body.trimmed() == "null");
    }

    // The new picture may only appear once the storage has taken it: after a 403 both the URL and
    // the preview are as before, so a later save would not store a URL to a missing object.
    void refusedUploadKeepsThePicture() {
        QVERIFY(m_app.cloud().failNth("storage", "", 1, 403, 0) > 0);
        auto* page = open(new AddCustomer("Acheteur", {}, 5));
        const QString before = page->pictureUrl();
        awaitTask(page->uploadFile());
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), QString("Erreur de téléchargement."));
        QCOMPARE(page->pictureUrl(), before);
        QVERIFY(!page->showsPickedPicture());
    }

    // A name changed: the party and its sales take it; the stored due stays as stored.
    void editCarriesTheNameOver() {
        // The stored due, 2500, differs on purpose from the 0 in the model below. If the save
        // wrote back the balance it shows, the stored debt would be wiped out.
        QCOMPARE(m_app.cloud()
                     .put(dbUrl("Customers/c1"), "{\"customerName\":\"Awa\",\"phoneNumber\":\"0700000001\","
                                                 "\"type\":\"Détaillant\",\"due\":\"2500\",\"remainedBalance\":\"0\"}")
                     .status,
                 200);
        QCOMPARE(m_app.cloud()
                     .put(dbUrl("Sales Transition/s1"), "{\"customerName\":\"Awa\",\"customerPhone\":\"0700000001\"}")
                     .status,
                 200);
        CustomerModel party;
        party.customerName = "Awa";
        party.phoneNumber = "0700000001";
        party.type = "Détaillant";
        party.dueAmount = "0"; // an older list's view
        CustomerModel other;
        other.phoneNumber = "0700000002";
        auto* page = open(new EditCustomer({party, other}, party, "Acheteur", 5));
        QCOMPARE(page->heading(), QString("Modifier le client"));
        QCOMPARE(page->balanceField()->text(), QString("0"));
        QVERIFY(page->balanceField()->lineEdit()->isReadOnly());
        QVERIFY(QTest::qWaitFor([&] { return page->keyLookupDone(); }, 5000));
        QCOMPARE(page->customerKey(), QString("c1"));
        // The phone of the other party is refused first, then the party's own phone must pass on
        // the same form, so the check has to leave the edited party out of the comparison.
        page->phoneField()->setText("0700000002");
        QVERIFY(!page->validateAndSave());
        QCOMPARE(page->phoneField()->errorText(), QString("Numéro de téléphone déjà utilisé"));
        page->phoneField()->setText("0700000001"); // its own phone passes
        page->nameField()->setText("Awa Koné");
        awaitTask(page->save());
        QVERIFY(QTest::qWaitFor([&] { return m_nav->depth() == 1; }, 5000));
        const QJsonObject stored = m_app.cloud().get(dbUrl("Customers/c1")).object();
        QCOMPARE(stored.value("customerName").toString(), QString("Awa Koné"));
        QCOMPARE(stored.value("due"), QJsonValue("2500"));
        // The sale still has the old name but the same phone, and that is enough for the new name
        // to reach it.
        QCOMPARE(m_app.cloud().get(dbUrl("Sales Transition/s1")).object().value("customerName").toString(),
                 QString("Awa Koné"));
    }

    // The party list shows the forms in a dialog: "Annuler" closes the dialog, not the page under it.
    void cancelInADialogClosesTheDialog() {
        // The form lives inside the dialog and may be deleted with it; a QPointer turns null then,
        // where a raw pointer would dangle. The QVERIFY after openAppDialog() relies on the
        // builder having run during that call.
        QPointer<AddCustomer> form;
        shell::DialogBuilder build = [&form](shell::DialogPage*) -> QWidget* {
            form = new AddCustomer("Acheteur", {}, 5);
            return form;
        };
        QPointer<shell::DialogPage> dialog = shell::openAppDialog(build, m_nav->currentPage(), false);
        QVERIFY(form);
        QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
        // The dialog may be on its way out or already destroyed, and both count as closed. The
        // null test must come first, before the call through the pointer.
        QVERIFY(QTest::qWaitFor([&] { return !dialog || dialog->isClosing(); }, 5000));
        QCOMPARE(m_nav->depth(), 1);
        QVERIFY(m_app.cloud().get(dbUrl("Customers")).body.trimmed() == "null");
    }

    // The point of sale and the purchase screen open the add form by its route.
    void routeOpensTheAddForm() {
        // Stays null if the table has no such route; qobject_cast then gives null too and the
        // QVERIFY below fails.
        QWidget* built = nullptr;
        for (const shell::RouteDef& route : shell::routeTable()) {
            if (route.name == "/addCustomer") {
                QCOMPARE(route.access, shell::RouteAccess::Gated);
                // Kind word, known phones and number are packed into the single argument a route
                // takes. The heading checked below shows that the kind word arrived, and the
                // refused phone that the list did.
                built = route.screen(AddCustomer::routeArgument("Fournisseur", {"0700000009"}, 2));
            }
        }
        auto* page = qobject_cast<AddCustomer*>(built);
        QVERIFY(page);
        QCOMPARE(page->heading(), QString("Ajouter un fournisseur"));
        page->phoneField()->setText("0700000009");
        page->nameField()->setText("Sodi");
        QVERIFY(!page->validateAndSave());
        QCOMPARE(page->phoneField()->errorText(), QString("Le numéro de téléphone existe déjà"));
        // This form was never pushed on the navigator, so cleanup() does not reach it and the test
        // deletes it itself.
        delete built;
    }

private:
    // Returns the page with its own type, so a test can create, show and keep a form in one line.
    // Tests do not delete what they open here; removal goes through the navigator.
    template <typename Page> Page* open(Page* page) {
        m_nav->pushPage(page);
        return page;
    }

    // An empty path gives the owner's root node without a trailing slash, anything else a node
    // below it: "Customers/c1" becomes uid/Customers/c1. The owner's token goes with the URL.
    QUrl dbUrl(const QString& path) {
        return m_app.cloud().dbUrl(path.isEmpty() ? m_owner.uid : m_owner.uid + "/" + path, m_owner.idToken);
    }

    // Members are destroyed in reverse order, so the window and the pages in it go before the
    // harness they work with.
    AppHarness m_app;
    QWidget m_window;
    shell::Navigator* m_nav = nullptr;
    CloudFixture::Account m_owner;
    QByteArray m_png;
};

// QTEST_MAIN creates the application object that widgets need. The class with Q_OBJECT is defined
// in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(TestPartyForms)
#include "tst_party_forms.moc"
