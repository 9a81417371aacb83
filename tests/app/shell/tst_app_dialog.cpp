#include "shell/dialogs/app_dialog.h"
#include "shell/kit/text_block.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

using namespace tindrel::shell;

namespace {

DialogPage* topPage(QWidget* window) {
    const auto pages = DialogPage::openPages(window);
    return pages.isEmpty() ? nullptr : pages.last();
}

bool waitForPage(QWidget* window) {
    return QTest::qWaitFor([window] { return topPage(window) != nullptr; }, 2000);
}

// A trigger the test fires to let a pending action finish.
class Gate : public QObject {
    Q_OBJECT
signals:
    void open();
};

} // namespace

class TestAppDialog : public QObject {
    Q_OBJECT
private:
    QWidget window;

private slots:
    void initTestCase() {
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    void cleanup() {
        for (DialogPage* p : DialogPage::openPages(&window))
            p->close();
        QTest::qWait(1);
    }

    void confirmResult_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("expected");
        QTest::newRow("Annuler") << "cancel" << false;
        QTest::newRow("tap outside") << "barrier" << false;
        QTest::newRow("close button") << "close" << false;
        QTest::newRow("action closes without value") << "actionNone" << false;
        QTest::newRow("action closes with true") << "actionTrue" << true;
    }

    void confirmResult() {
        QFETCH(QString, how);
        QFETCH(bool, expected);
        auto task = showAppConfirmDialog(&window, "Supprimer", "Supprimer ce produit ?", "Supprimer",
                                         [how](DialogPage* dialog) -> QCoro::Task<> {
                                             if (how == "actionTrue")
                                                 dialog->close(true);
                                             else
                                                 dialog->close();
                                             co_return;
                                         });
        QVERIFY(waitForPage(&window));
        DialogPage* page = topPage(&window);
        if (how == "cancel")
            QTest::mouseClick(page->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
        else if (how == "barrier")
            QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(5, 5));
        else if (how == "close")
            QTest::mouseClick(page->findChild<QToolButton*>("dialogClose"), Qt::LeftButton);
        else
            QTest::mouseClick(page->findChild<QPushButton*>("confirmButton"), Qt::LeftButton);
        QCOMPARE(QCoro::waitFor(task), expected);
        QVERIFY(topPage(&window) == nullptr);
    }

    void confirmFrameLooksAsAgreed() {
        auto task = showAppConfirmDialog(&window, "Annuler la vente", "<b>Vente</b> & co", "Confirmer",
                                         [](DialogPage*) -> QCoro::Task<> { co_return; });
        QVERIFY(waitForPage(&window));
        DialogPage* page = topPage(&window);
        auto* frame = page->findChild<AppDialog*>();
        QVERIFY(frame);
        QCOMPARE(frame->titleLabel()->text(), QString("Annuler la vente"));
        QCOMPARE(frame->titleLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(frame->maximumWidth(), 440);
        QVERIFY(frame->closeButton());
        QCOMPARE(frame->closeButton()->toolTip(), QString("Fermer"));
        auto* message = page->findChild<TextBlock*>("dialogMessage");
        QVERIFY(message);
        QCOMPARE(message->text(), QString("<b>Vente</b> & co")); // shown as written, never as markup
        QCOMPARE(page->findChild<QPushButton*>("cancelButton")->text(), QString("Annuler"));
        QCOMPARE(page->findChild<QPushButton*>("confirmButton")->text(), QString("Confirmer"));
        page->close();
        QCOMPARE(QCoro::waitFor(task), false);
    }

    void busyButtonRunsOnceAndKeepsOtherControlsUsable() {
        Gate gate;
        int runs = 0;
        auto task = showAppConfirmDialog(&window, "Supprimer", "Sûr ?", "Supprimer",
                                         [&gate, &runs](DialogPage* dialog) -> QCoro::Task<> {
                                             ++runs;
                                             QPointer<DialogPage> d(dialog);
                                             co_await qCoro(&gate, &Gate::open);
                                             if (d)
                                                 d->close();
                                         });
        QVERIFY(waitForPage(&window));
        DialogPage* page = topPage(&window);
        auto* confirm = qobject_cast<BusyButton*>(page->findChild<QPushButton*>("confirmButton"));
        QVERIFY(confirm);
        QTest::mouseClick(confirm, Qt::LeftButton);
        QVERIFY(confirm->isBusy());
        QVERIFY(!confirm->isEnabled());
        QVERIFY(confirm->text().isEmpty()); // the spinner replaces the label
        QTest::mouseClick(confirm, Qt::LeftButton);
        QCOMPARE(runs, 1);
        QVERIFY(page->findChild<QPushButton*>("cancelButton")->isEnabled());
        QVERIFY(page->findChild<QToolButton*>("dialogClose")->isEnabled());
        emit gate.open();
        QCOMPARE(QCoro::waitFor(task), false);
        QCOMPARE(runs, 1);
    }

    void failingActionReturnsButtonToIdle() {
        auto task = showAppConfirmDialog(&window, "Supprimer", "Sûr ?", "Supprimer", [](DialogPage*) -> QCoro::Task<> {
            throw std::runtime_error("network down");
            co_return;
        });
        QVERIFY(waitForPage(&window));
        DialogPage* page = topPage(&window);
        auto* confirm = qobject_cast<BusyButton*>(page->findChild<QPushButton*>("confirmButton"));
        QTest::ignoreMessage(QtWarningMsg, "Action of a confirmation failed: network down");
        QTest::mouseClick(confirm, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([confirm] { return !confirm->isBusy(); }, 2000));
        QVERIFY(confirm->isEnabled());
        QCOMPARE(confirm->text(), QString("Supprimer"));
        QVERIFY(topPage(&window) == page); // the dialog stays open
        page->close();
        QCOMPARE(QCoro::waitFor(task), false);
    }

    void barrierNotDismissible() {
        int cancels = 0;
        auto task = alertDialog(
            &window, [](DialogPage* d) { d->close(); }, [&cancels](DialogPage*) { ++cancels; });
        QVERIFY(waitForPage(&window));
        DialogPage* page = topPage(&window);
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(topPage(&window) == page);
        // Escape is the cancel action, which decides itself whether to close.
        QTest::keyClick(page, Qt::Key_Escape);
        QCOMPARE(cancels, 1);
        QVERIFY(topPage(&window) == page);
        cancels = 0;
        auto* frame = page->findChild<AppDialog*>();
        QCOMPARE(frame->titleLabel()->text(), QString("Confirmation"));
        QVERIFY(!frame->closeButton());
        QCOMPARE(page->findChild<TextBlock*>("dialogMessage")->text(), QString("Vous confirmez la suppression ?"));
        // Neither action closes the dialog by itself.
        QTest::mouseClick(page->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
        QCOMPARE(cancels, 1);
        QVERIFY(topPage(&window) == page);
        QTest::mouseClick(page->findChild<QPushButton*>("confirmButton"), Qt::LeftButton);
        QCoro::waitFor(task);
        QVERIFY(topPage(&window) == nullptr);
    }

    void customDialogStaysOpenUnlessActionCloses() {
        int validations = 0;
        auto task = showCustomDialog(&window, [&validations](DialogPage* d) {
            if (++validations == 2)
                d->close();
        });
        QVERIFY(waitForPage(&window));
        DialogPage* page = topPage(&window);
        QTest::mouseClick(page->findChild<QPushButton*>("validateButton"), Qt::LeftButton);
        QVERIFY(topPage(&window) == page);
        QTest::mouseClick(page->findChild<QPushButton*>("validateButton"), Qt::LeftButton);
        QCoro::waitFor(task);
        QCOMPARE(validations, 2);
        QVERIFY(topPage(&window) == nullptr);
    }

    void tabStaysInsideTheDialog() {
        auto* beneath = new QPushButton("Dessous", &window);
        beneath->setFocusPolicy(Qt::StrongFocus);
        beneath->show();
        auto task =
            showAppConfirmDialog(&window, "Supprimer", "Sûr ?", "Supprimer", [](DialogPage* d) -> QCoro::Task<> {
                d->close();
                co_return;
            });
        QVERIFY(waitForPage(&window));
        DialogPage* page = topPage(&window);
        page->findChild<QPushButton*>("cancelButton")->setFocus();
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(page->isAncestorOf(QApplication::focusWidget()));
        }
        page->close();
        QCOMPARE(QCoro::waitFor(task), false);
        delete beneath;
    }

    // Escape closes a dialog from wherever the focus is in it, a tap beside it may leave it open or not.
    void escapeClosesEveryDialog_data() {
        QTest::addColumn<bool>("barrierDismissible");
        QTest::newRow("closed by a tap beside it") << true;
        QTest::newRow("kept open by a tap beside it") << false;
    }

    void escapeClosesEveryDialog() {
        QFETCH(bool, barrierDismissible);
        QPointer<DialogPage> page = openAppDialog(
            [](DialogPage*) {
                auto* edit = new QLineEdit;
                edit->setObjectName("field");
                AppDialog::Options o;
                o.title = "Marque";
                o.content = edit;
                return new AppDialog(o);
            },
            &window, barrierDismissible);
        QVERIFY(waitForPage(&window));
        auto* field = page->findChild<QLineEdit*>("field");
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&page] { return !page || page->isClosing(); }, 2000));
    }

    void showAppDialogReturnsTheCloseValue() {
        auto task = showAppDialogFor<int>(
            [](DialogPage* page) {
                auto* button = new QPushButton("42");
                button->setObjectName("answer");
                QObject::connect(button, &QPushButton::clicked, page, [page] { page->close(42); });
                return button;
            },
            &window);
        QVERIFY(waitForPage(&window));
        QTest::mouseClick(topPage(&window)->findChild<QPushButton*>("answer"), Qt::LeftButton);
        const std::optional<int> value = QCoro::waitFor(task);
        QVERIFY(value);
        QCOMPARE(*value, 42);
    }

    void dialogWidth_data() {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<bool>("showClose");
        QTest::addColumn<int>("expectedWidth");
        QTest::newRow("wide window") << 1000 << true << 440;
        QTest::newRow("narrow window") << 400 << true << 352;
        QTest::newRow("no close button") << 1000 << false << 440;
    }

    void dialogWidth() {
        QFETCH(int, windowWidth);
        QFETCH(bool, showClose);
        QFETCH(int, expectedWidth);
        QWidget narrow;
        narrow.resize(windowWidth, 600);
        narrow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&narrow));
        DialogPage* page = openAppDialog(
            [showClose](DialogPage*) {
                AppDialog::Options o;
                o.title = "Titre";
                o.content = new QLabel("Contenu");
                o.showClose = showClose;
                return new AppDialog(o);
            },
            &narrow);
        QVERIFY(QTest::qWaitFor(
            [page] {
                return page->content()->width() == page->content()->maximumWidth() || page->content()->width() < 440;
            },
            2000));
        QVERIFY(QTest::qWaitFor([page] { return !page->graphicsEffect(); }, 2000)); // entrance finished
        QCOMPARE(page->content()->width(), expectedWidth);
        auto* frame = static_cast<AppDialog*>(page->content());
        QCOMPARE(frame->closeButton() != nullptr, showClose);
        QVERIFY(!frame->actionRow()); // no actions, no row
        page->close();
    }
};

QTEST_MAIN(TestAppDialog)
#include "tst_app_dialog.moc"
