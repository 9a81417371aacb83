/*
 * Drives the sign-up screen through its own fields and buttons against a running tindrel-cloud,
 * and checks what the user sees and what the app keeps afterwards. A test places a fresh SignUp in
 * the window held by m_ui, fills it, then clicks a button or awaits submit(). The outcome is read
 * from the moves and notices recorded by m_ui, from the session and stored preferences, and from
 * the cloud. The harness and the window are shared by the whole class, so init() resets them
 * before each test.
 */
#include "auth_test_support.h"
#include "screens/auth/auth_widgets.h"
#include "screens/auth/sign_up_screen.h"
#include "screens/auth/signup_repo.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRandomGenerator>

using namespace tindrel;
using namespace authtest;

namespace {
QString freshEmail() {
    return QString("owner%1@shop.test").arg(QRandomGenerator::global()->generate() % 100000000);
}
} // namespace

// Sign-up against tindrel-cloud: a new owner lands on the shop profile set-up
// with the session set; refusals show their French texts.
class TestSignUp : public QObject {
    Q_OBJECT
private slots:
    // When this check fails, Qt Test runs none of the test functions, so they can rely on a
    // started harness.
    void initTestCase() { QVERIFY2(m_app.start(), qPrintable(m_app.errorString())); }

    // Qt Test calls this before each test function and again before each data row. Without the
    // clearing, a move or a toast left by the previous row could satisfy or break the next
    // comparison.
    void init() {
        resetAll(m_app);
        m_ui.moves.clear();
        m_ui.clearNotices();
    }

    void newAccountLandsOnProfileSetup() {
        const QString email = freshEmail();
        auto* screen = m_ui.place(new SignUp);
        // The box starts ticked, which is why the other tests can submit without touching it.
        QVERIFY(screen->termsBox()->isChecked());
        screen->emailField()->setText("  " + email.toUpper() + " ");
        screen->passwordField()->setText("secret123");
        screen->confirmField()->setText("secret123");
        QTest::mouseClick(screen->submitButton(), Qt::LeftButton);
        // The click returns before the sign-up has ended. This line keeps the event loop running
        // until the move is recorded, and the checks after it depend on that.
        QTRY_COMPARE(m_ui.moves, QList<AuthDestination>{AuthDestination::ProfileSetup});

        QVERIFY(CloudAuth::instance().currentUser().has_value());
        const QString uid = CloudAuth::instance().currentUser()->uid;
        QCOMPARE(CloudAuth::instance().currentUser()->email, email); // trimmed, lower case
        QCOMPARE(session().userKey, uid);
        QVERIFY(!session().isSubUser);
        QCOMPARE(session().subUserTitle, QString());
        QCOMPARE(pref(PrefKeys::userId).toString(), uid);
        // The fallback is true, so a preference that was never written cannot pass for a stored
        // false.
        QCOMPARE(pref(PrefKeys::isSubUser).toBool(true), false);
        QCOMPARE(m_ui.toast(), SignUpRepo::kDone);
        QVERIFY(!screen->busy());
        QVERIFY(!screen->submitButton()->loading());
        // The password typed on the screen must not stay in the shared provider once the account
        // exists.
        QVERIFY(signUpProvider().password.isEmpty());
        // The new account can sign in with what was typed.
        m_app.signOut();
        QCOMPARE(m_app.signIn(email, "secret123"), uid);
    }

    // Each row has one reason to be refused: the first pairs a password long enough with a taken
    // address, the second a short password with a fresh address.
    void refusalShowsItsText_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("text");
        QTest::newRow("e-mail already used") << "secret123" << true << "Un compte existe déjà pour cet e-mail.";
        QTest::newRow("four characters pass the form, not the service")
            << "abcd" << false << "Le mot de passe est trop faible (6 caractères minimum).";
    }

    void refusalShowsItsText() {
        QFETCH(QString, password);
        QFETCH(bool, existing);
        QFETCH(QString, text);
        // The existing account is made directly in the cloud, so the screen meets the address for
        // the first time when it submits.
        const QString email = existing ? m_app.cloud().createAccount().email : freshEmail();
        auto* screen = m_ui.place(new SignUp);
        screen->emailField()->setText(email);
        screen->passwordField()->setText(password);
        screen->confirmField()->setText(password);
        // Awaiting the task returned by submit() runs it to its end, so plain comparisons are
        // enough here, unlike after a click.
        awaitTask(screen->submit());
        QCOMPARE(m_ui.toast(), text);
        QCOMPARE(m_ui.snack(), text);
        QVERIFY(m_ui.moves.isEmpty());
        QVERIFY(!screen->busy());
        // A refusal must leave nobody signed in, not even partly.
        QVERIFY(session().userKey.isEmpty());
    }

    void otherFailureShowsTheGenericText() {
        QJsonObject fault;
        fault.insert("service", "auth");
        fault.insert("match", "accounts:signUp");
        fault.insert("nth", 1);
        fault.insert("times", 0);
        fault.insert("action", "status");
        // The request itself succeeds, so the failure can come only from reading an answer that
        // has no account in it.
        fault.insert("status", 200);
        fault.insert("body", "{}"); // an answer without a user
        // If the fault were not registered, the sign-up would go through and the test would check
        // the wrong path.
        QVERIFY(m_app.cloud().addFault(fault) > 0);
        auto* screen = m_ui.place(new SignUp);
        screen->emailField()->setText(freshEmail());
        screen->passwordField()->setText("secret123");
        screen->confirmField()->setText("secret123");
        awaitTask(screen->submit());
        QVERIFY(m_ui.moves.isEmpty());
        // Some text has to appear; its wording is not compared.
        QVERIFY(!m_ui.toast().isEmpty());
        QVERIFY(!screen->busy());
    }

    void termsMustBeAccepted() {
        auto* screen = m_ui.place(new SignUp);
        screen->emailField()->setText(freshEmail());
        screen->passwordField()->setText("secret123");
        screen->confirmField()->setText("secret123");
        screen->termsBox()->setChecked(false);
        awaitTask(screen->submit());
        QCOMPARE(m_ui.toast(), SignUp::kAcceptTerms);
        QCOMPARE(m_ui.overlay()->toastKind(), shell::ToastKind::Info);
        // No request reached the auth service, so the terms are checked before anything is sent.
        QVERIFY(loggedPaths(m_app, "auth").isEmpty());
    }

    // The password is "secret123" for all rows. An empty confirmation gets the required-field text
    // rather than the mismatch one, and "Secret123" shows that the comparison is case sensitive.
    void confirmationMustMatch_data() {
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << ""
                               << "Ce champ est requis";
        QTest::newRow("letter case differs") << "Secret123"
                                             << "Les mots de passe ne correspondent pas";
        QTest::newRow("same") << "secret123"
                              << "";
    }

    void confirmationMustMatch() {
        QFETCH(QString, confirmation);
        QFETCH(QString, message);
        auto* screen = m_ui.place(new SignUp);
        screen->passwordField()->setText("secret123");
        screen->confirmField()->setText(confirmation);
        // The field is validated by itself, without a submit, so the address can stay empty.
        screen->confirmField()->validate();
        QCOMPARE(screen->confirmField()->errorText(), message);
    }

    void strengthMeterFollowsTheTyping() {
        auto* screen = m_ui.place(new SignUp);
        PasswordStrengthMeter* meter = screen->strengthMeter();
        QVERIFY(!meter->shown());
        // Eight letters in both cases, with no digit or symbol, give a score of 2.
        screen->passwordField()->setText("AbcdEfgh");
        QVERIFY(meter->shown());
        QCOMPARE(meter->score(), 2);
        QCOMPARE(meter->label(), QString("Moyen"));
        // Bars count from 0, so with a score of 2 bar 1 has the amber colour and bar 2 keeps the
        // grey of an unfilled one.
        QCOMPARE(meter->barTarget(1), QColor::fromRgba(0xFFF59E0B));
        QCOMPARE(meter->barTarget(2), QColor::fromRgba(0xFFE5E7EB));
        // shown() changes at once with the text while the height follows later, hence the waiting
        // check here and after the field is emptied.
        QTRY_VERIFY(meter->height() > 0);
        screen->passwordField()->setText(QString());
        QVERIFY(!meter->shown());
        QTRY_COMPARE(meter->height(), 0);
    }

    void eyeTogglesBothFields() {
        auto* screen = m_ui.place(new SignUp);
        QVERIFY(screen->passwordField()->obscureText());
        QVERIFY(screen->confirmField()->obscureText());
        // The eye of the password field is clicked, yet both fields must reveal their text.
        QTest::mouseClick(screen->passwordField()->suffix(), Qt::LeftButton);
        QVERIFY(!screen->passwordField()->obscureText());
        QVERIFY(!screen->confirmField()->obscureText());
    }

    void signInLinkReturns() {
        auto* screen = m_ui.place(new SignUp);
        QTest::mouseClick(screen->signInButton(), Qt::LeftButton);
        QCOMPARE(m_ui.moves, QList<AuthDestination>{AuthDestination::BackToSignIn});
    }

private:
    // Declared before m_ui, so it is destroyed after it: the window and its screens go while the
    // harness still exists.
    AppHarness m_app;
    AuthTestWindow m_ui;
};

QTEST_MAIN(TestSignUp)
#include "tst_sign_up.moc"
