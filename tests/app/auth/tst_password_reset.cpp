/*
 * Exercises both password reset forms with typed input, then checks the outbox, the notices and
 * where the user ends up. Qt Test runs init() before every test function and data row, so the
 * tests share one running harness and one window but begin with cleared notices and moves and no
 * open dialog. The dialog tests expect success to close the dialog and failure to keep it open;
 * the page tests follow navigation through the recorded moves instead. Failures come either from
 * the service's real answer or from a fault that has to be added before the form is submitted.
 */
#include "auth_test_support.h"
#include "screens/auth/forgot_password.h"
#include "screens/auth/new_login_screen.h"
#include "shell/dialogs/app_dialog.h"

#include <QLineEdit>
#include <QPushButton>

using namespace tindrel;
using namespace authtest;

// Password reset against tindrel-cloud: the dialog of the sign-in screen and
// the page of "/resetPassword" put a message in the outbox or say why not.
class TestPasswordReset : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the other slots. A failure here makes Qt Test skip the tests instead of
    // running them without a service.
    void initTestCase() { QVERIFY2(m_app.start(), qPrintable(m_app.errorString())); }

    void init() {
        resetAll(m_app);
        m_ui.moves.clear();
        m_ui.clearNotices();
        // A dialog left by an earlier test would break the count of one and the use of first() in
        // the sign-in screen test.
        for (shell::DialogPage* page : shell::DialogPage::openPages(&m_ui.window))
            page->close();
        // Polls because close() may return before the page has left the list of open pages.
        QTRY_VERIFY(shell::DialogPage::openPages(&m_ui.window).isEmpty());
    }

    void dialogSendsTheTrimmedEmail() {
        const CloudFixture::Account user = m_app.cloud().createAccount();
        auto* screen = m_ui.place(new NewLoginScreen);
        QTest::mouseClick(screen->forgotPasswordButton(), Qt::LeftButton);
        QTRY_COMPARE(shell::DialogPage::openPages(&m_ui.window).size(), 1);
        auto* dialog =
            qobject_cast<ForgotPasswordComponent*>(shell::DialogPage::openPages(&m_ui.window).first()->content());
        QVERIFY(dialog);
        // The outbox is compared with its earlier size, so the check does not depend on it being
        // empty.
        const int before = m_app.cloud().outbox().size();
        dialog->emailEdit()->setText("  " + user.email + "  ");
        QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
        // The click returns before the request is answered, so the new message is polled for; the
        // checks on last() are valid only after that.
        QTRY_COMPARE(m_app.cloud().outbox().size(), before + 1);
        QCOMPARE(m_app.cloud().outbox().last().value("email").toString(), user.email);
        QCOMPARE(m_app.cloud().outbox().last().value("type").toString(), QString("PASSWORD_RESET"));
        QTRY_COMPARE(m_ui.toast(), ForgotPasswordComponent::kSent);
        QTRY_VERIFY(shell::DialogPage::openPages(&m_ui.window).isEmpty());
        QVERIFY(!appStore().isLoading());
    }

    void dialogFailureKeepsItOpen_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown address") << "nobody-here@shop.test"
                                         << "Aucun utilisateur trouvé pour cet e-mail.";
    }

    void dialogFailureKeepsItOpen() {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        shell::DialogPage* page = openForgotPasswordDialog(&m_ui.window);
        auto* dialog = qobject_cast<ForgotPasswordComponent*>(page->content());
        QVERIFY(dialog);
        dialog->emailEdit()->setText(typed);
        // Awaiting submit() directly lets the checks below run once, without polling.
        awaitTask(dialog->submit());
        QCOMPARE(m_ui.toast(), text);
        QVERIFY(!page->isClosing());
        // The typed address has to survive the failure so that the user can correct it.
        QCOMPARE(dialog->emailEdit()->text(), typed);
        QVERIFY(!appStore().isLoading());
        QVERIFY(!dialog->loadingShown());
        QVERIFY(dialog->sendButton()->isEnabled());
    }

    void dialogChecksTheField_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("blank") << "   "
                               << "Ce champ est requis";
        // The address has an @ but no dot after it, so it gets past the required check and fails
        // the format check, which has its own message.
        QTest::newRow("no dotted domain") << "me@shop"
                                          << "Email requis";
    }

    void dialogChecksTheField() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        shell::DialogPage* page = openForgotPasswordDialog(&m_ui.window);
        auto* dialog = qobject_cast<ForgotPasswordComponent*>(page->content());
        dialog->emailEdit()->setText(typed);
        awaitTask(dialog->submit());
        QCOMPARE(dialog->errorText(), message);
        // An empty auth log shows that the field check answered before any request was sent.
        QVERIFY(loggedPaths(m_app, "auth").isEmpty());
        QVERIFY(!page->isClosing());
    }

    void dialogShowsTheLoadingIndicatorWithTheBusyFlag() {
        shell::DialogPage* page = openForgotPasswordDialog(&m_ui.window);
        auto* dialog = qobject_cast<ForgotPasswordComponent*>(page->content());
        QVERIFY(!dialog->loadingShown());
        // The flag is set by hand with no request running: the indicator follows the store itself
        // and must change before the setter's caller goes on.
        appStore().setIsLoading(true);
        QVERIFY(dialog->loadingShown());
        appStore().setIsLoading(false);
        QVERIFY(!dialog->loadingShown());
    }

    void pageSendsAndOpensTheSignIn_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<QString>("toast");
        // The two rows sit on either side of the layout switch: 1100 is still wide, 1099 is
        // narrow. The expected toasts differ too, as only the wide one ends with a full stop.
        QTest::newRow("1100: wide card") << 1100 << true << "Veuillez vérifier votre boîte de réception.";
        QTest::newRow("1099: narrow page") << 1099 << false << "Veuillez vérifier votre boîte de réception";
    }

    void pageSendsAndOpensTheSignIn() {
        QFETCH(int, width);
        QFETCH(bool, wide);
        QFETCH(QString, toast);
        const CloudFixture::Account user = m_app.cloud().createAccount();
        m_ui.window.resize(width, 820);
        auto* page = m_ui.place(new ForgotPassword);
        // The layout depends on the width, so the card is fetched only once the page has reached
        // the requested size.
        QTRY_COMPARE(page->width(), width);
        QCOMPARE(page->isWide(), wide);
        PasswordResetCard* card = page->currentCard();
        QVERIFY(card->isVisible());
        const int before = m_app.cloud().outbox().size();
        card->emailEdit()->setText(" " + user.email + " ");
        awaitTask(card->reset());
        QCOMPARE(m_app.cloud().outbox().size(), before + 1);
        QCOMPARE(m_app.cloud().outbox().last().value("email").toString(), user.email);
        QCOMPARE(m_ui.toast(), toast);
        QCOMPARE(m_ui.moves, QList<AuthDestination>{AuthDestination::SignInPage});
        // The window is shared, so it is put back to a wide size for the rows and tests that
        // follow.
        m_ui.window.resize(1366, 820);
    }

    void pageReportsFailures_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("restMessage"); // empty: the service's real answer
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown address") << "nobody-else@shop.test"
                                         << ""
                                         << "Aucun utilisateur trouvé pour cet e-mail.";
        // This address has no dotted domain, yet the page is expected to send it and show the
        // service's refusal, whereas the dialog stops "me@shop" by itself.
        QTest::newRow("refused address") << "x@y"
                                         << "INVALID_EMAIL"
                                         << "L'adresse e-mail n'est pas valide.";
        QTest::newRow("too many") << "a@b.fr"
                                  << "TOO_MANY_ATTEMPTS_TRY_LATER"
                                  << "Trop de tentatives. Réessayez dans quelques minutes.";
        QTest::newRow("no answer") << "a@b.fr"
                                   << "drop"
                                   << "Vérifiez votre connexion internet.";
    }

    void pageReportsFailures() {
        QFETCH(QString, typed);
        QFETCH(QString, restMessage);
        QFETCH(QString, text);
        // The fault must be in place before reset() sends its request. With an empty restMessage
        // none is added and the service answers for itself.
        if (!restMessage.isEmpty()) {
            QJsonObject fault;
            fault.insert("service", "auth");
            fault.insert("match", "accounts:sendOobCode");
            fault.insert("nth", 1);
            fault.insert("times", 0);
            if (restMessage == "drop") {
                fault.insert("action", "drop");
            } else {
                fault.insert("action", "status");
                fault.insert("status", 400);
                fault.insert("body", QString("{\"error\":{\"code\":400,\"message\":\"%1\"}}").arg(restMessage));
            }
            // A fault that was not accepted would leave the real answer in play, so the test stops
            // here.
            QVERIFY(m_app.cloud().addFault(fault) > 0);
        }
        auto* page = m_ui.place(new ForgotPassword);
        PasswordResetCard* card = page->currentCard();
        card->emailEdit()->setText(typed);
        awaitTask(card->reset());
        QCOMPARE(m_ui.toast(), text);
        // The same text is expected in both notices, the toast and the snack.
        QCOMPARE(m_ui.snack(), text);
        QVERIFY(m_ui.moves.isEmpty());
        QVERIFY(card->resetButton()->isEnabled());
    }

    void pageChecksTheField() {
        auto* page = m_ui.place(new ForgotPassword);
        PasswordResetCard* card = page->currentCard();
        // Without an @ the card refuses the text locally, with a wording different from the
        // dialog's.
        card->emailEdit()->setText("shop.example.com");
        awaitTask(card->reset());
        QCOMPARE(card->errorText(), QString("Veuillez entrer un email valide"));
        QVERIFY(loggedPaths(m_app, "auth").isEmpty());
        QTest::mouseClick(card->cancelButton(), Qt::LeftButton);
        // Cancelling asks for BackToSignIn, not the SignInPage move that follows a successful
        // reset.
        QCOMPARE(m_ui.moves, QList<AuthDestination>{AuthDestination::BackToSignIn});
    }

private:
    AppHarness m_app;
    AuthTestWindow m_ui;
};

QTEST_MAIN(TestPasswordReset)
#include "tst_password_reset.moc"
