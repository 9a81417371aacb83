#include "shell/app_wide.h"
#include "shell/kit/wheel_guard.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

using namespace tindrel::shell;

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
        QCOMPARE(QCoreApplication::translate(qPrintable(context), qPrintable(english)), french);
    }

    void standardButtonsReadFrench() {
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Annuler"));
    }

    void preparingTwiceChangesNothing() {
        QVERIFY(prepareApplication());
        QCOMPARE(WheelGuard::install(), WheelGuard::install());
        QComboBox combo;
        combo.ensurePolished();
        QCOMPARE(combo.focusPolicy(), Qt::StrongFocus);
    }
};

QTEST_MAIN(TestAppWide)
#include "tst_app_wide.moc"
