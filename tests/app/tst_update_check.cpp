/*
 * Checks version comparison, the update dialog, link opening and the online probe, with recorders
 * in place of the real dialog and browser. initTestCase installs the recorders once, and the tests
 * share the lists they fill, so a test clears the list it is about to read. UpdateCheck keeps its
 * address and its "already asked" state between calls, which is why tests call reset before they
 * rely on either. The last test leaves a failing connectivity handler in place, so a test that
 * needs the probe to work must come before it.
 */
#include "app_harness.h"
#include "core/cloud_options.h"
#include "core/connectivity.h"
#include "core/links.h"
#include "core/platform/platform.h"
#include "shell/update_check.h"

#include <QJsonArray>
#include <QTest>
#include <QWidget>
#include <tindrel/channels/channel_names.h>
#include <tindrel/channels/method_channel.h>

using namespace tindrel;
using namespace tindrel::channels;

// The update check and the links it opens, against tindrel-cloud; the URL
// opener is replaced by one that records what it was asked.
class TestUpdateCheck : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        MethodChannel(m_app.hostMessenger(), names::kUrlLauncher)
            .setMethodCallHandler([this](const MethodCall& c, ResultSink r) {
                // Answering true lets the caller go on as if a browser had opened.
                m_opened << c.arg("url").toString();
                r.success(true);
            });
        // Replaces the dialog with a line of text, so awaiting checkVersion does not depend on
        // somebody closing a window. The tests count these lines and do not read them.
        UpdateCheck::setDialogOpener([this](QWidget*, const QString& versionName, const QString& installed) {
            m_dialogs << versionName + " / " + installed;
        });
        QCoreApplication::setApplicationVersion("1.0.0"); // the package information answers this
        // A page that is not visible gets no dialog, so without this the manifest rows that expect
        // one would fail.
        m_page.show();
    }

    void compareVersions_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("result");
        // Parts compare as numbers: 2 is less than 10, although as text "1.2.0" sorts after
        // "1.10". The missing third part of "1.10" counts as 0.
        QTest::newRow("1.2.0 < 1.10") << "1.2.0"
                                      << "1.10" << -1;
        QTest::newRow("build number ignored") << "1.2.3+45"
                                              << "1.2.3" << 0;
        QTest::newRow("2 > 1.9.9") << "2"
                                   << "1.9.9" << 1;
        QTest::newRow("fourth part ignored") << "1.2.3.9"
                                             << "1.2.3.1" << 0;
        QTest::newRow("non-number part is 0") << "1.x.3"
                                              << "1.0.3" << 0;
        // Blanks go from around each part, not just the ends, and the absent third part equals the
        // 0 of "1.4.0".
        QTest::newRow("blanks trimmed") << " 1 . 4 "
                                        << "1.4.0" << 0;
    }

    void compareVersions() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, result);
        // The qualifier is needed: inside the class the plain name finds this test method, which
        // hides the function under test.
        QCOMPARE(tindrel::compareVersions(a, b), result);
    }

    void manifest_data() {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<QString>("url");
        // The installed version is 1.0.0, so 1.4.2 is newer. When both links are given, macosUrl
        // wins over url.
        QTest::newRow("newer, both links") << QByteArray("{\"versionName\":\"1.4.2\",\"macosUrl\":\"https://"
                                                         "dl.example.com/mac\",\"url\":\"https://dl.example.com/any\"}")
                                           << true << "https://dl.example.com/mac";
        QTest::newRow("newer, url only") << QByteArray(
                                                "{\"versionName\":\"1.4.2\",\"url\":\"https://dl.example.com/any\"}")
                                         << true << "https://dl.example.com/any";
        // An empty macosUrl still counts as present: url is not used in its place and the address
        // from reset stays.
        QTest::newRow("empty macosUrl keeps the default")
            << QByteArray("{\"versionName\":\"2.0\",\"macosUrl\":\"\",\"url\":\"https://dl.example.com/any\"}") << true
            << "https://default.example.com/";
        // The address is taken over even when no dialog is due.
        QTest::newRow("same version") << QByteArray(
                                             "{\"versionName\":\"1.0.0\",\"url\":\"https://dl.example.com/any\"}")
                                      << false << "https://dl.example.com/any";
        // A JSON number is accepted as a version: 3 is compared with 1.0.0 and is newer.
        QTest::newRow("number as version")
            << QByteArray("{\"versionName\":3}") << true << "https://default.example.com/";
        QTest::newRow("no manifest") << QByteArray("null") << false << "https://default.example.com/";
        // Without a versionName the rest of the manifest is ignored, its url included.
        QTest::newRow("no versionName") << QByteArray("{\"url\":\"https://dl.example.com/any\"}") << false
                                        << "https://default.example.com/";
    }

    void manifest() {
        QFETCH(QByteArray, manifest);
        QFETCH(bool, dialog);
        QFETCH(QString, url);
        QVERIFY(m_app.cloud().adminPut("version", manifest));
        // Sets the default address and lets checkVersion ask again; otherwise only the first row
        // would reach the cloud.
        UpdateCheck::reset("https://default.example.com/");
        m_dialogs.clear();
        awaitTask(checkVersion(&m_page));
        QCOMPARE(m_dialogs.size(), dialog ? 1 : 0);
        QCOMPARE(UpdateCheck::updateUrl(), url);

        // A second call in the same run asks nothing.
        QVERIFY(m_app.cloud().clearLog());
        // The log was emptied just before, so one request from this call would show. It holds for
        // the "no manifest" row too: an answer without a version also uses up the run's check. The
        // dialog list is not cleared, so its count must stay as it was.
        awaitTask(checkVersion(&m_page));
        QCOMPARE(m_app.cloud().requestLog().size(), 0);
        QCOMPARE(m_dialogs.size(), dialog ? 1 : 0);
    }

    void hiddenScreenGetsNoDialog() {
        QVERIFY(m_app.cloud().adminPut("version", "{\"versionName\":\"9.0.0\"}"));
        UpdateCheck::reset();
        m_dialogs.clear();
        // Never shown. Version 9.0.0 is newer than the installed one, so only the hidden widget
        // can hold the dialog back.
        QWidget hidden;
        awaitTask(checkVersion(&hidden));
        QVERIFY(m_dialogs.isEmpty());
    }

    void launchOpensOnlyWebAddresses() {
        m_opened.clear();
        UpdateCheck::reset("https://dl.example.com/app.dmg");
        awaitTask(launchInBrowser());
        // A file address is dropped quietly: the call does not throw, and only the https address
        // reaches the opener.
        UpdateCheck::reset("file:///etc/passwd");
        awaitTask(launchInBrowser());
        QCOMPARE(m_opened, QStringList{"https://dl.example.com/app.dmg"});
    }

    void messagingLinkFallsBackToSupport() {
        m_opened.clear();
        // Works on a copy and puts it back with one field changed. The new support link stays set
        // for the tests that run after this one.
        CloudOptions o = cloudOptions();
        o.supportLink = "https://wa.me/22500000000";
        setCloudOptions(o);
        awaitTask(launchWaInBrowser());
        awaitTask(launchWaInBrowser("https://wa.me/22511111111"));
        QCOMPARE(m_opened, (QStringList{"https://wa.me/22500000000", "https://wa.me/22511111111"}));
        // Unlike launchInBrowser, this function reports an address it will not open by throwing.
        QVERIFY_THROWS_EXCEPTION(PlatformError, awaitTask(launchWaInBrowser("javascript:alert(1)")));
    }

    void localCloudCountsAsOnline() { QVERIFY(awaitTask(checkInternet())); }

    // Even an error from the probe itself must come back as false, not as an exception, which
    // awaitTask would pass on and so fail the test.
    void failingProbeCountsAsOffline() {
        MethodChannel(m_app.hostMessenger(), names::kConnectivity)
            .setMethodCallHandler([](const MethodCall&, ResultSink r) { r.error("probe-failed", "no"); });
        QVERIFY(!awaitTask(checkInternet()));
    }

private:
    AppHarness m_app;
    QWidget m_page;
    QStringList m_opened;
    QStringList m_dialogs;
};

QTEST_MAIN(TestUpdateCheck)
#include "tst_update_check.moc"
