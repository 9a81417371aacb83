#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/util/json.h"
#include "provider/providers.h"
#include "screens/finance/entry_form.h"
#include "screens/finance/finance_kit.h"
#include "services/cash_journal.h"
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
using namespace tindrel::shell;
using namespace std::chrono_literals;

// The expense and income forms against tindrel-cloud.
class TestFinanceForms : public QObject {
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
        CloudRequest::config().timeout = 2500ms;
        CloudRequest::config().connectionRetryPause = 50ms;
    }

    void init() {
        QVERIFY(m_app.cloud().resetControl());
        for (const char* node : {"Expense", "Income", "Expense Category", "Income Category", "Daily Transaction"})
            QCOMPARE(m_app.cloud().del(url(node)).status, 200);
        QCOMPARE(m_app.cloud().put(url("Personal Information"), "{\"remainingShopBalance\":1000}").status, 200);
        expenseCategoryProvider().invalidate();
        incomeCategoryProvider().invalidate();
    }

    void cleanup() {
        while (m_nav->depth() > 1)
            m_nav->pop();
        m_nav->disposeRemovedPages();
        AppOverlay::dismiss();
    }

    // Each side opens on its first built-in category, spelled as the stored entries have it.
    void newFormPreselectsItsFirstCategory_data() {
        QTest::addColumn<int>("side");
        QTest::addColumn<QString>("category");
        QTest::newRow("expense") << int(FinanceSide::Expense) << QString("Accessoires");
        QTest::newRow("income") << int(FinanceSide::Income) << QString("Accessories");
    }
    void newFormPreselectsItsFirstCategory() {
        QFETCH(int, side);
        QFETCH(QString, category);
        auto* form = open(new FinanceEntryForm(FinanceSide(side)));
        QCOMPARE(form->chosenCategory(), category);
    }

    // The edit forms say they edit; both hint "Entrer une remarque"; both start
    // from "Accessoires", and an entry filed under "Accessories" keeps it.
    void formTexts_data() {
        QTest::addColumn<int>("side");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("noteHint");
        QTest::addColumn<QStringList>("categories");
        QTest::addColumn<QString>("chosen");
        const QStringList builtIn{"Accessoires", "Ordinateur", "Accessoires de bureau", QString::fromUtf8("Déjeuner")};
        QTest::newRow("new expense") << int(FinanceSide::Expense) << false << QString::fromUtf8("Nouvelle dépense")
                                     << "Entrer une note" << builtIn << "Accessoires";
        QTest::newRow("new income") << int(FinanceSide::Income) << false << "Revenu"
                                    << "Entrer une remarque"
                                    << QStringList{"Accessories", "Ordinateur", "Accessoires de bureau",
                                                   QString::fromUtf8("Déjeuner")}
                                    << "Accessories";
        QTest::newRow("expense edit") << int(FinanceSide::Expense) << true << QString::fromUtf8("Modifier la dépense")
                                      << "Entrer une remarque" << (QStringList(builtIn) << "Loyer") << "Loyer";
        QTest::newRow("income edit") << int(FinanceSide::Income) << true << "Modifier le revenu"
                                     << "Entrer une remarque" << (QStringList(builtIn) << "Accessories")
                                     << "Accessories";
    }
    void formTexts() {
        QFETCH(int, side);
        QFETCH(bool, edit);
        QFETCH(QString, heading);
        QFETCH(QString, noteHint);
        QFETCH(QStringList, categories);
        QFETCH(QString, chosen);
        FinanceEntryForm* form = nullptr;
        if (!edit) {
            form = open(new FinanceEntryForm(FinanceSide(side)));
        } else if (FinanceSide(side) == FinanceSide::Expense) {
            ExpenseModel e;
            e.expanseFor = "Loyer boutique";
            e.amount = "5000";
            e.category = "Loyer";
            e.expenseDate = "2026-01-02 10:00:00.000";
            e.paymentType = QString::fromUtf8("Espèce (Cash)");
            form = open(new FinanceEntryForm(FinanceEntryForm::Record(e)));
        } else {
            IncomeModel i;
            i.incomeFor = "Vente de sacs";
            i.amount = "5000";
            i.category = "Accessories";
            i.incomeDate = "2026-01-02 10:00:00.000";
            i.paymentType = QString::fromUtf8("Espèce (Cash)");
            form = open(new FinanceEntryForm(FinanceEntryForm::Record(i)));
        }
        auto* title = form->findChild<QLabel*>("financeFormHeading");
        QVERIFY(title);
        QCOMPARE(title->text(), heading);
        QCOMPARE(form->noteField()->hint(), noteHint);
        QCOMPARE(form->categoryChoices(), categories);
        QCOMPARE(form->categoryField()->choices(), categories);
        QCOMPARE(form->chosenCategory(), chosen);
    }

    // Enter twice in the last field: one record, one journal entry, the balance moved once.
    void newExpenseByEnterTwiceStoresOnce() {
        auto* form = open(new FinanceEntryForm(FinanceSide::Expense));
        QCOMPARE(form->chosenCategory(), QString("Accessoires"));
        QCOMPARE(form->chosenPayment(), QString::fromUtf8("Espèce (Cash)"));
        form->nameField()->setText("Loyer boutique");
        form->amountField()->setText("12,5");
        QTest::keyClick(form->noteField()->lineEdit(), Qt::Key_Return);
        QTest::keyClick(form->noteField()->lineEdit(), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return m_nav->depth() == 1; }, 10000));
        QVERIFY(QTest::qWaitFor([] { return CashJournal::instance().isIdle(); }, 10000));
        const QJsonObject all = node("Expense");
        QCOMPARE(all.size(), 1);
        const QJsonObject stored = all.begin().value().toObject();
        QCOMPARE(stored.value("amount").toString(), QString("12.5"));
        QCOMPARE(stored.value("expanseFor").toString(), QString("Loyer boutique"));
        QCOMPARE(stored.value("account").toString(), QString(""));
        QCOMPARE(node("Daily Transaction").size(), 1);
        QCOMPARE(node("Personal Information").value("remainingShopBalance").toDouble(), 987.5);
    }

    void badInputIsRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("nameMessage");
        QTest::addColumn<QString>("amountMessage");
        const QString invalid = "Entrez un montant valide";
        QTest::newRow("empty") << ""
                               << ""
                               << "Veuillez entrer le nom"
                               << "Veuillez entrer le montant";
        QTest::newRow("blanks") << "   "
                                << "   "
                                << "Veuillez entrer le nom"
                                << "Veuillez entrer le montant";
        QTest::newRow("negative") << "Eau"
                                  << "-5"
                                  << "" << invalid;
        QTest::newRow("zero") << "Eau"
                              << "0"
                              << "" << invalid;
        QTest::newRow("nan") << "Eau"
                             << "nan"
                             << "" << invalid;
        QTest::newRow("inf") << "Eau"
                             << "inf"
                             << "" << invalid;
        QTest::newRow("huge") << "Eau" << QString(400, '9') << "" << invalid;
        QTest::newRow("emoji") << QString::fromUtf8("😀") << QString::fromUtf8("💰") << "" << invalid;
    }
    void badInputIsRefused() {
        QFETCH(QString, name);
        QFETCH(QString, amount);
        QFETCH(QString, nameMessage);
        QFETCH(QString, amountMessage);
        auto* form = open(new FinanceEntryForm(FinanceSide::Income));
        form->nameField()->setText(name);
        form->amountField()->setText(amount);
        awaitTask(form->save());
        QCOMPARE(m_nav->currentPage(), form);
        QCOMPARE(form->nameField()->errorText(), nameMessage);
        QCOMPARE(form->amountField()->errorText(), amountMessage);
        QVERIFY(form->saveButton()->isEnabled());
        QVERIFY(node("Income").isEmpty());
    }

    // A refused write: the failure shows, the form stays with its values, no
    // journal; the next press stores the entry once.
    void refusedSaveShowsAndKeepsTheForm() {
        QVERIFY(m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                   {"method", "PUT"},
                                                   {"match", "/Income/"},
                                                   {"times", 0},
                                                   {"action", "status"},
                                                   {"status", 500}}) > 0);
        auto* form = open(new FinanceEntryForm(FinanceSide::Income));
        form->nameField()->setText("Vente carton");
        form->amountField()->setText("300");
        awaitTask(form->save());
        QCOMPARE(m_nav->currentPage(), form);
        QVERIFY(AppOverlay::instance(&m_window)->snackBarVisible());
        QCOMPARE(AppOverlay::instance(&m_window)->snackBarText(), finance::kSaveFailedText);
        QVERIFY(!AppOverlay::instance(&m_window)->busy());
        QCOMPARE(form->amountField()->text(), QString("300"));
        QVERIFY(node("Income").isEmpty());
        QVERIFY(QTest::qWaitFor([] { return CashJournal::instance().isIdle(); }, 10000));
        QVERIFY(node("Daily Transaction").isEmpty());

        QVERIFY(m_app.cloud().clearFaults());
        awaitTask(form->save());
        QVERIFY(QTest::qWaitFor([&] { return m_nav->depth() == 1; }, 10000));
        QVERIFY(QTest::qWaitFor([] { return CashJournal::instance().isIdle(); }, 10000));
        QCOMPARE(node("Income").size(), 1);
        QCOMPARE(node("Daily Transaction").size(), 1);
        QCOMPARE(node("Personal Information").value("remainingShopBalance").toInt(), 1300);
    }

    // The edit opens on the entry's own category; the load only extends the
    // list and a choice of the user stays; the save moves the journal by the difference.
    void editKeepsItsOwnCategory() {
        QCOMPARE(m_app.cloud()
                     .put(url("Expense Category"),
                          "{\"c1\":{\"categoryName\":\"Eau\",\"categoryDescription\":\"\",\"time\":1}}")
                     .status,
                 200);
        const ExpenseModel record = storedExpense("e1", "Loyer", "50");
        auto* form = open(new FinanceEntryForm(FinanceEntryForm::Record(record)));
        QCOMPARE(form->chosenCategory(), QString("Loyer"));
        QCOMPARE(form->categoryField()->comboBox()->currentText(), QString("Loyer"));
        QVERIFY(QTest::qWaitFor([&] { return form->categoryChoices().contains("Eau") && form->lookupDone(); }, 10000));
        QCOMPARE(form->categoryField()->comboBox()->currentText(), QString("Loyer"));
        QCOMPARE(form->entryKey(), QString("e1"));
        form->categoryField()->choose("Eau");
        expenseCategoryProvider().invalidate();
        QTest::qWait(300);
        QCOMPARE(form->chosenCategory(), QString("Eau"));

        form->amountField()->setText("75");
        awaitTask(form->save());
        QVERIFY(QTest::qWaitFor([&] { return m_nav->depth() == 1; }, 10000));
        const QJsonObject stored = node("Expense").value("e1").toObject();
        QCOMPARE(stored.value("amount").toString(), QString("75"));
        QCOMPARE(stored.value("category").toString(), QString("Eau"));
        QCOMPARE(stored.value("expenseDate").toString(), record.expenseDate);
        // 50 raised to 75: 25 more out, once.
        QVERIFY(QTest::qWaitFor([] { return CashJournal::instance().isIdle(); }, 30000));
        const QJsonObject journal = node("Daily Transaction");
        QCOMPARE(journal.size(), 1);
        QCOMPARE(journal.begin()->toObject().value("type").toString(), QString::fromUtf8("Dépense"));
        QCOMPARE(journal.begin()->toObject().value("paymentOut").toDouble(), 25.0);
        QCOMPARE(node("Personal Information").value("remainingShopBalance").toInt(), 975);
    }

    void editOfAVanishedEntrySaysSo() {
        const ExpenseModel record = storedExpense("e1", "Loyer", "50");
        QCOMPARE(m_app.cloud().del(url("Expense/e1")).status, 200);
        auto* form = open(new FinanceEntryForm(FinanceEntryForm::Record(record)));
        QVERIFY(QTest::qWaitFor([&] { return form->lookupDone(); }, 10000));
        awaitTask(form->save());
        QCOMPARE(m_nav->currentPage(), form);
        QCOMPARE(AppOverlay::instance(&m_window)->snackBarText(),
                 QString::fromUtf8("Élément introuvable, actualisez la liste."));
        QVERIFY(node("Expense").isEmpty());
    }

    void pickedDayIsStoredAtMidnight() {
        auto* form = open(new FinanceEntryForm(FinanceSide::Expense));
        QVERIFY(form->dateText().size() >= 23);
        form->setDay(QDate(2024, 3, 5));
        QCOMPARE(form->dateText(), QString("2024-03-05 00:00:00.000"));
        QCOMPARE(form->dateField()->text(), QString("5/3/2024"));
    }

private:
    FinanceEntryForm* open(FinanceEntryForm* form) {
        m_nav->pushPage(form);
        return form;
    }

    ExpenseModel storedExpense(const QString& key, const QString& category, const QString& amount) {
        ExpenseModel e;
        e.expenseDate = "2025-03-05 14:07:09.120517";
        e.category = category;
        e.amount = amount;
        e.expanseFor = "Loyer mars";
        e.paymentType = "Paiment Mobile";
        e.referenceNo = "null";
        e.note = "";
        [&] { QCOMPARE(m_app.cloud().put(url("Expense/" + key), dumpJson(e.toJson())).status, 200); }();
        return e;
    }

    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_owner.uid + "/" + path, m_owner.idToken); }
    QJsonObject node(const QString& name) { return m_app.cloud().get(url(name)).object(); }

    AppHarness m_app;
    QWidget m_window;
    Navigator* m_nav = nullptr;
    CloudFixture::Account m_owner;
};

QTEST_MAIN(TestFinanceForms)
#include "tst_finance_forms.moc"
