/*
 * Drives the proforma list as a user would and checks both what the page shows and what the cloud
 * database holds afterwards. One window, navigator and signed-in owner serve the whole run, while
 * init() rewrites the owner's data before each test and open() pushes a fresh list page. The
 * payment and point-of-sale pages are replaced by hooks that note their calls in m_paid,
 * m_paidKeys and m_edited; the payment hook also submits a real sale. Tests address rows by index,
 * so they rest on the order of the stored records: row 0 is the confirmed PRO-010, row 1 the draft
 * PRO-009.
 */
#include "app_harness.h"
#include "core/util/dates.h"
#include "model/cart.h"
#include "provider/providers.h"
#include "repository/exact_writes.h"
#include "screens/proforma/proforma_actions.h"
#include "screens/proforma/proforma_list_page.h"
#include "screens/proforma/proforma_page.h"
#include "screens/sale_hooks/sale_hooks.h"
#include "services/sale_service.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/navigator.h"
#include "test_window.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace tindrel;

namespace {

// Builds a stored proforma through the model's own toJson(), so the fixture has the same shape as
// a record the app writes. The single line carries the whole total at quantity 1, which keeps line
// and total in agreement.
QJsonObject record(const QString& number, const QString& name, const QString& date, double total, const QString& status,
                   qint64 time) {
    ProformaModel p;
    p.proformaNumber = number;
    p.customerName = name;
    p.customerPhone = "0700";
    p.customerType = QString::fromUtf8("Détaillant");
    p.purchaseDate = date;
    p.totalAmount = total;
    p.status = status;
    AddToCartModel l;
    l.productName = "Riz";
    l.subTotal = jsonString(QString::number(total));
    l.quantity = 1;
    l.itemCartIndex = 0;
    p.productList = {l};
    Json j = p.toJson();
    // Set on the JSON and not on the model; it is the value that decides the row order, apart from
    // the purchase date.
    j["time"] = time;
    return QJsonDocument::fromJson(dumpJson(j)).object();
}

} // namespace

// The proforma list against tindrel-cloud: rows, search, actions by status,
// preview, edit, delete, and a confirm carried through the real sale save.
class TestProformaListPage : public QObject {
    Q_OBJECT
private slots:
    // Runs once. The blank page pushed here is the floor of the navigator: cleanup() pops down to
    // depth 1 and leaves it in place.
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_nav = new shell::Navigator([](const QString&, const QVariant&) { return new QWidget; }, &m_window);
        // Tests read currentPage() straight after a click, so a page change must not be spread
        // over an animation.
        m_nav->setAnimated(false);
        m_nav->pushPage(new QWidget);
        showWithOverlay(m_window, {1300, 900}, m_nav);
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
        // The payment page stood in by the sale save itself, ending as the ticket save does.
        sales::setSalePaymentOpener([this](QWidget*, SaleTransactionModel sale, QString key, sales::ClosedFn onClosed) {
            // Noted before applyPayment() changes the local copy, so m_paid holds the sale just as
            // the list handed it over.
            m_paid.append(sale);
            m_paidKeys.append(key);
            // totalAmount is dereferenced here, so a sale that reaches this hook must have one.
            applyPayment(sale,
                         {QString::number(*sale.totalAmount), "0", "0", QString::fromUtf8("Espèces"), false, "Admin"});
            SaleRequest r;
            // Each call draws a new key. It is kept in m_saleKey so that confirmIntoASale can find
            // this very sale in the cloud.
            r.key = ExactWrites::newKey();
            r.record = sale;
            r.way = SaleWay::Space;
            r.proformaKey = key;
            m_saleKey = r.key;
            // Waits for the save to finish before onClosed runs, so the list hears "OK" only for a
            // sale reported as Saved; another outcome gives a null string.
            const SaleOutcome out = awaitTask(submitSale(r));
            onClosed(out.status == SaleOutcome::Status::Saved ? QString("OK") : QString());
        });
        // Dereferences the optional without a check, so it serves only openings that carry a
        // proforma. The blank page covers the list, and popping it later is what makes the list
        // show again and reload.
        sales::setPosSaleOpener([this](QWidget* context, std::optional<sales::PosProforma> proforma) {
            m_edited.append(*proforma);
            shell::pushPage(context, new QWidget);
        });
    }

    // Wipes everything under the owner, then writes the profile and the proformas, so no test sees
    // another's sales or counters. The wipe has to come first, because it would take the fixtures
    // with it.
    void init() {
        QVERIFY(m_app.cloud().resetControl());
        QCOMPARE(m_app.cloud().del(url("")).status, 200);
        QCOMPARE(m_app.cloud()
                     .put(url("Personal Information"),
                          "{\"companyName\":\"Boutique Awa\",\"invoiceCounter\":15,\"remainingShopBalance\":1000}")
                     .status,
                 200);
        // The times 100, 300, 400 and 200 put the rows in the order c, b, d, a. Record "d" has a
        // date that is no date, and "e" has text where the product list belongs, which makes it
        // the unreadable one.
        QJsonObject node{{"a", record("PRO-001", "Awa", "2025-03-05 10:00:00.000", 1500, "draft", 100)},
                         {"b", record("PRO-009", QString::fromUtf8("TRAORÉ Aminata"), "2025-04-01 09:00:00.000", 2500,
                                      "draft", 300)},
                         {"c", record("PRO-010", "KOFFI Yao", "2025-04-02 09:00:00.000", 1234567, "confirmed", 400)},
                         {"d", record("PRO-1000", "Bintou", "hier", 950, "draft", 200)},
                         {"e", QJsonObject{{"proformaNumber", "PRO-666"}, {"productList", "cassé"}}}};
        QCOMPARE(m_app.cloud().put(url("Proforma"), QJsonDocument(node).toJson()).status, 200);
        // The profile provider outlives a single test; without this, a page could work from the
        // profile of the test before, such as an invoice counter already moved to 16.
        profileDetailsProvider().invalidate();
        m_paid.clear();
        m_paidKeys.clear();
        m_edited.clear();
    }

    // Dialogs go first, then the pages above the floor, and last the removed pages are disposed
    // of, so that the next test starts with the blank page alone.
    void cleanup() {
        for (shell::DialogPage* d : shell::DialogPage::openPages(&m_window))
            d->close();
        while (m_nav->depth() > 1)
            m_nav->pop();
        m_nav->disposeRemovedPages();
    }

    // The readable records show, newest first; the one that cannot be read is said, never silently lost.
    void rowsNewestFirstWithTheMalformedReported() {
        ProformaListPage* list = open();
        // Five children are stored and four can be read: the broken one costs its own row and not
        // the whole list.
        QCOMPARE(list->records().size(), 4);
        QCOMPARE(list->rowTexts(0), (QStringList{"PRO-010", "KOFFI Yao", "0700", "02/04/2025", "XOF 1 234 567",
                                                 QString::fromUtf8("Confirmée")}));
        QCOMPARE(list->rowTexts(1)[0], QString("PRO-009"));
        // A date that cannot be read is shown as stored, "hier", while 2025-04-02 in row 0 becomes
        // 02/04/2025.
        QCOMPARE(list->rowTexts(2), (QStringList{"PRO-1000", "Bintou", "0700", "hier", "XOF 950", "Brouillon"}));
        QCOMPARE(list->rowTexts(3)[3], QString("05/03/2025"));
        QVERIFY(shell::AppOverlay::instance(&m_window)->toastKind() == shell::ToastKind::Error);
        QCOMPARE(toast(), QStringLiteral("Erreur chargement : 1 proforma illisible"));
    }

    // Matching ignores case and keeps the newest-first order. "pro-00" finds PRO-009 and PRO-001
    // but neither PRO-010 nor PRO-1000, whose digits start with 01 and 10.
    void search_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("everything") << "" << QStringList{"PRO-010", "PRO-009", "PRO-1000", "PRO-001"};
        QTest::newRow("number prefix") << "pro-00" << QStringList{"PRO-009", "PRO-001"};
        QTest::newRow("name in capitals") << "koffi" << QStringList{"PRO-010"};
        QTest::newRow("accented name") << QString::fromUtf8("traoré") << QStringList{"PRO-009"};
        QTest::newRow("nothing") << "zzz" << QStringList{};
    }
    void search() {
        QFETCH(QString, text);
        QFETCH(QStringList, numbers);
        ProformaListPage* list = open();
        list->searchField()->setText(text); // as typed: every change filters
        QStringList shown;
        for (int i = 0; i < list->shown().size(); ++i)
            shown << list->rowTexts(i)[0];
        QCOMPARE(shown, numbers);
        // The empty state also stands for a search without a match, not only for a shop without
        // proformas.
        QCOMPARE(list->emptyShown(), numbers.isEmpty());
    }

    void actionsFollowTheStatus() {
        ProformaListPage* list = open();
        const QString share = QString::fromUtf8("Partager (WhatsApp, Mail…)");
        // A confirmed row keeps its six places: the fourth tip says why it cannot be edited and
        // the sixth, which confirms a draft, is blank.
        QCOMPARE(list->actionTips(0), (QStringList{QString::fromUtf8("Aperçu"), "Imprimer", share,
                                                   QString::fromUtf8("Déjà confirmée"), "Supprimer", ""}));
        QCOMPARE(list->actionTips(1), (QStringList{QString::fromUtf8("Aperçu"), "Imprimer", share, "Modifier",
                                                   "Supprimer", QString::fromUtf8("Confirmer → Vente")}));
    }

    void absentNodeShowsTheEmptyState() {
        // Removes the whole node that init() wrote, so the page reads a null where it would
        // otherwise find an object; that must count as no proformas and not as a failure.
        QCOMPARE(m_app.cloud().del(url("Proforma")).status, 200);
        ProformaListPage* list = open();
        QVERIFY(list->emptyShown());
        QVERIFY(list->records().isEmpty());
    }

    void failedReloadKeepsTheRows() {
        ProformaListPage* list = open();
        // Armed after open(), so the first load succeeds and the 500 meets the reload, when there
        // are already four rows to lose.
        QVERIFY(m_app.cloud().failNth("database", "Proforma", 1, 500, 0) > 0);
        awaitTask(list->load());
        QVERIFY2(toast().startsWith("Erreur chargement : "), qPrintable(toast()));
        QCOMPARE(list->records().size(), 4);
        QVERIFY(!list->emptyShown());
    }

    void previewOpensTheEditorReadOnlyWhenConfirmed() {
        ProformaListPage* list = open();
        list->actionButton(0, QString::fromUtf8("Aperçu"))->click();
        auto* editor = qobject_cast<ProformaPage*>(m_nav->currentPage());
        QVERIFY(editor);
        QVERIFY(editor->readOnly());
        QCOMPARE(editor->numberText(), QString("PRO-010"));
        // Cleared once the list and the editor are up, so that the count below covers only what
        // happens after the editor closes.
        QVERIFY(m_app.cloud().clearLog());
        editor->closeWith(QString());
        QTRY_COMPARE(m_nav->currentPage(), list);
        QTRY_VERIFY(logged("GET", "Proforma.json") == 1); // reloaded once it shows again
        // Row 1 is a draft, so the same button now opens an editor that can be changed.
        list->actionButton(1, QString::fromUtf8("Aperçu"))->click();
        editor = qobject_cast<ProformaPage*>(m_nav->currentPage());
        QVERIFY(editor && !editor->readOnly());
    }

    void editOpensThePointOfSaleWithTheProforma() {
        ProformaListPage* list = open();
        list->actionButton(1, "Modifier")->click();
        QCOMPARE(m_edited.size(), 1);
        // Row 1 is the child stored under "b". The key has to travel with the customer and the
        // lines, since it alone names the stored record.
        QCOMPARE(m_edited[0].key, QString("b"));
        QCOMPARE(m_edited[0].customerName, QString::fromUtf8("TRAORÉ Aminata"));
        QCOMPARE(m_edited[0].lines.size(), 1);
        // The grey pencil of a confirmed row does nothing.
        list->actionButton(0, QString::fromUtf8("Déjà confirmée"))->click();
        QCOMPARE(m_edited.size(), 1);
        QVERIFY(m_app.cloud().clearLog());
        m_nav->pop();
        QTRY_VERIFY(logged("GET", "Proforma.json") == 1);
    }

    void deleteAsksFirst_data() {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<int>("fault");
        QTest::newRow("cancelled") << false << 0;
        QTest::newRow("deleted") << true << 0;
        QTest::newRow("refused") << true << 503;
    }
    void deleteAsksFirst() {
        QFETCH(bool, yes);
        QFETCH(int, fault);
        ProformaListPage* list = open();
        // Armed on the child "b" after the list has loaded, so the fault meets the delete and not
        // the reading of the rows.
        if (fault)
            QVERIFY(m_app.cloud().failNth("database", "Proforma/b", 1, fault, 0) > 0);
        list->actionButton(1, "Supprimer")->click();
        QTRY_COMPARE(shell::DialogPage::openPages(&m_window).size(), 1);
        shell::DialogPage* dialog = shell::DialogPage::openPages(&m_window).first();
        QVERIFY(dialog->findChild<QLabel*>() != nullptr);
        if (yes)
            dialog->findChild<QPushButton*>("confirmDelete")->click();
        else
            dialog->close(false);
        // True for the "deleted" case alone: "cancelled" has yes = false, and "refused" has yes =
        // true with fault 503, so both must leave the record in the cloud.
        const bool gone = yes && !fault;
        if (gone) {
            QTRY_COMPARE(list->records().size(), 3);
            QCOMPARE(toast(), QString::fromUtf8("Supprimée"));
        } else if (fault) {
            QTRY_VERIFY(toast().startsWith("Erreur : "));
        }
        // A cancelled delete leaves nothing to wait for, so this gives a request sent by mistake
        // the time to arrive before the record is looked up.
        QTest::qWait(200);
        // The database answers "null" for a path that holds nothing, so the comparison checks
        // presence and absence in one line.
        QCOMPARE(m_app.cloud().get(url("Proforma/b")).body == "null", gone);
    }

    // Confirm: the sale stored once, dated now, the proforma confirmed, the
    // invoice counter and the journal moved as for any sale.
    void confirmIntoASale() {
        ProformaListPage* list = open();
        QVERIFY(m_app.cloud().clearLog());
        // Taken before the confirm. Stored dates run from year to millisecond in fixed widths, so
        // comparing them as text compares them in time; the fixture's 2025-04-01 date would fail
        // the check below.
        const QString before = storedDateTextNow();
        awaitTask(list->confirm(list->shown()[1])); // PRO-009, key "b"
        QCOMPARE(m_paidKeys, QStringList{"b"});
        // The invoice takes the profile's counter as it stands, 15, and the counter reads 16 once
        // the sale is saved.
        QCOMPARE(*m_paid[0].invoiceNumber, QString("15"));
        QVERIFY2(*m_paid[0].purchaseDate >= before, qPrintable(*m_paid[0].purchaseDate));
        // Polled, because the row may change only after confirm() has returned; the second confirm
        // below relies on shown() already holding the new status.
        QTRY_COMPARE(list->rowTexts(1)[5], QString::fromUtf8("Confirmée"));
        const QJsonObject sales = m_app.cloud().get(url("Sales Transition")).object();
        QCOMPARE(sales.keys(), QStringList{m_saleKey});
        QCOMPARE(sales.value(m_saleKey).toObject().value("invoiceNumber").toString(), QString("15"));
        QCOMPARE(sales.value(m_saleKey).toObject().value("purchaseDate").toString(), *m_paid[0].purchaseDate);
        QCOMPARE(m_app.cloud().get(url("Proforma/b/status")).body, QByteArray("\"confirmed\""));
        const QJsonObject profile = m_app.cloud().get(url("Personal Information")).object();
        QCOMPARE(profile.value("invoiceCounter").toInt(), 16);
        QTRY_COMPARE(m_app.cloud().get(url("Daily Transaction")).object().size(), 1);
        QCOMPARE(logged("PUT", "Sales Transition/" + m_saleKey), 1);

        // Now confirmed: no second sale from the list's row...
        const int paid = m_paid.size();
        // The record is taken from the list anew, now confirmed, and the payment hook must not be
        // called again.
        awaitTask(list->confirm(list->shown()[1]));
        QCOMPARE(m_paid.size(), paid);
    }

    // ...nor from a stale list that another till's confirm has overtaken.
    void staleListNeverSellsTwice() {
        ProformaListPage* list = open();
        // Written after open(), so the page still holds a draft in row 1. The refusal can
        // therefore come only from confirm() looking at the cloud again, and the row is corrected
        // afterwards.
        QCOMPARE(m_app.cloud().put(url("Proforma/b/status"), "\"confirmed\"").status, 200);
        awaitTask(list->confirm(list->shown()[1]));
        QVERIFY(m_paid.isEmpty());
        QVERIFY(toast().contains(QString::fromUtf8("déjà confirmée")));
        QTRY_COMPARE(list->rowTexts(1)[5], QString::fromUtf8("Confirmée"));
    }

    void printAndShareFromARow() {
        QTemporaryDir dir;
        QStringList printed;
        QStringList shared;
        // Replaces printer, share sheet, folder and logo, so the test needs no device. The lambdas
        // hold references to this function's locals and must not be called once it has returned.
        proforma::DocumentServices fake;
        fake.print = [&](QByteArray, QString job) -> QCoro::Task<bool> {
            printed << job;
            co_return true;
        };
        fake.share = [&](QString name, QByteArray) -> QCoro::Task<std::optional<QString>> {
            shared << name;
            co_return std::nullopt;
        };
        fake.dataFolder = [&]() -> QCoro::Task<QString> { co_return dir.path(); };
        fake.logo = [](QString) -> QCoro::Task<QImage> { co_return QImage(); };
        proforma::setDocumentServices(fake);
        ProformaListPage* list = open();
        awaitTask(list->share(list->shown()[0]));
        QCOMPARE(shared, QStringList{"Proforma_PRO-010.pdf"});
        // Sharing also leaves the document in the data folder, here the temporary directory, under
        // the name given to the share.
        QVERIFY(QFile::exists(dir.filePath("Proforma_PRO-010.pdf")));
        awaitTask(list->print(list->shown()[0]));
        QCOMPARE(printed, QStringList{"Proforma PRO-010"});
        // A stored date that is no date: the document is not made.
        awaitTask(list->print(list->shown()[2]));
        QCOMPARE(printed.size(), 1);
        QVERIFY2(toast().startsWith("Erreur : "), qPrintable(toast()));
        proforma::resetDocumentServices();
    }

private:
    // Pushes a new list and returns it once its rows can be read. A timeout only warns, so the
    // checks of the calling test are what fail.
    ProformaListPage* open() {
        auto* list = new ProformaListPage;
        m_nav->pushPage(list);
        if (!QTest::qWaitFor([list] { return !list->loading() && !list->stateText().size(); }, 5000))
            qWarning("the list did not load");
        // The rows are built once the shop's profile has arrived too, which can come after the list.
        if (!QTest::qWaitFor([list] { return list->emptyShown() || !list->actionTips(0).isEmpty(); }, 5000))
            qWarning("the list shows nothing");
        return list;
    }

    // Counts the requests since the last clearLog(). Paths are decoded first, because the space in
    // "Sales Transition" is percent-encoded in a URL and would not match as written.
    int logged(const QString& method, const QString& pathPart) {
        int n = 0;
        for (const QJsonValue& r : m_app.cloud().requestLog()) {
            const QJsonObject o = r.toObject();
            if (o.value("method") == method &&
                QUrl::fromPercentEncoding(o.value("path").toString().toUtf8()).contains(pathPart))
                ++n;
        }
        return n;
    }

    QString toast() { return shell::AppOverlay::instance(&m_window)->toastText(); }
    // Every path lies under the owner's uid and carries the owner's token. An empty path gives the
    // owner's root, which init() uses for the wipe.
    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_owner.uid + "/" + path, m_owner.idToken); }

    // Members are destroyed in reverse order, so the window goes before the harness it was tested
    // with; keep m_app first.
    AppHarness m_app;
    CloudFixture::Account m_owner;
    QWidget m_window;
    shell::Navigator* m_nav = nullptr;
    QList<SaleTransactionModel> m_paid;
    QStringList m_paidKeys;
    QList<sales::PosProforma> m_edited;
    QString m_saleKey;
};

// Qt Test runs the private slots in the order they are declared. The moc include is needed because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestProformaListPage)
#include "tst_proforma_list_page.moc"
