/*
 * Runs tables of texts through free functions that check addresses and passwords, score a password
 * and turn error codes into French messages. The three address checks differ in strictness and
 * wording, and their tables pin down those differences, so a rule changed in one is not to be
 * copied blindly to the others. The tests share no state and can run in any order.
 */
#include "screens/auth/auth_validation.h"

#include <QTest>

using namespace tindrel;

// The account screens' field checks, the sign-up strength score and the
// French texts of authentication error codes.
class TestAuthValidation : public QObject {
    Q_OBJECT
private slots:
    void emailValidation_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::newRow("plain") << "shop@example.com"
                               << "";
        // The text is trimmed before the check, and dots are accepted in both the local part and
        // the domain.
        QTest::newRow("blanks around, dotted domain") << "  a.b+c@mail.example.co.uk  "
                                                      << "";
        QTest::newRow("only the start is examined") << "a@b.c d é"
                                                    << "";
        QTest::newRow("grave accent and symbols") << "x`!#$%&'*/=?^_{|}~-@d.fr"
                                                  << "";
        // The domain needs a dot after its first word, and "localhost" has none.
        QTest::newRow("no dot after the domain word") << "a@localhost"
                                                      << "Email invalide";
        QTest::newRow("hyphen in the domain") << "a@my-shop.com"
                                              << "";
        QTest::newRow("hyphens in a longer domain") << "awa@mon-petit-domaine.co.ci"
                                                    << "";
        // Hyphens are accepted inside a domain word, as in the two rows above, but not as its
        // first or, in the next row, its last character.
        QTest::newRow("domain starting with a hyphen") << "a@-shop.com"
                                                       << "Email invalide";
        QTest::newRow("domain word ending with a hyphen") << "a@shop-.com"
                                                          << "Email invalide";
        QTest::newRow("nothing before the at sign") << "@shop.com"
                                                    << "Email invalide";
        QTest::newRow("accented local part") << "é@shop.com"
                                             << "Email invalide";
        // The domain word alone is fine here; what follows the dot does not count when it is made
        // of digits.
        QTest::newRow("digits after the dot") << "a@shop.123"
                                              << "Email invalide";
        QTest::newRow("empty") << ""
                               << "Ce champ est requis";
        // Blanks and tabs count as nothing typed, so the message is the one for a required field
        // and not the one for a bad address.
        QTest::newRow("blanks only") << "   \t "
                                     << "Ce champ est requis";
    }

    void emailValidation() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        // The check returns an optional message and none means accepted; value_or() turns that
        // into the empty text used in the table.
        QCOMPARE(applyEmailValidation(text).value_or(QString()), message);
    }

    void passwordValidation_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // Seven characters as typed but three once trimmed, which is under the minimum of 4. The
        // next row, with exactly four, is accepted.
        QTest::newRow("three letters with blanks") << "  abc  "
                                                   << "Longueur minimale du mot de passe: 4";
        QTest::newRow("four letters") << "abcd"
                                      << "";
        // Five blanks would be long enough if counted as typed. They are trimmed first, so the
        // field is reported as empty and not as too short.
        QTest::newRow("blanks only") << "     "
                                     << "Ce champ est requis";
        QTest::newRow("empty") << ""
                               << "Ce champ est requis";
        // Only the blanks at the ends are dropped; those between words are allowed.
        QTest::newRow("long") << "correct horse battery"
                              << "";
    }

    void passwordValidation() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QCOMPARE(applyPassWordValidation(text).value_or(QString()), message);
    }

    // This check has its own wording: a malformed address gives "Email requis" where the field
    // check above says "Email invalide". The message for an empty field is the same in both.
    void forgotPasswordDialogCheck_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("valid with blanks") << "  me@shop.fr "
                                           << "";
        QTest::newRow("empty once trimmed") << "   "
                                            << "Ce champ est requis";
        QTest::newRow("domain without dot") << "me@shop"
                                            << "Email requis";
        // The accented letter touches the at sign, so no part of the text, wherever one starts
        // reading, has an accepted letter just before it.
        QTest::newRow("accented letter before the at sign") << "mé@shop.fr"
                                                            << "Email requis";
    }

    void forgotPasswordDialogCheck() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QCOMPARE(forgotPasswordEmailValidation(text).value_or(QString()), message);
    }

    // The loosest of the three: beyond being filled in, the text only has to contain an at sign.
    // "x@y" passes here, while the dialog's check refuses "me@shop" for its missing dot.
    void resetPageCheck_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << ""
                               << "L'e-mail ne peut pas être vide";
        QTest::newRow("no at sign") << "shop.example.com"
                                    << "Veuillez entrer un email valide";
        QTest::newRow("any text with an at sign") << "x@y"
                                                  << "";
    }

    void resetPageCheck() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QCOMPARE(resetPageEmailValidation(text).value_or(QString()), message);
    }

    void normalizedEmail() {
        // The namespace is spelled out because this test method has the same name and would hide
        // the function. The final newline is trimmed along with the blanks, and the whole address
        // is put in lower case, not just the domain.
        QCOMPARE(tindrel::normalizedEmail("  Shop.Owner@Example.COM \n"), QString("shop.owner@example.com"));
    }

    void passwordStrength_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("score");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QRgb>("colour");
        // The rows fit one point each for length, for mixed case, for a digit and for any other
        // character. Eight characters earn the length point and six do not: "AbcdEfgh" gets length
        // and mixed case, 2, and "abc123" only the digit, 1.
        QTest::newRow("empty") << "" << 0 << "Très faible" << QRgb(0xFFDC2626);
        QTest::newRow("eight letters, mixed case") << "AbcdEfgh" << 2 << "Moyen" << QRgb(0xFFF59E0B);
        QTest::newRow("lower case and digits, short") << "abc123" << 1 << "Faible" << QRgb(0xFFDC2626);
        QTest::newRow("upper case only, no mixed point") << "ABCDEFGH" << 1 << "Faible" << QRgb(0xFFDC2626);
        // An accented letter earns the point for other characters and does not count as lower
        // case.
        QTest::newRow("accented letter counts as other") << "é" << 1 << "Faible" << QRgb(0xFFDC2626);
        QTest::newRow("mixed, digit, short") << "Ab1" << 2 << "Moyen" << QRgb(0xFFF59E0B);
        // Exactly eight characters, so the length point is added to mixed case and digit: 3. "Ab1"
        // has the same two without the length and stays at 2.
        QTest::newRow("long, mixed, digit") << "Abcdefg1" << 3 << "Bon" << QRgb(0xFF16A34A);
        // The blank and the exclamation mark are both other characters but bring a single point,
        // so the total is 4.
        QTest::newRow("everything") << "Abcdef1 !" << 4 << "Excellent" << QRgb(0xFF16A34A);
    }

    void passwordStrength() {
        QFETCH(QString, password);
        QFETCH(int, score);
        QFETCH(QString, label);
        QFETCH(QRgb, colour);
        QCOMPARE(tindrel::passwordStrength(password), score);
        // Label and colour are asked for the table's score. Each of the five scores has its own
        // label but there are three colours: 0 and 1 share one, and so do 3 and 4.
        QCOMPARE(strengthLabel(score), label);
        QCOMPARE(strengthColor(score), colour);
    }

    void authErrorMessage_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // Four codes lead to this one text, which does not say whether the e-mail or the password
        // was wrong.
        const QString wrong = "E-mail ou mot de passe incorrect.";
        QTest::newRow("network") << "network-request-failed"
                                 << "Vérifiez votre connexion internet.";
        QTest::newRow("user-not-found") << "user-not-found" << wrong;
        QTest::newRow("wrong-password") << "wrong-password" << wrong;
        QTest::newRow("invalid-credential") << "invalid-credential" << wrong;
        // This code is matched in capitals, exactly as written, beside the hyphenated lower-case
        // ones.
        QTest::newRow("INVALID_LOGIN_CREDENTIALS") << "INVALID_LOGIN_CREDENTIALS" << wrong;
        QTest::newRow("invalid-email") << "invalid-email"
                                       << "L'adresse e-mail n'est pas valide.";
        QTest::newRow("user-disabled") << "user-disabled"
                                       << "Ce compte a été désactivé. Contactez le support.";
        QTest::newRow("too-many-requests") << "too-many-requests"
                                           << "Trop de tentatives. Réessayez dans quelques minutes.";
        QTest::newRow("email-already-in-use") << "email-already-in-use"
                                              << "Un compte existe déjà pour cet e-mail.";
        QTest::newRow("weak-password") << "weak-password"
                                       << "Le mot de passe est trop faible (6 caractères minimum).";
        QTest::newRow("operation-not-allowed") << "operation-not-allowed"
                                               << "Cette méthode de connexion est désactivée.";
        // A code with no text of its own is kept inside the general message, so it can still be
        // read on the screen.
        QTest::newRow("other code") << "quota-exceeded"
                                    << "Une erreur est survenue (quota-exceeded).";
        // Codes are compared exactly: the capital form of a known code is treated as unknown and
        // falls to the general message.
        QTest::newRow("letter case matters") << "USER-NOT-FOUND"
                                             << "Une erreur est survenue (USER-NOT-FOUND).";
    }

    void authErrorMessage() {
        QFETCH(QString, code);
        QFETCH(QString, message);
        QCOMPARE(tindrel::authErrorMessage(code), message);
    }
};

// Runs without a GUI application, so no display is needed. A test that creates a widget here would
// need QTEST_MAIN instead.
QTEST_GUILESS_MAIN(TestAuthValidation)
#include "tst_auth_validation.moc"
