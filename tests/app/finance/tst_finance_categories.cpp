#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "provider/providers.h"
#include "screens/finance/category_pages.h"
#include "screens/finance/finance_kit.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/navigator.h"
#include "shell/kit/form_fields.h"
#include "shell/kit/table_kit.h"
#include "shell/overlay/app_overlay.h"
#include "test_window.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace tindrel;
using namespace tindrel::shell;
using namespace std::chrono_literals;

// The category list and forms of both sides against tindrel-cloud.
class TestFinanceCategories : public QObject {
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
        for (const char* node : {"Expense", "Income", "Expense Category", "Income Category"})
            QCOMPARE(m_app.cloud().del(url(node)).status, 200);
        for (ProviderBase* p : QList<ProviderBase*>{&expenseProvider(), &incomeProvider(), &expenseCategoryProvider(),
                                                    &incomeCategoryProvider()})
            p->invalidate();
    }

    void cleanup() {
        for (DialogPage* page : DialogPage::openPages(&m_window))
            page->close();
        QTest::qWait(DialogPage::kTransitionMs + 50);
        while (m_nav->depth() > 1)
            m_nav->pop();
        m_nav->disposeRemovedPages();
        AppOverlay::dismiss();
    }

    void listIsNewestFirst() {
        seedCategories("Expense Category", {"Loyer", "Eau", "Transport"});
        CategoryListPage* page = open(FinanceSide::Expense);
        QVERIFY(QTest::qWaitFor([&] { return page->shown().size() == 3; }, 10000));
        QCOMPARE(page->shown().first().name, QString("Transport"));
        QCOMPARE(page->table()->model()->cell(0, 0).text.text, QString("1"));
        page->searchBox()->setText("eau");
        QCOMPARE(page->table()->visibleRowCount(), 1);
    }

    void emptyListSaysSo() {
        CategoryListPage* page = open(FinanceSide::Income);
        QVERIFY(QTest::qWaitFor([&] { return !page->stateText().isEmpty(); }, 10000));
        QCOMPARE(page->stateText(), QString::fromUtf8("Aucune catégorie de revenu trouvée"));
    }

    void addStoresOnceAndReloads() {
        CategoryListPage* page = open(FinanceSide::Income);
        QVERIFY(QTest::qWaitFor([&] { return !page->stateText().isEmpty(); }, 10000));
        QVERIFY(m_app.cloud().applyThenDrop("PUT", "/Income Category/") > 0);
        CategoryForm* form = page->add();
        form->nameField()->setText(QString::fromUtf8("Thé - café"));
        form->descriptionField()->setText("Boissons");
        QTest::keyClick(form->descriptionField()->lineEdit(), Qt::Key_Return);
        QTest::keyClick(form->descriptionField()->lineEdit(), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return page->shown().size() == 1; }, 10000));
        QCOMPARE(node("Income Category").size(), 1);
        QCOMPARE(page->shown().first().name, QString::fromUtf8("Thé - café"));
    }

    void takenNameIsRefused_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("notice");
        QTest::newRow("case and blanks") << "ACCESSOIRES  DE BUREAU"
                                         << QString::fromUtf8("Le nom de la catégorie existe déjà");
        QTest::newRow("empty") << "" << QString::fromUtf8("Entrez le nom de la catégorie");
    }
    void takenNameIsRefused() {
        QFETCH(QString, typed);
        QFETCH(QString, notice);
        seedCategories("Expense Category", {"Accessoires de bureau"});
        CategoryListPage* page = open(FinanceSide::Expense);
        QVERIFY(QTest::qWaitFor([&] { return page->shown().size() == 1; }, 10000));
        CategoryForm* form = page->add();
        form->nameField()->setText(typed);
        awaitTask(form->save());
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), notice);
        QCOMPARE(node("Expense Category").size(), 1);
        QVERIFY(form->saveButton()->isEnabled());
    }

    void editRenamesTheEntryFound() {
        seedCategories("Expense Category", {"Loyer", "Eau"});
        CategoryListPage* page = open(FinanceSide::Expense);
        QVERIFY(QTest::qWaitFor([&] { return page->shown().size() == 2; }, 10000));
        CategoryForm* form = page->edit(1); // "Loyer", shown second
        // Titled as an edit, not as the add form.
        auto* dialog = DialogPage::openPages(&m_window).last()->findChild<AppDialog*>();
        QVERIFY(dialog);
        QCOMPARE(dialog->titleLabel()->text(), QString::fromUtf8("Modifier la catégorie de dépenses"));
        QVERIFY(QTest::qWaitFor([&] { return form->lookupDone(); }, 10000));
        QCOMPARE(form->entryKey(), QString("k0"));
        form->nameField()->setText("loyer");
        awaitTask(form->save());
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), QString::fromUtf8("Le nom de la catégorie existe déjà"));
        form->nameField()->setText("Loyers");
        awaitTask(form->save());
        QVERIFY(QTest::qWaitFor([&] { return page->shown().last().name == "Loyers"; }, 10000));
        QCOMPARE(node("Expense Category").value("k0").toObject().value("categoryName").toString(), QString("Loyers"));
    }

    // A category in use stays, and the refusal says why: the side's own
    // wording, then the entries that use it.
    void inUseIsNotDeleted_data() {
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("notice");
        QTest::newRow("income, one entry")
            << int(FinanceSide::Income) << 1
            << QString::fromUtf8("Cette catégorie ne peut pas être supprimé : un revenu l'utilise.");
        QTest::newRow("expense, three entries")
            << int(FinanceSide::Expense) << 3
            << QString::fromUtf8("Cette catégorie ne peut pas être supprimée : 3 dépenses l'utilisent.");
    }
    void inUseIsNotDeleted() {
        QFETCH(int, side);
        QFETCH(int, entries);
        QFETCH(QString, notice);
        const bool income = FinanceSide(side) == FinanceSide::Income;
        seedCategories(income ? "Income Category" : "Expense Category", {"Dons"});
        for (int i = 0; i < entries; ++i) {
            const QString entry = income ? "Income/i%1" : "Expense/e%1";
            const QByteArray body = income ? "{\"incomeFor\":\"X\",\"amount\":\"5\",\"category\":\"Dons\"}"
                                           : "{\"expanseFor\":\"X\",\"amount\":\"5\",\"category\":\"Dons\"}";
            QCOMPARE(m_app.cloud().put(url(entry.arg(i)), body).status, 200);
        }
        CategoryListPage* page = open(FinanceSide(side));
        QVERIFY(QTest::qWaitFor([&] { return page->shown().size() == 1; }, 10000));
        QVERIFY(QTest::qWaitFor(
            [&] { return income ? incomeProvider().read().hasData() : expenseProvider().read().hasData(); }, 10000));
        awaitTask(page->remove(0));
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), notice);
        QVERIFY(DialogPage::openPages(&m_window).isEmpty());
        QCOMPARE(node(income ? "Income Category" : "Expense Category").size(), 1);
        // The header names the column in French, on both sides.
        QCOMPARE(page->table()->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString().toLower(),
                 QString::fromUtf8("nom de catégorie"));
    }

    // An entry filed after the list was read still protects its category: the
    // delete reads the entries again and says why it refuses.
    void inUseFoundByTheDelete() {
        seedCategories("Expense Category", {"Dons"});
        CategoryListPage* page = open(FinanceSide::Expense);
        QVERIFY(QTest::qWaitFor([&] { return page->shown().size() == 1; }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return expenseProvider().read().hasData(); }, 10000));
        QCOMPARE(m_app.cloud()
                     .put(url("Expense/e9"), "{\"expanseFor\":\"X\",\"amount\":\"5\",\"category\":\"Dons\"}")
                     .status,
                 200);
        page->remove(0);
        QVERIFY(QTest::qWaitFor([&] { return !DialogPage::openPages(&m_window).isEmpty(); }, 10000));
        DialogPage* confirm = DialogPage::openPages(&m_window).last();
        QPushButton* yes = nullptr;
        for (QPushButton* b : confirm->findChildren<QPushButton*>()) {
            if (b->text() == "Supprimer")
                yes = b;
        }
        QVERIFY(yes);
        yes->click();
        QVERIFY(QTest::qWaitFor(
            [&] {
                return AppOverlay::instance(&m_window)->toastText() ==
                       QString::fromUtf8("Cette catégorie ne peut pas être supprimée : une dépense l'utilise.");
            },
            10000));
        QCOMPARE(node("Expense Category").size(), 1);
    }

    void deleteOutcomes_data() {
        QTest::addColumn<int>("failStatus");
        QTest::addColumn<int>("left");
        QTest::addColumn<QString>("notice");
        QTest::newRow("deleted") << 0 << 0 << "Fait";
        QTest::newRow("refused") << 500 << 1 << QString::fromUtf8("La suppression a échoué. Réessayez.");
    }
    void deleteOutcomes() {
        QFETCH(int, failStatus);
        QFETCH(int, left);
        QFETCH(QString, notice);
        seedCategories("Expense Category", {"Loyer"});
        CategoryListPage* page = open(FinanceSide::Expense);
        QVERIFY(QTest::qWaitFor([&] { return page->shown().size() == 1; }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return expenseProvider().read().hasData(); }, 10000));
        if (failStatus)
            QVERIFY(m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                       {"method", "DELETE"},
                                                       {"times", 0},
                                                       {"action", "status"},
                                                       {"status", failStatus}}) > 0);
        page->remove(0);
        QVERIFY(QTest::qWaitFor([&] { return !DialogPage::openPages(&m_window).isEmpty(); }, 10000));
        QPushButton* confirm = nullptr;
        for (QPushButton* b : DialogPage::openPages(&m_window).last()->findChildren<QPushButton*>())
            if (b->text() == "Supprimer")
                confirm = b;
        QVERIFY(confirm);
        confirm->click();
        QVERIFY(QTest::qWaitFor([&] { return AppOverlay::instance(&m_window)->toastText() == notice; }, 10000));
        QVERIFY(!AppOverlay::instance(&m_window)->busy());
        QCOMPARE(node("Expense Category").size(), left);
    }

private:
    CategoryListPage* open(FinanceSide side) {
        auto* page = new CategoryListPage(side);
        m_nav->pushPage(page);
        return page;
    }

    void seedCategories(const QString& name, const QStringList& names) {
        QJsonObject all;
        for (int i = 0; i < names.size(); ++i)
            all.insert(QString("k%1").arg(i),
                       QJsonObject{{"categoryName", names.at(i)}, {"categoryDescription", ""}, {"time", i}});
        QCOMPARE(m_app.cloud().put(url(name), QJsonDocument(all).toJson()).status, 200);
    }

    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_owner.uid + "/" + path, m_owner.idToken); }
    QJsonObject node(const QString& name) { return m_app.cloud().get(url(name)).object(); }

    AppHarness m_app;
    QWidget m_window;
    Navigator* m_nav = nullptr;
    CloudFixture::Account m_owner;
};

QTEST_MAIN(TestFinanceCategories)
#include "tst_finance_categories.moc"
