/*
 * Checks the rules applied when a party is entered, edited or paid: reading stored balances,
 * normalising typed ones, accepting phones and names, building the chat link and splitting a
 * payment. The checks of phones and names return an optional message, where no value means
 * accepted; the tables write that as an empty string. Reading is lenient about stored text, while
 * input typed by a user is either brought into one form or refused with a message.
 */
#include "model/party_rules.h"

#include <QTest>
#include <optional>

using namespace tindrel;

Q_DECLARE_METATYPE(std::optional<double>)

class TestPartyRules : public QObject {
    Q_OBJECT

private slots:
    // Stored dues are text as the forms write them, or numbers: signed and lenient.
    void storedAmountReads_data() {
        // The column holds raw JSON, quotes included, because text and number are separate cases:
        // "\"1500\"" is a string and 2500 a number, and both have to be read.
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("reads");
        // For rows that do not read, this value only fills the column and is not compared.
        QTest::addColumn<double>("value");
        QTest::newRow("whole text") << "\"1500\"" << true << 1500.0;
        QTest::newRow("negative text") << "\"-500\"" << true << -500.0;
        QTest::newRow("decimal text") << "\"1500.5\"" << true << 1500.5;
        QTest::newRow("leading blank") << "\" 1500\"" << true << 1500.0;
        QTest::newRow("trailing blank") << "\"1500 \"" << true << 1500.0;
        QTest::newRow("number") << "2500" << true << 2500.0;
        QTest::newRow("negative number") << "-12.25" << true << -12.25;
        QTest::newRow("zero text") << "\"0\"" << true << 0.0;
        // What holds no number never becomes 0: no due is computed from it.
        QTest::newRow("absent") << "null" << false << 0.0;
        QTest::newRow("empty text") << "\"\"" << false << 0.0;
        QTest::newRow("null text") << "\"null\"" << false << 0.0;
        QTest::newRow("words") << "\"abc\"" << false << 0.0;
        // Blanks are accepted around the number but not within it. A typed opening balance is
        // treated otherwise: there the groups of "15 000" are joined.
        QTest::newRow("inner blank") << "\"1 500\"" << false << 0.0;
        // The value is too large for a double and would become infinity, which would spoil every
        // sum it enters, so it counts as no number.
        QTest::newRow("infinite") << "\"1e999\"" << false << 0.0;
        QTest::newRow("object") << "{\"v\":1}" << false << 0.0;
        QTest::newRow("flag") << "true" << false << 0.0;
    }
    void storedAmountReads() {
        QFETCH(QString, json);
        QFETCH(bool, reads);
        QFETCH(double, value);
        const std::optional<Json> parsed = parseJson(json);
        // QVERIFY leaves the slot when it fails, so the dereference below is reached only with a
        // parsed value.
        QVERIFY(parsed);
        const std::optional<double> read = readStoredAmount(*parsed);
        // Whether there is a value is compared first, and the amount only for rows that expect
        // one. This keeps an unreadable amount distinct from a stored 0.
        QCOMPARE(read.has_value(), reads);
        if (reads)
            QCOMPARE(*read, value);
    }

    void openingBalanceIsNormalised_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: refused
        // Leaving the field blank is a valid answer and means a balance of 0. The text "null" is
        // handled the same way.
        QTest::newRow("empty stores 0") << ""
                                        << "0";
        QTest::newRow("null stores 0") << "null"
                                       << "0";
        QTest::newRow("whole") << "1500"
                               << "1500";
        QTest::newRow("blanks around") << "  1500 "
                                       << "1500";
        QTest::newRow("grouped") << "15 000"
                                 << "15000";
        QTest::newRow("decimal point") << "1500.5"
                                       << "1500.5";
        // A comma is taken as the decimal sign and stored as a point, so "1500,5" and "1500.5" end
        // up the same.
        QTest::newRow("decimal comma") << "1500,5"
                                       << "1500.5";
        QTest::newRow("trailing zero dropped") << "1500.50"
                                               << "1500.5";
        QTest::newRow("negative") << "-200"
                                  << "-200";
        QTest::newRow("leading zeros") << "007"
                                       << "7";
        QTest::newRow("exponent refused") << "1e3"
                                          << "";
        QTest::newRow("plus refused") << "+5"
                                      << "";
        QTest::newRow("two points refused") << "1.5.0"
                                            << "";
        // With both signs present the comma could be a group or a decimal mark. The input is
        // refused instead of choosing one reading.
        QTest::newRow("point and comma refused") << "1,500.5"
                                                 << "";
        QTest::newRow("words refused") << "abc"
                                       << "";
        // Each accepted balance needs at least one digit: a lone point or a lone minus passes a
        // test of characters but holds no number.
        QTest::newRow("bare point refused") << "."
                                            << "";
        QTest::newRow("minus alone refused") << "-"
                                             << "";
        QTest::newRow("infinity refused") << "Infinity"
                                          << "";
    }
    void openingBalanceIsNormalised() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        const OpeningBalanceText result = normaliseOpeningBalance(typed);
        // An empty expected text can stand for a refusal because no accepted input is stored as
        // empty: even a blank field gives "0".
        if (stored.isEmpty()) {
            QVERIFY(!result.stored);
            QCOMPARE(result.error, QString("Veuillez entrer un solde valide."));
        } else {
            // The replacement text makes an unexpected refusal fail as an ordinary mismatch,
            // without reading an optional that holds nothing.
            QCOMPARE(result.stored.value_or("<refused>"), stored);
            QVERIFY(result.error.isEmpty());
        }
    }

    void newPartyChecks_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::newRow("empty") << ""
                               << "Le numéro de téléphone est requis.";
        // The word "null" counts as a missing phone, not as letters, so it gets the message for a
        // required field.
        QTest::newRow("null") << "null"
                              << "Le numéro de téléphone est requis.";
        QTest::newRow("known") << "0700000001"
                               << "Le numéro de téléphone existe déjà";
        // Blanks are removed before the comparison, on both sides: this row has them in the typed
        // phone, and the one ending in 03 has them in the known phone.
        QTest::newRow("known typed with blanks") << "07 00 00 00 01"
                                                 << "Le numéro de téléphone existe déjà";
        QTest::newRow("unknown with blanks") << "77 555 12 34"
                                             << "";
        // U+00A0 and U+202F look like spaces and often come along with pasted numbers. They must
        // be dropped like ordinary blanks, or the phone would be refused as invalid.
        QTest::newRow("no-break spaces between groups") << QString::fromUtf8("77\u00A0555\u202F12 34") << "";
        QTest::newRow("known stored with blanks, typed without") << "0700000003"
                                                                 << "Le numéro de téléphone existe déjà";
        // A leading plus is allowed here, although the opening balance refuses one.
        QTest::newRow("country code") << "+225 07 00 00 00 09"
                                      << "";
        QTest::newRow("letters") << "07abc"
                                 << "S'il vous plait entrez un numéro de téléphone valide.";
        QTest::newRow("new") << "0700000009"
                             << "";
    }
    void newPartyChecks() {
        QFETCH(QString, phone);
        QFETCH(QString, message);
        const QStringList known{"0700000001", "0700000002", "07 00 00 00 03"};
        // An accepted phone returns no message, and value_or turns that into the empty string used
        // in the table.
        QCOMPARE(checkNewPartyPhone(phone, known).value_or(QString()), message);
    }

    void newPartyNameIsRequired() {
        // The kind of party passed in supplies the noun of the message, so one check serves both
        // forms. A name of "null" is refused like an empty one.
        QCOMPARE(checkNewPartyName(u"null", kSupplierWord).value_or(QString()),
                 QString("Le nom du fournisseur est obligatoire."));
        QCOMPARE(checkNewPartyName(u"", kCustomerWord).value_or(QString()),
                 QString("Le nom du acheteur est obligatoire."));
        QVERIFY(!checkNewPartyName(u"Awa", kCustomerWord));
        // A supplier has exactly one type to choose from. For customers only the first entry is
        // fixed by this test, so more can be added after it.
        QCOMPARE(partyTypes(kSupplierWord), QStringList{"Fournisseur"});
        QCOMPARE(partyTypes(kCustomerWord).value(0), QString("Détaillant"));
    }

    void editedPhoneChecks_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("message");
        // The party being edited is itself in the list, so its own phone has to be left out of the
        // search for duplicates. Otherwise saving without touching the phone would be refused.
        QTest::newRow("own phone passes") << "0700000001"
                                          << "";
        QTest::newRow("another party's") << "0700000002"
                                         << "Numéro de téléphone déjà utilisé";
        QTest::newRow("another party's, with blanks") << "07 00 00 00 02"
                                                      << "Numéro de téléphone déjà utilisé";
        // The own phone must be recognised after blanks are removed, or merely regrouping its
        // digits would report it as taken.
        QTest::newRow("own phone with blanks") << "07 00 00 00 01"
                                               << "";
        QTest::newRow("free, with blanks") << "77 555 12 34"
                                           << "";
        QTest::newRow("letters") << "07 00 abc"
                                 << "Entrez un numéro de téléphone valide";
        QTest::newRow("empty") << ""
                               << "Veuillez entrer un numéro de téléphone.";
        QTest::newRow("free") << "0700000003"
                              << "";
    }
    void editedPhoneChecks() {
        QFETCH(QString, phone);
        QFETCH(QString, message);
        CustomerModel a, b;
        a.phoneNumber = "0700000001";
        b.phoneNumber = "0700000002";
        // The second argument is the phone the party has now, which makes a the edited one and b
        // the other. The list holds both, as a full list of parties would.
        QCOMPARE(checkEditedPartyPhone(phone, a.phoneNumber, {a, b}).value_or(QString()), message);
    }

    // Phones and e-mails are compared and stored in one form.
    void storedForms_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("email");
        // The same text goes through both functions. The phone form removes every blank, while the
        // e-mail form trims only the ends and keeps those inside.
        QTest::newRow("pairs of digits") << "77 555 12 34"
                                         << "775551234"
                                         << "77 555 12 34";
        QTest::newRow("no-break spaces") << QString::fromUtf8("07\u00A008\u202F09") << "070809"
                                         << QString::fromUtf8("07\u00A008\u202F09");
        QTest::newRow("blanks around") << "  0102 "
                                       << "0102"
                                       << "0102";
        // The phone form changes nothing but blanks, so the capitals remain. The e-mail form also
        // lowers the case, so two spellings of one address compare equal.
        QTest::newRow("hyphen in the domain") << " Awa.Kone@Mon-Domaine.ci "
                                              << "Awa.Kone@Mon-Domaine.ci"
                                              << "awa.kone@mon-domaine.ci";
    }
    void storedForms() {
        QFETCH(QString, typed);
        QFETCH(QString, phone);
        QFETCH(QString, email);
        QCOMPARE(phoneStoredForm(typed), phone);
        QCOMPARE(emailStoredForm(typed), email);
    }

    // Only digits reach the link: nothing typed in a phone can change where it leads.
    void whatsAppLinks_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("link");
        // A number of ten digits gets 225 put in front. The next row already has it, with 13
        // digits, and must not get it twice.
        QTest::newRow("local number") << "0700000001"
                                      << "https://wa.me/2250700000001";
        QTest::newRow("with blanks and plus") << "+225 07 00 00 00 01"
                                              << "https://wa.me/2250700000001";
        // Only the ten-digit form is completed. Nine digits stay as they are.
        QTest::newRow("nine digits kept") << "700000001"
                                          << "https://wa.me/700000001";
        // The digits are picked out in order, here 0, 7, 1 and 0. The slashes, dots and signs that
        // could alter a link are gone before it is built.
        QTest::newRow("path and query dropped") << "07/../x?y=1#0"
                                                << "https://wa.me/0710";
        QTest::newRow("other scheme dropped") << "javascript:alert(1)"
                                              << "https://wa.me/1";
        // Without a single digit the result is an empty string and not a link with no number, so a
        // caller can test for it.
        QTest::newRow("no digit") << "abc"
                                  << "";
    }
    void whatsAppLinks() {
        QFETCH(QString, phone);
        QFETCH(QString, link);
        QCOMPARE(whatsAppLink(phone), link);
    }

    void collectionFigures_data() {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("received");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("after");
        QTest::addColumn<double>("change");
        QTest::addColumn<bool>("isPaid");
        QTest::newRow("part") << 1500.0 << 1000.0 << 1000.0 << 500.0 << 0.0 << false;
        // What is paid stops at the amount owed: of 2000 received, 1500 settles the due and 500
        // goes back as change. Paid plus change always equals the amount received in these rows.
        QTest::newRow("more than owed") << 1500.0 << 2000.0 << 1500.0 << 0.0 << 500.0 << true;
        QTest::newRow("exact") << 1500.0 << 1500.0 << 1500.0 << 0.0 << 0.0 << true;
        QTest::newRow("decimal total") << 1500.5 << 2000.0 << 1500.5 << 0.0 << 499.5 << true;
    }
    void collectionFigures() {
        QFETCH(double, total);
        QFETCH(double, received);
        QFETCH(double, paid);
        QFETCH(double, after);
        QFETCH(double, change);
        QFETCH(bool, isPaid);
        const DueFigures f = dueFigures(total, received);
        QCOMPARE(f.payDueAmount, paid);
        // QCOMPARE allows doubles a tiny relative difference, but against an expected 0.0 that
        // margin is zero as well. A settled due must therefore come out as exactly 0.
        QCOMPARE(f.dueAmountAfterPay, after);
        QCOMPARE(f.returnAmount, change);
        QCOMPARE(f.isPaid, isPaid);
        // The fraction is cut off, not rounded: 1500.5 paid gives 1500, just as the cast to qint64
        // does.
        QCOMPARE(wholePart(f.payDueAmount), qint64(paid));
    }
};

QTEST_GUILESS_MAIN(TestPartyRules)
#include "tst_party_rules.moc"
