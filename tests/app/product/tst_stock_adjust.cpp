/*
 * Drives the stock dialog through its own widgets in a shown window and checks the result in the
 * harness's cloud. The first cases pin the two text conversions, stored to shown and typed to
 * read. The dialog cases then open the dialog, type, press a button or save, and look at the
 * toast, the task's result, the record or the request log. App, window and signed-in owner are
 * created once and shared, so a case that reads the record back seeds it first. The last case
 * covers the low-stock threshold preference, which needs no dialog.
 */
#include "app_harness.h"
#include "core/platform/platform_services.h"
#include "core/session.h"
#include "core/stock_settings.h"
#include "screens/product/stock_adjust_dialog.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/overlay/app_overlay.h"
#include "test_window.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace tindrel;
using namespace tindrel::shell;

// The stock adjustment dialog against tindrel-cloud, and the low-stock threshold.
class TestStockAdjust : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before the cases. The overlay has to exist before a dialog case reads a toast or
    // the busy state, and the owner has to be signed in before url() is used, since that address
    // is built from the owner's uid and token.
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        showWithOverlay(m_window, {1200, 900});
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
    }

    // Qt Test runs this before each case and each data row. A failed check leaves its case early,
    // so faults are dropped here and not at the end of the case that set them.
    void init() { QVERIFY(m_app.cloud().clearFaults()); }

    // Rows pair the stored text with what the field opens with: a whole number has no decimals, a
    // fraction has two (12.5 gives 12.50), and text that is no number gives 0.
    void initialCount_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("whole") << "7"
                               << "7";
        // 1250 is shown as plain digits, with no separator put in.
        QTest::newRow("grouped") << "1250"
                                 << "1250";
        QTest::newRow("decimal") << "12.5"
                                 << "12.50";
        QTest::newRow("unreadable") << "abc"
                                    << "0";
    }
    void initialCount() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QCOMPARE(StockAdjustContent::initialCount(stored), shown);
    }

    // The count column matters only in rows marked valid; the 0.0 in the refused rows is a filler
    // that is not compared.
    void readCount_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("count");
        QTest::newRow("whole") << "12" << true << 12.0;
        QTest::newRow("decimal comma") << "12,5" << true << 12.5;
        QTest::newRow("decimal point") << "3.7" << true << 3.7;
        QTest::newRow("grouped") << "1 500" << true << 1500.0;
        // A no-break space, as pasted from formatted text, groups digits just as an ordinary blank
        // does.
        QTest::newRow("no-break space grouped") << QString::fromUtf8("7\u00A0500") << true << 7500.0;
        // Zero is a real count, so the result must hold 0. An empty field, in the last row, must
        // hold nothing.
        QTest::newRow("zero") << "0" << true << 0.0;
        // Too large for a double, whose limit is about 1.8e308. Dropping the letter would turn it
        // into 1309, so the whole text is refused.
        QTest::newRow("1e309") << "1e309" << false << 0.0;
        QTest::newRow("1e3") << "1e3" << false << 0.0;
        QTest::newRow("1E3") << "1E3" << false << 0.0;
        QTest::newRow("letter at the end") << "12,5a" << false << 0.0;
        QTest::newRow("letter inside") << "1o0" << false << 0.0;
        QTest::newRow("accented letter") << QString::fromUtf8("12é") << false << 0.0;
        QTest::newRow("Infinity") << "Infinity" << false << 0.0;
        QTest::newRow("NaN") << "NaN" << false << 0.0;
        QTest::newRow("negative") << "-4" << false << 0.0;
        QTest::newRow("two commas") << "1,2,3" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
    }
    void readCount() {
        QFETCH(QString, typed);
        QFETCH(bool, valid);
        QFETCH(double, count);
        const std::optional<double> read = StockAdjustContent::readCount(typed);
        // A mismatch leaves the case here, so the value below is only taken from a result that
        // holds one.
        QCOMPARE(read.has_value(), valid);
        if (valid)
            QCOMPARE(*read, count);
    }

    // Typing and pasting keep every character: nothing is dropped to make a number of it.
    void typedTextIsKeptAsTyped() {
        // The content is built on its own, without the dialog. The field opens with 7, so it is
        // cleared before typing.
        StockAdjustContent content(product("7"));
        content.countInput()->clear();
        // Real key events are sent because setText() goes past a validator or input mask, and a
        // dropped character would then not show up.
        QTest::keyClicks(content.countInput(), "1e309");
        QCOMPARE(content.countInput()->text(), QString("1e309"));
        content.countInput()->clear();
        QTest::keyClicks(content.countInput(), "12,5a");
        QCOMPARE(content.countInput()->text(), QString("12,5a"));
    }

    // Whatever the typing style, the stored text has a point as decimal sign, no grouping and no
    // needless decimals: 12,5 becomes 12.5 and 12.0 becomes 12.
    void savesTheCount_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("whole") << "12"
                               << "12";
        QTest::newRow("decimal") << "12.5"
                                 << "12.5";
        QTest::newRow("whole with point") << "12.0"
                                          << "12";
        QTest::newRow("zero") << "0"
                              << "0";
        QTest::newRow("decimal comma") << "12,5"
                                       << "12.5";
        QTest::newRow("grouped") << "1 500"
                                 << "1500";
        QTest::newRow("narrow no-break space grouped") << QString::fromUtf8("15\u202F000") << "15000";
    }
    void savesTheCount() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        seed("7");
        // The task ends only when the dialog closes, so it is kept while the case works the
        // widgets and awaited after the press.
        auto task = showStockAdjustDialog(&m_window, product("7"));
        StockAdjustContent* content = waitForContent();
        QVERIFY(content);
        QCOMPARE(content->countInput()->text(), QString("7"));
        content->countInput()->setText(typed);
        content->saveButton()->click();
        // The result has three states: true after a save, false after Cancel, and empty when the
        // dialog is dismissed.
        const std::optional<bool> result = awaitTask(std::move(task));
        QCOMPARE(result, std::optional<bool>(true));
        QCOMPARE(toast(), QString("Stock mis à jour"));
        const QJsonObject record = m_app.cloud().get(url()).object();
        // QJsonValue::toString() gives an empty string for a number, so this also checks that the
        // count is stored as text.
        QCOMPARE(record.value("productStock").toString(), stored);
        // Counted as a change of the product: a sale's stock change made meanwhile is worked out again.
        QCOMPARE(record.value("appliedChanges").toObject().value("seq").toInt(), 1);
        // Only the stock changes: the product keeps its place.
        QCOMPARE(record.value("time").toInteger(), qint64(42));
        QCOMPARE(record.value("productName").toString(), QString("Eau"));
    }

    // Each row has one reason to be refused. In the last one the count 5 is good and only the
    // product key is missing.
    void invalidCountsSendNothing_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("withKey");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("lone point") << "." << true;
        QTest::newRow("two points") << "1.2.3" << true;
        QTest::newRow("comma and point") << "1,500.5" << true;
        // Only digits, so a check on characters lets it through. As a number it has 400 digits,
        // where a double ends at 309, and overflows to infinity.
        QTest::newRow("infinite") << QString(400, '9') << true;
        QTest::newRow("1e309 is never 1309") << "1e309" << true;
        QTest::newRow("exponent") << "1e3" << true;
        QTest::newRow("a letter among digits") << "12a5" << true;
        QTest::newRow("no key") << "5" << false;
    }
    void invalidCountsSendNothing() {
        QFETCH(QString, typed);
        QFETCH(bool, withKey);
        seed("7");
        ProductModel p = product("7");
        if (!withKey)
            p.keyId.reset();
        // Cleared after seed(), whose PUT would otherwise fail the check at the end that the log
        // holds nothing but GET.
        m_app.cloud().clearLog();
        auto task = showStockAdjustDialog(&m_window, p);
        StockAdjustContent* content = waitForContent();
        content->countInput()->setText(typed);
        content->saveButton()->click();
        QTRY_COMPARE(toast(), QString("Quantité invalide"));
        // After a refusal the overlay is not left busy and the dialog stays open, so the count can
        // be corrected.
        QVERIFY(!AppOverlay::instance(&m_window)->busy());
        QVERIFY(!DialogPage::openPages(&m_window).isEmpty());
        // The refusal leaves the task pending; Cancel closes the dialog and ends it with false.
        content->cancelButton()->click();
        QCOMPARE(awaitTask(std::move(task)), std::optional<bool>(false));
        QCOMPARE(m_app.cloud().get(url()).object().value("productStock").toString(), QString("7"));
        for (const QJsonValue& v : m_app.cloud().requestLog())
            QCOMPARE(v.toObject().value("method").toString(), QString("GET"));
    }

    void refusedWriteKeepsTheDialogOpen() {
        seed("7");
        // Set after seed(), which writes to the same path, so that the 500 is kept for a request
        // of the dialog.
        m_app.cloud().failNth("database", "Products/p1", 1, 500);
        auto task = showStockAdjustDialog(&m_window, product("7"));
        StockAdjustContent* content = waitForContent();
        content->countInput()->setText("9");
        // Awaiting save() instead of clicking the button makes sure the attempt has ended before
        // the checks below.
        awaitTask(content->save());
        QCOMPARE(toast(), QString::fromUtf8("Échec de la mise à jour"));
        QVERIFY(!DialogPage::openPages(&m_window).isEmpty());
        QCOMPARE(content->countInput()->text(), QString("9"));
        // The person retries once the cloud answers again.
        awaitTask(content->save());
        QCOMPARE(awaitTask(std::move(task)), std::optional<bool>(true));
        QCOMPARE(m_app.cloud().get(url()).object().value("productStock").toString(), QString("9"));
    }

    void secondPressWhileSavingSendsNothing() {
        seed("7");
        // Holds the request for half a second, so the second save() falls while the first is still
        // under way.
        m_app.cloud().delayRequests("database", "Products/p1", 500, 1);
        auto task = showStockAdjustDialog(&m_window, product("7"));
        StockAdjustContent* content = waitForContent();
        content->countInput()->setText("8");
        m_app.cloud().clearLog();
        // Both saves are started before either is awaited; awaiting the first at once would make
        // them two separate saves.
        auto first = content->save();
        auto second = content->save();
        awaitTask(std::move(second));
        awaitTask(std::move(first));
        QCOMPARE(awaitTask(std::move(task)), std::optional<bool>(true));
        int patches = 0;
        // The comparison adds 1 for each PATCH, the method the dialog saves with. Without the
        // clearLog() above, earlier cases would be counted too.
        for (const QJsonValue& v : m_app.cloud().requestLog())
            patches += v.toObject().value("method").toString() == "PATCH";
        QCOMPARE(patches, 1);
    }

    void dismissedBesideYieldsNothing() {
        auto task = showStockAdjustDialog(&m_window, product("7"));
        QVERIFY(waitForContent());
        // Closes the page without Save or Cancel. The caller gets an empty result, which is not
        // the false that Cancel gives.
        DialogPage::openPages(&m_window).last()->maybeClose();
        QCOMPARE(awaitTask(std::move(task)), std::optional<bool>());
    }

    void threshold() {
        // Preferences can outlast a run, so the stored value is removed first to bring out the
        // default of 5.
        awaitTask(Preferences::remove(PrefKeys::lowStockThreshold));
        QCOMPARE(awaitTask(StockSettings::lowStockThreshold()), 5);
        // A negative threshold reads back as 0, not as -3 and not as the default.
        awaitTask(StockSettings::setLowStockThreshold(-3));
        QCOMPARE(awaitTask(StockSettings::lowStockThreshold()), 0);
        awaitTask(StockSettings::setLowStockThreshold(25));
        QCOMPARE(awaitTask(StockSettings::lowStockThreshold()), 25);
    }

private:
    // The key p1 has to match the path in url(), or the dialog would save to another record than
    // the one the cases read.
    ProductModel product(const QString& stock) {
        ProductModel p;
        p.productName = "Eau";
        p.productStock = stock;
        p.keyId = "p1";
        return p;
    }

    // Puts back a known record before a case. The time of 42 is a marker: a save that touched it
    // would show when the record is read.
    void seed(const QString& stock) {
        const QJsonObject o{{"productName", "Eau"}, {"productStock", stock}, {"time", 42}};
        QCOMPARE(m_app.cloud().put(url(), QJsonDocument(o).toJson(QJsonDocument::Compact)).status, 200);
    }

    // Runs the event loop for up to 5 s until the topmost open page holds the stock content.
    // Returns null after a warning if it does not appear.
    StockAdjustContent* waitForContent() {
        StockAdjustContent* content = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    const auto pages = DialogPage::openPages(&m_window);
                    content = pages.isEmpty() ? nullptr : pages.last()->findChild<StockAdjustContent*>();
                    return content != nullptr;
                },
                5000))
            qWarning("the stock dialog did not open");
        return content;
    }

    QString toast() { return AppOverlay::instance(&m_window)->toastText(); }

    QUrl url() { return m_app.cloud().dbUrl(m_owner.uid + "/Products/p1", m_owner.idToken); }

    // Members are destroyed in reverse order, so the window goes before the app harness that its
    // dialogs work with.
    AppHarness m_app;
    QWidget m_window;
    CloudFixture::Account m_owner;
};

// The class is declared in a .cpp file, so the moc output has to be included after it.
QTEST_MAIN(TestStockAdjust)
#include "tst_stock_adjust.moc"
