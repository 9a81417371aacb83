// Shows the expense and income registers with real data, a new-entry form
// (empty, then refused with its messages), an edit form, the category list
// and form, the details and the delete confirmation, at 1366 x 768 and
// 1920 x 1080, against a private tindrel-cloud, and saves a picture of each.
#include "demo_support.h"
#include "repository/exact_writes.h"
#include "repository/finance_writes.h"
#include "screens/finance/category_pages.h"
#include "screens/finance/entry_form.h"
#include "screens/finance/finance_register.h"
#include "services/finance_saves.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/nav_table.h"
#include "shell/frame/navigator.h"
#include "shell/frame/route_table.h"
#include "shell/kit/form_fields.h"
#include "shell/overlay/app_overlay.h"

#include <QApplication>
#include <QDate>
#include <QTest>
#include <QVBoxLayout>

using namespace tindrel;

namespace {

// Clamps the day to today's, so no entry is dated later than today: run on the 3rd, day 5 becomes
// the 3rd, while run on the 20th it stays the 5th. The hour must lie in 0 to 23 for QTime to be
// valid; the callers pass 10 to 14.
QString dayOfThisMonth(int day, int hour) {
    const QDate today = QDate::currentDate();
    const QDate date(today.year(), today.month(), std::min(day, today.day()));
    return QDateTime(date, QTime(hour, 15)).toString("yyyy-MM-dd HH:mm:ss.zzz");
}

// Awaits each write before starting the next, so the records are created one at a time in the
// order of the tables. Every record gets its own key from ExactWrites::newKey(). Entries go
// through FinanceSaves, categories straight through FinanceWrites.
void seed() {
    // One table layout serves both expenses and incomes. Amounts stay text, so "4250.5" is handed
    // to the model exactly as written, with no trip through a double.
    struct Row {
        const char* label;
        const char* amount;
        int day;
        const char* category;
        const char* payment;
        const char* note;
    };
    // The rows are chosen to vary what the register has to show: a fractional amount, a
    // seven-digit one, empty notes, and a last row with no category whose note is the four-letter
    // text "null".
    const Row expenses[] = {
        {"Loyer du magasin", "150000", 1, "Loyer", "Virement bancaire", "Mois en cours"},
        {"Facture CIE", "23500", 2, "Électricité", "Paiment Mobile", ""},
        {"Transport marchandises", "12000", 3, "Transport", "Espèce (Cash)", "Camion de Yopougon"},
        {"Déjeuner équipe", "8500", 3, "Déjeuner", "Espèce (Cash)", ""},
        {"Papier et stylos", "4250.5", 4, "Accessoires de bureau", "Espèce (Cash)", ""},
        {"Salaire vendeuse", "1250000", 5, "Salaires", "Virement bancaire", "Awa, mois complet"},
        {"Divers", "2000", 5, "", "Chèque", "null"},
    };
    for (const Row& r : expenses) {
        ExpenseModel e;
        // The hour comes from the unclamped day: day 1 gives 10:15 and day 5 gives 14:15. Early in
        // the month, when several rows fall on the same date, their times still follow the table.
        // The two rows of day 3 share 12:15.
        e.expenseDate = dayOfThisMonth(r.day, 9 + r.day);
        e.category = QString::fromUtf8(r.category);
        e.amount = r.amount;
        e.expanseFor = QString::fromUtf8(r.label);
        e.paymentType = QString::fromUtf8(r.payment);
        e.note = QString::fromUtf8(r.note);
        awaitTask(FinanceSaves::createExpense(ExactWrites::newKey(), e));
    }
    const Row incomes[] = {
        {"Location de la vitrine", "35000", 1, "Location", "Paiment Mobile", ""},
        {"Réparation téléphone", "7500", 2, "Services", "Espèce (Cash)", "Client M. Traoré"},
    };
    for (const Row& r : incomes) {
        IncomeModel i;
        i.incomeDate = dayOfThisMonth(r.day, 11);
        i.category = QString::fromUtf8(r.category);
        i.amount = r.amount;
        i.incomeFor = QString::fromUtf8(r.label);
        i.paymentType = QString::fromUtf8(r.payment);
        i.note = QString::fromUtf8(r.note);
        awaitTask(FinanceSaves::createIncome(ExactWrites::newKey(), i));
    }
    // Each pair is a name and a description, which may be empty. Entries hold their category as
    // plain text, so the expenses above can use names such as "Déjeuner" that are not created
    // here.
    const char* categories[][2] = {{"Loyer", "Magasin et dépôt"},
                                   {"Électricité", "Factures CIE"},
                                   {"Transport", ""},
                                   {"Salaires", "Personnel de vente et de caisse"},
                                   {"Thé - café", "Pauses"}};
    for (const auto& c : categories)
        awaitTask(FinanceWrites::createCategory(FinanceSide::Expense, ExactWrites::newKey(), QString::fromUtf8(c[0]),
                                                QString::fromUtf8(c[1])));
}

// One window per picture: a navigator holding the page, with the overlay.
struct Shot {
    // Owns everything shown: the layout makes the navigator a child of this window, so leaving the
    // block that holds the Shot destroys the navigator with it. That is why nav is never deleted
    // by hand.
    QWidget window;
    shell::Navigator* nav;

    // `section`: the sidebar entry the user came from, as its click would have set it.
    Shot(QSize size, const QString& section = QString::fromUtf8("Dépenses")) {
        // The selected title is kept outside the window and outlives a Shot, so each one sets it
        // again, before any page is built.
        shell::setSelectedNavTitle(section);
        nav = new shell::Navigator(
            [](const QString& route, const QVariant& argument) { return shell::buildRoutePage(route, argument); });
        // Without page transitions, a picture cannot catch a page halfway through a change.
        nav->setAnimated(false);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(nav);
        window.resize(size);
        window.show();
        shell::AppOverlay::install(&window);
    }
    // The wait keeps the event loop running, so timers, network replies and repaints go on during
    // it; a plain sleep would freeze them. The callers pass a shorter wait when the page is
    // already loaded and only a dialog or messages have to appear.
    void save(const QString& file, int waitMs = 1500) {
        QTest::qWait(waitMs); // entrance animations and loads
        window.grab().save(file);
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = bench::startDemo(app, argc, argv, TINDREL_CLOUD_PROGRAM);

    AppHarness harness;
    if (!harness.start()) {
        qCritical("%s", qPrintable(harness.errorString()));
        return 1;
    }
    // The shop must be open before seeding, since the entries are written into it. Seeding runs
    // once, ahead of the loop, so both window sizes picture the same data.
    bench::openDemoShop(harness);
    seed();

    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        // Ends every file name of this pass, for example "_1366x768.png", so the two sizes do not
        // overwrite each other.
        const QString tag = QStringLiteral("_%1x%2.png").arg(size.width()).arg(size.height());
        {
            Shot shot(size);
            shot.nav->pushNamed(QStringLiteral("/expenses"));
            QTest::qWait(300); // the sign-in gate builds the screen
            // findChild returns null until the screen exists, so this lookup has to stay after the
            // wait.
            auto* screen = shot.nav->currentPage()->findChild<FinanceEntriesScreen*>();
            shot.save(out + "/expenses" + tag);
            screen->tapBreakdown(QStringLiteral("Transport"));
            shot.save(out + "/expenses_filtered" + tag, 1200);
            screen->tapBreakdown(QStringLiteral("Transport"));
            screen->view(0);
            shot.save(out + "/expense_details" + tag, 800);
            // The details are closed and given time to go away before the delete confirmation
            // opens; otherwise both could end up in the same picture.
            for (auto* page : shell::DialogPage::openPages(&shot.window))
                page->close();
            QTest::qWait(400);
            // Only the question is pictured. Nothing here answers it, so the entry is still there
            // for the next size.
            screen->remove(0);
            shot.save(out + "/expense_delete" + tag, 800);
        }
        {
            Shot shot(size, QStringLiteral("Revenu"));
            shot.nav->pushNamed(QStringLiteral("/Income"));
            shot.save(out + "/income" + tag);
        }
        {
            Shot shot(size);
            // The register is pushed first so that the form lies on top of it, as when a user
            // opens it from the list.
            shot.nav->pushNamed(QStringLiteral("/expenses"));
            shot.nav->pushNamed(QStringLiteral("/expenseslist/newexpense"));
            QTest::qWait(300);
            auto* form = shot.nav->currentPage()->findChild<FinanceEntryForm*>();
            shot.save(out + "/new_expense" + tag);
            // A name made only of spaces and an amount with two commas give both fields something
            // to refuse.
            form->nameField()->setText("   ");
            form->amountField()->setText("12,5,0");
            form->validateAndSave();
            shot.save(out + "/new_expense_refused" + tag, 500);
        }
        {
            Shot shot(size, QStringLiteral("Revenu"));
            shot.nav->pushNamed(QStringLiteral("/Income"));
            shot.nav->pushNamed(QStringLiteral("/IncomeList/NewIncome"));
            shot.save(out + "/new_income" + tag);
        }
        {
            Shot shot(size);
            shot.nav->pushNamed(QStringLiteral("/expenses"));
            // Built directly instead of through its route, which leaves a pointer at hand for
            // calling add() once the list has been pictured.
            auto* list = new CategoryListPage(FinanceSide::Expense);
            shot.nav->pushPage(list);
            shot.save(out + "/expense_categories" + tag);
            list->add();
            shot.save(out + "/expense_category_add" + tag, 800);
        }
    }
    return 0;
}
