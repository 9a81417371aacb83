/*
 * Drives the loss-and-profit page in a real window against a test cloud. One owner is signed in
 * and seeded once with five sales, an expense and an income, and the tests read that data through
 * the application's providers. Each test opens the page afresh by its route and compares what it
 * shows with figures worked out from the seed; dialogs and injected faults are cleared after it.
 * The expected amounts are tied to the seed, so changing a sale there moves the statement, tile
 * and table expectations together.
 */
#include "../shell/frame_window.h"
#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/util/dates.h"
#include "core/util/json.h"
#include "provider/providers.h"
#include "screens/loss_profit/loss_profit_screen.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/navigator.h"
#include "shell/frame/sign_in_gate.h"
#include "shell/kit/table_kit.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace tindrel;
using namespace tindrel::shell;
using namespace std::chrono_literals;

namespace {

QString at(const QDate& date, const QTime& time) {
    return storedDateText(QDateTime(date, time));
}

// Builds a stored sale through the model's own toJson, so the seed has the field names the model
// writes. The receipt is derived as total less due: 60 000 with 2 500 due gives 57 500.
Json sale(const QString& invoice, const QString& date, double total, std::optional<double> profit, double due,
          bool canceled, bool pending, const QString& customer, QList<AddToCartModel> lines) {
    SaleTransactionModel s;
    s.invoiceNumber = invoice;
    s.purchaseDate = date;
    s.customerName = customer;
    s.totalAmount = total;
    s.amountReceipt = total - due;
    s.dueAmount = due;
    s.lossProfit = profit;
    s.isCanceled = canceled;
    s.pending = pending;
    s.paymentType = QString::fromUtf8("Espèces");
    s.productList = std::move(lines);
    return s.toJson();
}

AddToCartModel line(qint64 quantity, const Json& purchasePrice) {
    AddToCartModel l;
    l.productId = Json("cola");
    l.productName = QStringLiteral("Cola");
    l.quantity = quantity;
    l.subTotal = Json("30000");
    l.productPurchasePrice = purchasePrice;
    return l;
}

// Reads one column as the user sees it: the rows left by the current filter, in shown order. A
// pill keeps its words apart from the cell text, so the kind decides which one is read.
QStringList column(ModernTable* table, int c) {
    QStringList out;
    for (int row = 0; row < table->visibleRowCount(); ++row) {
        const TableCell& cell = table->shownCell(row, c);
        out << (cell.kind == TableCell::Kind::Pill ? cell.pillText : cell.text.text);
    }
    return out;
}

} // namespace

// The loss-and-profit page as the application opens it, against
// tindrel-cloud: the statement, tiles and per-sale margins of the month, a
// period without sales, the only-loss filter, a sale's details, and sales
// that cannot all be read.
class TestLossProfitScreen : public QObject {
    Q_OBJECT
private slots:
    // The order matters: the owner is signed in once the cloud runs, and seed() needs the owner's
    // uid and token for its addresses. The short timeout and retry pause keep a failing request
    // well inside the waits of the tests.
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
        CloudRequest::config().timeout = 2500ms;
        CloudRequest::config().connectionRetryPause = 50ms;
        m_frame = std::make_unique<FrameWindow>();
        m_frame->window.resize(1366, 768);
        QVERIFY(seed());
    }

    void cleanup() {
        for (DialogPage* page : DialogPage::openPages(&m_frame->window))
            page->close();
        // Closing is not taken as immediate: the event loop runs for up to 5 s until no dialog is
        // left. One still open could be taken by the next test for its own.
        QVERIFY(QTest::qWaitFor([this] { return DialogPage::openPages(&m_frame->window).isEmpty(); }, 5000));
        QVERIFY(m_app.cloud().clearFaults());
    }

    void monthStatement() {
        LossProfitScreen* screen = open();
        QVERIFY(screen);
        QCOMPARE(screen->period().preset, PeriodPreset::month);
        // Only sales 11 and 12 count: 60 000 + 40 000 = 100 000 of revenue and 15 000 - 3 000 = 12
        // 000 of margin, a rate of 12 %. Net is 12 000 - 5 000 of expense + 1 000 of income = 8
        // 000.
        const LossProfitFigures& f = screen->figures();
        QCOMPARE(f.revenue, 100000.0);
        QCOMPARE(f.margin, 12000.0);
        QCOMPARE(f.shownRate(), qint64(12));
        QCOMPARE(f.net, 8000.0);
        QCOMPARE(screen->tileLabels(), (QStringList{"Chiffre d'affaires", "Marge brute", "Taux de marge (%)",
                                                    QString::fromUtf8("Résultat net")}));
        QCOMPARE(screen->tileTexts(), (QStringList{"100 000 XOF", "12 000 XOF", "12", "8 000 XOF"}));
        // The cost of 1 200 is two units at 600 on sale 11; sale 12 has no lines and adds nothing.
        // The margin does not come from it: it is the sum of the profits stored with the sales.
        const QList<QPair<QString, QString>> expected{
            {"Chiffre d'affaires (2 ventes)", "100 000 XOF"},
            {QString::fromUtf8("Coût d'achat des articles"), "- 1 200 XOF"},
            {QString::fromUtf8("Bénéfices sur ventes"), "+ 15 000 XOF"},
            {"Pertes sur ventes", "- 3 000 XOF"},
            {"Marge brute", "12 000 XOF"},
            {QString::fromUtf8("Dépenses"), "- 5 000 XOF"},
            {"Autres revenus", "+ 1 000 XOF"},
            {QString::fromUtf8("Résultat net"), "8 000 XOF"},
        };
        QCOMPARE(screen->statementLines(), expected);
        QCOMPARE(screen->dueNotice(),
                 QString::fromUtf8("Dont 2 500 XOF encore à encaisser sur les ventes de la période."));
        QCOMPARE(screen->lossChipText(), QString::fromUtf8("Ventes à perte (1)"));

        ModernTable* table = screen->table();
        QVERIFY(table);
        // Newest first: sale 12 is dated one second after sale 11. Its empty customer name shows
        // as the walk-in customer and its pending flag as waiting, while the 2 500 left on sale 11
        // shows as due.
        QCOMPARE(column(table, 1), (QStringList{"#12", "#11"}));
        QCOMPARE(column(table, 2), (QStringList{"Client comptoir", "Awa"}));
        QCOMPARE(column(table, 3), (QStringList{"40 000 XOF", "60 000 XOF"}));
        QCOMPARE(column(table, 4), (QStringList{"0 XOF", "1 200 XOF"}));
        QCOMPARE(column(table, 5), (QStringList{"-3 000 XOF", "+15 000 XOF"}));
        QCOMPARE(column(table, 6), (QStringList{"En attente", "Due"}));
        shot(QStringLiteral("loss_profit_1366x768.png"), {1366, 768});
        shot(QStringLiteral("loss_profit_1920x1080.png"), {1920, 1080});
        // The shots, when taken, leave the window at 1920 x 1080, so the size is set back before
        // the column widths are measured.
        m_frame->window.resize(1366, 768);
        // At 1366 x 768 every date is whole and the client readable: the cost, shown for
        // information only, gives way first.
        QTRY_VERIFY(table->columnWidths().at(2) >= 110);
        for (const QString& date : column(table, 0))
            QVERIFY2(table->columnWidths().at(0) >= ModernTable::cellContentWidth(CellText{date}), qPrintable(date));

        // Only the loss sales; the statement still covers them all.
        screen->lossChip()->click();
        QCOMPARE(screen->table()->visibleRowCount(), 1);
        QCOMPARE(screen->statementLines().first().first, QStringLiteral("Chiffre d'affaires (2 ventes)"));

        // A click on a row opens the sale's details.
        screen->table()->tapCell(0, 1);
        QVERIFY(QTest::qWaitFor([this] { return !DialogPage::openPages(&m_frame->window).isEmpty(); }, 5000));
        // Row 0 is sale 12 here, since the filter left only the sale at -3 000. The title is
        // looked for among all labels of the dialog, so its place in the layout does not matter.
        bool titled = false;
        for (QLabel* l : DialogPage::openPages(&m_frame->window).first()->findChildren<QLabel*>())
            titled = titled || l->text() == QString::fromUtf8("Vente n° 12");
        QVERIFY(titled);
    }

    void periodWithoutSales() {
        LossProfitScreen* screen = open();
        // A year back there is no seeded sale. The end is the last millisecond, so the period
        // covers that one day whole. The texts are compared without a wait, so setPeriod must have
        // updated them before it returns.
        const QDate day = QDate::currentDate().addYears(-1);
        DatePeriod last;
        last.preset = PeriodPreset::custom;
        last.start = QDateTime(day, QTime(0, 0));
        last.end = QDateTime(day, QTime(23, 59, 59, 999));
        screen->setPeriod(last);
        QCOMPARE(screen->tableEmptyText(), QString::fromUtf8("Aucune vente sur la période."));
        QCOMPARE(screen->statementLines().first().first, QStringLiteral("Chiffre d'affaires (0 ventes)"));
        QCOMPARE(screen->tileTexts(), (QStringList{"0 XOF", "0 XOF", "0", "0 XOF"}));
        QCOMPARE(screen->lossChipText(), QString::fromUtf8("Ventes à perte (0)"));

        // Back to the month with the only-loss filter on: one row.
        screen->setPeriod(DatePeriod::of(PeriodPreset::month));
        screen->setOnlyLoss(true);
        QCOMPARE(screen->table()->visibleRowCount(), 1);
    }

    // Sales that cannot all be read: the fixed French text, then read again in place.
    void salesThatCannotBeRead() {
        // The first read of the sales is set to answer 500. The page is opened without waiting for
        // it to load, and the provider is then invalidated, so that sales kept from an earlier
        // test are read again and meet the fault.
        QVERIFY(m_app.cloud().failNth("database", "Sales Transition", 1, 500, 0) > 0);
        LossProfitScreen* screen = open(false);
        transitionProvider().invalidate();
        QVERIFY(QTest::qWaitFor([&] { return !screen->failureText().isEmpty(); }, 15000));
        QCOMPARE(screen->failureText(), QString::fromUtf8("Erreur de chargement.\nLes ventes n'ont pas pu être lues."));
        // The fault goes before the retry is clicked, so the second read can succeed. The route is
        // compared last because the page must recover where it stands.
        QVERIFY(m_app.cloud().clearFaults());
        screen->findChild<QPushButton*>("lossProfitRetry")->click();
        QVERIFY(QTest::qWaitFor([&] { return screen->loaded(); }, 15000));
        QCOMPARE(screen->figures().revenue, 100000.0);
        QCOMPARE(m_frame->nav()->currentRouteName(), QStringLiteral("/Loss_Profit"));
    }

private:
    // Opens the page by its route and drops the pages it replaced. The result is null when the
    // route shows something else, even inside a sign-in gate. A wait that runs out is not reported
    // here: the page is returned as it is and the caller's comparisons fail.
    LossProfitScreen* open(bool waitLoaded = true) {
        m_frame->nav()->replaceAll(QStringLiteral("/Loss_Profit"));
        m_frame->nav()->disposeRemovedPages();
        QWidget* page = m_frame->nav()->currentPage();
        auto* screen = qobject_cast<LossProfitScreen*>(page);
        if (auto* gate = qobject_cast<SignInGate*>(page))
            screen = qobject_cast<LossProfitScreen*>(gate->screen());
        if (screen && waitLoaded)
            (void)QTest::qWaitFor(
                [&] {
                    // Loaded sales are not enough, as expenses and incomes have their own
                    // providers. Expenses above 0 relies on the seeded 5 000 and shows that they
                    // have reached the figures; a net read earlier would lack them.
                    return screen->loaded() && !expenseProvider().read().isLoading() &&
                           !incomeProvider().read().isLoading() && screen->figures().expenses > 0;
                },
                15000);
        return screen;
    }

    void shot(const QString& name, QSize size) {
        const QString dir = qEnvironmentVariable("TINDREL_SHOTS_DIR");
        if (dir.isEmpty())
            return;
        m_frame->window.resize(size);
        QTest::qWait(1200);
        QDir().mkpath(dir);
        m_frame->window.grab().save(QDir(dir).filePath(name));
    }

    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_owner.uid + "/" + path, m_owner.idToken); }

    bool put(const QString& node, const Json& value) {
        const auto reply = m_app.cloud().put(url(node), dumpJson(value));
        return reply.status == 200;
    }

    bool seed() {
        const QDate today = QDate::currentDate();
        Json sales = Json::object();
        // The times are the first seconds of today, so these sales are not in the future even in a
        // run just after midnight, and they are in the current month on its first day too.
        sales["s1"] =
            sale("11", at(today, QTime(0, 0, 1)), 60000, 15000, 2500, false, false, "Awa", {line(2, Json(600))});
        sales["s2"] = sale("12", at(today, QTime(0, 0, 2)), 40000, -3000, 0, false, true, "", {});
        // Canceled: neither its 5 000 nor its profit of 500 may reach the figures, and it has no
        // row.
        sales["s3"] = sale("13", at(today, QTime(0, 0, 3)), 5000, 500, 0, true, false, "Bob", {});
        // Dated tomorrow: the 7 777 must stay out even when tomorrow is in the same month, so the
        // period may not run past today.
        sales["s4"] = sale("14", at(today.addDays(1), QTime(10, 0)), 7777, 77, 0, false, false, "Bob", {});
        // The date is the text null, which places the sale in no period; its 1 111 is left out
        // without failing the whole read.
        sales["s5"] = sale("15", QStringLiteral("null"), 1111, 11, 0, false, false, "Bob", {});
        ExpenseModel e;
        e.expenseDate = at(today, QTime(0, 0, 4));
        e.category = QStringLiteral("Loyer");
        e.amount = QStringLiteral("5 000");
        e.expanseFor = QStringLiteral("Boutique");
        e.paymentType = QString::fromUtf8("Espèces");
        IncomeModel i;
        i.incomeDate = at(today, QTime(0, 0, 5));
        i.category = QStringLiteral("Divers");
        i.amount = QStringLiteral("1000");
        i.incomeFor = QStringLiteral("Location");
        i.paymentType = QString::fromUtf8("Espèces");
        Json expenses = Json::object();
        expenses["e1"] = e.toJson();
        Json incomes = Json::object();
        incomes["i1"] = i.toJson();
        return put("Sales Transition", sales) && put("Expense", expenses) && put("Income", incomes);
    }

    // Members are destroyed in reverse order, so the window goes first, while the harness it works
    // with still exists.
    AppHarness m_app;
    CloudFixture::Account m_owner;
    std::unique_ptr<FrameWindow> m_frame;
};

QTEST_MAIN(TestLossProfitScreen)
#include "tst_loss_profit_screen.moc"
