/*
 * Checks the search, type and balance filters of the party list, the split into customers and
 * suppliers, their totals, and the list of known phones. A model built by party goes through
 * partyRow before a PartyFilter can test it, while the split, the totals and the phones work on
 * the models themselves. The totals are taken from the result of the split, so they cover one kind
 * of party at a time.
 */
#include "model/party_list_filter.h"

#include <QTest>
#include <optional>

using namespace tindrel;

// Qt Test stores column values in a way that needs a registered metatype, for addColumn as well as
// QFETCH. The macro has to stand outside any namespace, hence its place above the anonymous one.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(DueFilter)

namespace {

// The due is passed as text because that is how the model holds it, which lets a test give values
// that are no number. All parameters are strings, so the compiler does not notice two of them in
// the wrong order.
CustomerModel party(const QString& name, const QString& phone, const QString& type, const QString& due,
                    const QString& email = {}, const QString& address = {}) {
    CustomerModel p;
    p.customerName = name;
    p.phoneNumber = phone;
    p.type = type;
    p.dueAmount = due;
    p.emailAddress = email;
    p.customerAddress = address;
    return p;
}

} // namespace

class TestPartyListFilter : public QObject {
    Q_OBJECT

private slots:
    void matches_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<std::optional<QString>>("type");
        QTest::addColumn<DueFilter>("due");
        QTest::addColumn<bool>("shown");
        // A streamed value must have exactly the type of its column. A bare std::nullopt would not
        // be an optional QString, so the empty filter is kept in a typed constant, and the rows
        // with a type wrap it explicitly.
        const std::optional<QString> none;
        // The party: "Awa Koné Diabaté", "07 08 09 10 11", "Grossiste", due "1500", awa@mail.ci,
        // "Rue des Jardins, Cocody".
        QTest::newRow("no filter") << "" << none << DueFilter::all << true;
        QTest::newRow("name, any case") << "AWA" << none << DueFilter::all << true;
        QTest::newRow("address word, trimmed") << "  jardins " << none << DueFilter::all << true;
        QTest::newRow("e-mail") << "mail.ci" << none << DueFilter::all << true;
        QTest::newRow("type in lower case") << "gross" << none << DueFilter::all << true;
        // The phone is searched just as it is stored, blanks included. "09 10" is a part of "07 08
        // 09 10 11" but "0910" is not, so the next row expects no match.
        QTest::newRow("phone digits as stored") << "09 10" << none << DueFilter::all << true;
        QTest::newRow("phone digits without the blanks") << "0910" << none << DueFilter::all << false;
        // Both words occur in the party, one in the name and one in the address. A match must lie
        // within a single field, so the two together find nothing.
        QTest::newRow("across two fields") << "koné rue" << none << DueFilter::all << false;
        QTest::newRow("name without its accent") << "kone" << none << DueFilter::all << true;
        QTest::newRow("accent and case both") << "KONÉ DIABATE" << none << DueFilter::all << true;
        QTest::newRow("address words in capitals") << "JARDINS, COCODY" << none << DueFilter::all << true;
        QTest::newRow("e-mail in capitals") << "AWA@MAIL" << none << DueFilter::all << true;
        QTest::newRow("other word") << "plateau" << none << DueFilter::all << false;
        QTest::newRow("same type") << "" << std::optional<QString>("Grossiste") << DueFilter::all << true;
        // The type chip is compared letter for letter, unlike the search, where "gross" in lower
        // case finds the same party.
        QTest::newRow("type is exact") << "" << std::optional<QString>("grossiste") << DueFilter::all << false;
        QTest::newRow("with due") << "" << none << DueFilter::withDue << true;
        QTest::newRow("not settled") << "" << none << DueFilter::settled << false;
    }
    void matches() {
        QFETCH(QString, search);
        QFETCH(std::optional<QString>, type);
        QFETCH(DueFilter, due);
        QFETCH(bool, shown);
        const PartyRow row = partyRow(party(QString::fromUtf8("Awa Koné Diabaté"), "07 08 09 10 11", "Grossiste",
                                            "1500", "awa@mail.ci", "Rue des Jardins, Cocody"));
        QCOMPARE(PartyFilter::of(search, type, due).matches(row), shown);
    }

    // Zero and negative balances count as settled; a text that is no number reads 0.
    void dueChips_data() {
        QTest::addColumn<QString>("due");
        QTest::addColumn<bool>("withDue");
        QTest::addColumn<bool>("settled");
        QTest::newRow("positive") << "1500" << true << false;
        QTest::newRow("decimal") << "0.5" << true << false;
        QTest::newRow("zero") << "0" << false << true;
        QTest::newRow("negative") << "-500" << false << true;
        QTest::newRow("empty") << "" << false << true;
        QTest::newRow("not a number") << "abc" << false << true;
    }
    void dueChips() {
        QFETCH(QString, due);
        QFETCH(bool, withDue);
        QFETCH(bool, settled);
        const PartyRow row = partyRow(party("A", "1", "", due));
        // The same row is tested with all three chips. The two balance chips must give opposite
        // answers for each due in the table, so that no party is missing from both or shown by
        // both.
        QCOMPARE(PartyFilter::of({}, std::nullopt, DueFilter::withDue).matches(row), withDue);
        QCOMPARE(PartyFilter::of({}, std::nullopt, DueFilter::settled).matches(row), settled);
        QVERIFY(PartyFilter::of({}, std::nullopt, DueFilter::all).matches(row));
    }

    void narrows_data() {
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("narrows");
        QTest::newRow("typed on") << "aw"
                                  << "awa" << true;
        QTest::newRow("erased") << "awa"
                                << "aw" << false;
        // An empty search shows everything, so any text typed after it can only take rows away.
        QTest::newRow("from nothing") << ""
                                      << "a" << true;
        QTest::newRow("other text") << "awa"
                                    << "kon" << false;
    }
    void narrows() {
        QFETCH(QString, previous);
        QFETCH(QString, next);
        QFETCH(bool, narrows);
        const PartyFilter before = PartyFilter::of(previous, std::nullopt, DueFilter::all);
        // The filter asked is the new one, and the previous one is the argument. Both use the same
        // chip here, so the text alone decides.
        QCOMPARE(PartyFilter::of(next, std::nullopt, DueFilter::all).narrows(before), narrows);
        // Another chip is never a narrowing: the rows hidden by the one before may show.
        QVERIFY(!PartyFilter::of(next, std::nullopt, DueFilter::withDue).narrows(before));
    }

    // The mode keeps its own kind, sorted by lower-case name; figures count all of it.
    void modeAndFigures() {
        const QList<CustomerModel> all{party("bintou", "1", "", "-500"), party("Zoé", "2", "Fournisseur", "900"),
                                       party("Ali", "3", "Grossiste", "1000"), party("cheick", "4", "fournisseur", "0"),
                                       party("", "5", "Détaillant", "250.5")};
        // The supplier type is matched exactly: cheick has "fournisseur" in lower case and
        // therefore stays with the customers, while Zoé leaves. Four of the five parties remain.
        const QList<CustomerModel> customers = partiesOfMode(all, false);
        QStringList names;
        for (const CustomerModel& p : customers)
            names << p.customerName;
        // The empty name sorts first, and case is ignored for the others. The parentheses keep the
        // commas inside the braces from splitting the macro's arguments.
        QCOMPARE(names, (QStringList{"", "Ali", "bintou", "cheick"}));
        const PartyFigures f = partyFigures(customers);
        QCOMPARE(f.parties, 4);
        // Only balances above zero make a debtor: 1000 and 250.5 here. The total still includes
        // the negative one, so it is 1000 - 500 + 250.5 = 750.5.
        QCOMPARE(f.debtors, 2);
        QCOMPARE(f.totalDue, 1000 - 500 + 250.5);
        // The empty type of bintou adds no entry, so four customers give three types.
        QCOMPARE(f.types, (QStringList{QString::fromUtf8("Détaillant"), "Grossiste", "fournisseur"}));
        const QList<CustomerModel> suppliers = partiesOfMode(all, true);
        QCOMPARE(suppliers.size(), 1);
        QCOMPARE(partyFigures(suppliers).types, QStringList{"Fournisseur"});
    }

    void knownPhonesLoseEveryBlank() {
        // Spaces and tabs go, wherever they stand, and letters are put in lower case. The text
        // "null" becomes an empty string but keeps its place, so the result still has one entry
        // per party. Suppliers are included, as one phone may not serve two parties of different
        // kinds.
        QCOMPARE(knownPartyPhones({party("a", " 07 08\t09 ", "", "0"), party("b", "null", "", "0"),
                                   party("c", "AB 1", "Fournisseur", "0")}),
                 (QStringList{"070809", "", "ab1"}));
    }
};

QTEST_GUILESS_MAIN(TestPartyListFilter)
#include "tst_party_list_filter.moc"
