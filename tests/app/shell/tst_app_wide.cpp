/*
 * Checks what prepareApplication() sets up for the whole process: Qt's own texts in French, short
 * CPU turns for the window thread and the wheel guard for input widgets. initTestCase() calls it
 * before anything else, and the later tests mostly read its effects; the last one calls it again
 * to show that a repeat does no harm.
 */
#include "shell/app_wide.h"
#include "shell/kit/wheel_guard.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <thread>

#ifdef __linux__
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

using namespace tindrel::shell;

namespace {

// The length of the calling thread's turns on the CPU, as the kernel reports it (0: none reported).
quint64 turnOfThisThread() {
#ifdef __linux__
    // The kernel fills this by position, so the order and widths of the fields must stay as they
    // are: 48 bytes in all.
    struct Attributes {
        quint32 size, policy;
        quint64 flags;
        qint32 nice;
        quint32 priority;
        quint64 runtime, deadline, period;
    } attributes{};
    // Process id 0 stands for the calling thread.
    if (syscall(SYS_sched_getattr, 0, &attributes, unsigned(sizeof attributes), 0u) != 0)
        return 0;
    return attributes.runtime;
#else
    return 0;
#endif
}

} // namespace

class TestAppWide : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(prepareApplication()); }

    void qtTextsAreFrench_data() {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("french");
        QTest::newRow("cancel") << "QPlatformTheme"
                                << "Cancel"
                                << "Annuler";
        // The ampersand marks the shortcut letter and is part of the lookup key; in French it
        // moves to the first l.
        QTest::newRow("context menu paste") << "QLineEdit"
                                            << "&Paste"
                                            << "Co&ller";
        QTest::newRow("file dialog open") << "QFileDialog"
                                          << "&Open"
                                          << "&Ouvrir";
    }

    void qtTextsAreFrench() {
        QFETCH(QString, context);
        QFETCH(QString, english);
        QFETCH(QString, french);
        // translate() returns the source text when it finds no translation, so a gap shows up as
        // English.
        QCOMPARE(QCoreApplication::translate(qPrintable(context), qPrintable(english)), french);
    }

    void standardButtonsReadFrench() {
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Annuler"));
    }

    // The window thread has short turns, and so have the threads it starts afterwards.
    void windowThreadHasShortTurns() {
        const quint64 own = turnOfThisThread();
        if (own == 0)
            QSKIP("this kernel does not report the length of a thread's turns");
        // In nanoseconds: 300 * 1000 is 0.3 ms.
        QCOMPARE(own, quint64(300 * 1000));
        quint64 started = 0;
        // join() comes before the read of started, so the value is complete.
        std::thread([&started] { started = turnOfThisThread(); }).join();
        QCOMPARE(started, quint64(300 * 1000));
    }

    void preparingTwiceChangesNothing() {
        QVERIFY(prepareApplication());
        QCOMPARE(WheelGuard::install(), WheelGuard::install());
        QComboBox combo;
        // Polishing normally waits for the first show; forcing it here lets the guard act on a
        // hidden box. Qt's default is WheelFocus, and StrongFocus leaves the wheel out.
        combo.ensurePolished();
        QCOMPARE(combo.focusPolicy(), Qt::StrongFocus);
    }
};

QTEST_MAIN(TestAppWide)
#include "tst_app_wide.moc"
