/*
 * Checks a notice that tells how many records a load has read: first its French wording, then when
 * it appears and goes. The wording test runs once per row of its data table, without showing the
 * widget's window. The other two put the notice in a shown window and play a load by direct calls,
 * from start() through recordsRead() or setCount() to finished() or finish(). They let the event
 * loop run in between, because the notice appears only once its delay has passed.
 */
#include "shell/kit/load_progress_notice.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

using namespace tindrel::shell;

namespace {

// Counts the times the watched widget is shown.
struct Shows : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show)
            ++count;
        // Returning false only observes the event; the widget still receives it.
        return false;
    }
};

} // namespace

class TestLoadProgressNotice : public QObject {
    Q_OBJECT
private slots:
    void text_data() {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        // A count of -1 makes text() skip setCount(), so this is the wording after start() alone.
        QTest::newRow("nothing read yet") << qint64(-1) << QString::fromUtf8("Chargement…");
        // Zero takes the singular, as French does; the plural starts at two.
        QTest::newRow("none") << qint64(0) << QString::fromUtf8("0 produit chargé…");
        QTest::newRow("one") << qint64(1) << QString::fromUtf8("1 produit chargé…");
        QTest::newRow("two") << qint64(2) << QString::fromUtf8("2 produits chargés…");
        QTest::newRow("thousands grouped") << qint64(12000) << QString::fromUtf8("12 000 produits chargés…");
        QTest::newRow("millions grouped") << qint64(1234567) << QString::fromUtf8("1 234 567 produits chargés…");
    }
    void text() {
        QFETCH(qint64, count);
        QFETCH(QString, text);
        LoadProgressNotice notice(QString::fromUtf8("produit chargé"), QString::fromUtf8("produits chargés"));
        notice.start();
        if (count >= 0)
            notice.setCount(count);
        QCOMPARE(notice.text(), text);
    }

    // A load shorter than the delay never shows the notice.
    void quickLoadNeverShows() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* notice = new LoadProgressNotice("produit chargé", "produits chargés", "Products", &window);
        layout->addWidget(notice);
        window.show();
        Shows shows;
        // The filter goes on after window.show(), so only showings caused by the load itself are
        // counted.
        notice->installEventFilter(&shows);
        notice->start();
        notice->recordsRead("Products", 800);
        notice->finished("Products");
        // Waiting 200 ms beyond the delay gives a timer left running by finished() the time to
        // fire and be caught.
        QTest::qWait(LoadProgressNotice::kDelayMs + 200);
        QCOMPARE(shows.count, 0);
        QVERIFY(!notice->isVisible());
        QVERIFY(!notice->isRunning());
    }

    // A long load shows its counts after the delay, for its own node only, and hides when it ends;
    // the window stays usable meanwhile.
    void longLoadShowsCounts() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* notice = new LoadProgressNotice("vente chargée", "ventes chargées", "Sales Transition", &window);
        layout->addWidget(notice);
        window.show();
        notice->start();
        QVERIFY(!notice->isVisible());
        QVERIFY(QTest::qWaitFor([&] { return notice->isVisible(); }, 5000));
        QCOMPARE(notice->text(), QString::fromUtf8("Chargement…"));
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(notice->testAttribute(Qt::WA_TransparentForMouseEvents));

        notice->recordsRead("Products", 20000); // another node's load
        // The count is still -1, the value for nothing read yet, so the 20000 records of the other
        // node were not taken.
        QCOMPARE(notice->count(), -1);
        notice->recordsRead("Sales Transition", 12000);
        QCOMPARE(notice->text(), QString::fromUtf8("12 000 ventes chargées…"));
        QVERIFY(notice->sizeHint().width() >= notice->fontMetrics().horizontalAdvance("12 000"));
        notice->finished("Products");
        QVERIFY(notice->isVisible());
        notice->finished("Sales Transition");
        QVERIFY(!notice->isVisible());

        // The next load starts hidden again, and a count alone starts it.
        notice->setCount(5);
        QVERIFY(notice->isRunning());
        QVERIFY(!notice->isVisible());
        QVERIFY(QTest::qWaitFor([&] { return notice->isVisible(); }, 5000));
        QCOMPARE(notice->text(), QString::fromUtf8("5 ventes chargées…"));
        notice->finish();
        QVERIFY(!notice->isVisible());
    }
};

// QTEST_MAIN creates the QApplication that widgets need. The .moc include below is required
// because a Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestLoadProgressNotice)
#include "tst_load_progress_notice.moc"
