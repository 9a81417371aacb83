/*
 * Checks the rules for expense and income entries: how a record becomes a journal line, how an
 * edit or removal is booked as a signed correction, which typed amounts and names are accepted,
 * and how entries are selected and summed. The selection tests form a chain: records become
 * FinanceEntry values, entriesInPeriod returns positions in that list, and visibleEntries,
 * breakdownByCategory and financeFigures take those positions together with the list. A position
 * therefore means something only against the list it was computed from. The tests keep no shared
 * state.
 */
#include "model/finance_rules.h"

#include <QTest>

using namespace tindrel;

namespace {

// Builds the entry through an ExpenseModel and financeEntry, so the amount makes the same trip
// through text as a stored one. QString::number keeps six significant digits by default: 1234567
// would become "1.23457e+06", so amounts given here should stay short.
FinanceEntry entry(const QString& date, const QString& category, double amount, const QString& label = "x",
                   const QString& note = {}, const QString& reference = {}) {
    ExpenseModel e;
    e.expenseDate = date;
    e.category = category;
    e.amount = QString::number(amount);
    e.expanseFor = label;
    e.note = note;
    e.referenceNo = reference;
    return financeEntry(e);
}

// The text must carry milliseconds to fit the format; otherwise the QDateTime comes back invalid.
QDateTime at(const QString& text) {
    return QDateTime::fromString(text, "yyyy-MM-dd HH:mm:ss.zzz");
}

// The end is the last millisecond of the month, because the scope includes both of its ends. The
// final false means a bounded period, not the "all" scope that dayCount treats apart.
PeriodScope march() {
    return {at("2025-03-01 00:00:00.000"), at("2025-03-31 23:59:59.999"), false};
}

// Walks the object in its own key order, so comparing the result checks the order of the keys as
// well as their presence.
QStringList keysOf(const Json& json) {
    QStringList keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

} // namespace

class TestFinanceRules : public QObject {
    Q_OBJECT
private slots:
    void recordKeysInWrittenOrder() {
        // An empty model is enough: every key is written even when its field has no value. The
        // expected order is not alphabetical ("expenseDate" precedes "category"), so a JSON type
        // that sorts its keys would fail here.
        QCOMPARE(keysOf(ExpenseModel{}.toJson()),
                 (QStringList{"expenseDate", "category", "account", "amount", "expanseFor", "paymentType",
                              "referenceNo", "note", "time"}));
        QCOMPARE(keysOf(IncomeModel{}.toJson()),
                 (QStringList{"incomeDate", "category", "account", "amount", "incomeFor", "paymentType", "referenceNo",
                              "note", "time"}));
        QCOMPARE(keysOf(ExpenseCategoryModel{}.toJson()), (QStringList{"categoryName", "categoryDescription", "time"}));
    }

    // The same amount is booked in both rows; only the column it lands in and the type text depend
    // on the kind of record.
    void journalEntry_data() {
        QTest::addColumn<bool>("isIncome");
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::newRow("expense") << false << QString::fromUtf8("Dépense") << 0.0 << 1500.5;
        QTest::newRow("income") << true << "Revenu" << 1500.5 << 0.0;
    }
    void journalEntry() {
        QFETCH(bool, isIncome);
        QFETCH(QString, type);
        QFETCH(double, in);
        QFETCH(double, out);
        DailyTransactionModel e;
        if (isIncome) {
            IncomeModel r;
            r.incomeDate = "2025-03-05 10:00:00.000";
            r.incomeFor = "Loyer reçu";
            r.amount = "1500.5";
            e = journalEntryFor(r);
            // Exactly one of the two models is attached, and it tells which kind of record the
            // line came from.
            QVERIFY(e.incomeModel && !e.expenseModel);
        } else {
            ExpenseModel r;
            r.expenseDate = "2025-03-05 10:00:00.000";
            r.expanseFor = "Loyer reçu";
            r.amount = "1500.5";
            e = journalEntryFor(r);
            QVERIFY(e.expenseModel && !e.incomeModel);
        }
        QCOMPARE(e.type, type);
        QCOMPARE(e.name, QString::fromUtf8("Loyer reçu"));
        QCOMPARE(e.date, QString("2025-03-05 10:00:00.000"));
        // A first entry has the record's date both as date and as id. Corrections keep the id but
        // take another date, which is what ties them to the record.
        QCOMPARE(e.id, e.date);
        QCOMPARE(e.total, 1500.5);
        QCOMPARE(e.paymentIn, in);
        QCOMPARE(e.paymentOut, out);
    }

    // An edit moves the difference, a deletion takes the amount back: the same
    // type, signed amounts, dated at the correction, the record's date as id.
    void correctionEntries_data() {
        QTest::addColumn<bool>("isIncome");
        QTest::addColumn<QString>("before"); // empty: a deletion of `after`
        QTest::addColumn<QString>("after");
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        // 1500 - 12.5 = 1487.5 more goes out.
        QTest::newRow("expense raised") << false << "12.5"
                                        << "1500" << 0.0 << 1487.5;
        // The difference stays in the expense column with a minus sign; it does not move over to
        // paymentIn as a positive amount.
        QTest::newRow("expense lowered") << false << "1500"
                                         << "12.5" << 0.0 << -1487.5;
        // An edit that leaves the amount alone still gives an entry, with zero in both columns.
        QTest::newRow("expense unchanged") << false << "250"
                                           << "250" << 0.0 << 0.0;
        QTest::newRow("expense deleted") << false << ""
                                         << "1500" << 0.0 << -1500.0;
        QTest::newRow("income raised, drift cut") << true << "3950.5"
                                                  << "4000.7" << 50.2 << 0.0;
        // 250.25 - 44987.5 = -44737.25, again on the record's own side.
        QTest::newRow("income lowered") << true << "44987.5"
                                        << "250.25" << -44737.25 << 0.0;
        QTest::newRow("income deleted") << true << ""
                                        << "0.5" << -0.5 << 0.0;
    }
    void correctionEntries() {
        QFETCH(bool, isIncome);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(double, in);
        QFETCH(double, out);
        const QString now = "2025-04-01 09:00:00.000";
        const QString date = "2025-03-05 10:00:00.000";
        DailyTransactionModel e;
        if (isIncome) {
            IncomeModel a;
            a.incomeDate = date;
            a.incomeFor = "Don";
            a.amount = after;
            // The old record is a copy that differs only in its amount, so the result can depend
            // on nothing else that changed.
            IncomeModel b = a;
            b.amount = before;
            // An empty `before` selects the removal. For an edit the old record comes first and
            // the new one second; swapped, the sign of the difference would flip.
            e = before.isEmpty() ? journalEntryForRemoval(a, now) : journalEntryForEdit(b, a, now);
            QCOMPARE(e.type, QString("Revenu"));
            // The attached record holds the full amount after the edit, or the amount deleted,
            // while the difference appears only in paymentIn or paymentOut.
            QCOMPARE(e.incomeModel->amount, after);
        } else {
            ExpenseModel a;
            a.expenseDate = date;
            a.expanseFor = "Don";
            a.amount = after;
            ExpenseModel b = a;
            b.amount = before;
            e = before.isEmpty() ? journalEntryForRemoval(a, now) : journalEntryForEdit(b, a, now);
            QCOMPARE(e.type, QString::fromUtf8("Dépense"));
            QCOMPARE(e.expenseModel->amount, after);
        }
        QCOMPARE(e.name, QString("Don"));
        // The correction is dated `now`, so an edit made in April to a March record weighs on
        // April, while the id still points to the March date.
        QCOMPARE(e.date, now);
        QCOMPARE(e.id, date);
        QCOMPARE(e.paymentIn, in);
        QCOMPARE(e.paymentOut, out);
    }

    void amountCheck_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored");
        const QString invalid = "Entrez un montant valide";
        const QString missing = "Veuillez entrer le montant";
        QTest::newRow("empty") << "" << missing << "";
        QTest::newRow("blanks") << "   " << missing << "";
        // The text "null" counts as nothing typed, so it gets the message for a missing amount and
        // not the one for an invalid amount.
        QTest::newRow("null") << "null" << missing << "";
        QTest::newRow("plain") << "250"
                               << ""
                               << "250";
        QTest::newRow("blanks around") << " 250 "
                                       << ""
                                       << "250";
        // A decimal comma is accepted but stored as a point, so the stored text has one form
        // whichever was typed.
        QTest::newRow("French decimal") << "12,5"
                                        << ""
                                        << "12.5";
        QTest::newRow("grouped") << "15 000"
                                 << ""
                                 << "15000";
        // The amount must be above zero; zero is refused like a negative one.
        QTest::newRow("zero") << "0" << invalid << "";
        QTest::newRow("negative") << "-40" << invalid << "";
        QTest::newRow("nan") << "nan" << invalid << "";
        QTest::newRow("inf") << "inf" << invalid << "";
        // A double ends near 1.8e308, so this has the form of a number but no finite value.
        QTest::newRow("too large") << "1e400" << invalid << "";
        // The limit itself is accepted, and it is stored in plain digits, not as "1e+12". One
        // more, in the next row, is refused.
        QTest::newRow("largest") << "1 000 000 000 000"
                                 << ""
                                 << "1000000000000";
        QTest::newRow("past the largest") << "1 000 000 000 001" << invalid << "";
        QTest::newRow("twenty digits") << "99999999999999999999" << invalid << "";
        QTest::newRow("words") << "douze" << invalid << "";
        QTest::newRow("emoji") << QString::fromUtf8("💰") << invalid << "";
        // With the comma read as a decimal point this text would hold two points, so it is refused
        // rather than guessed at.
        QTest::newRow("comma and point") << "1.000,5" << invalid << "";
    }
    void amountCheck() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        // checkEntryAmount returns a message only for a refusal; value_or turns acceptance into an
        // empty text, which is how the table marks it.
        QCOMPARE(checkEntryAmount(text).value_or(QString()), message);
        // The stored form is compared for accepted texts only; in the refused rows the third
        // column is just a filler.
        if (message.isEmpty())
            QCOMPARE(storedAmountText(text), stored);
    }

    void nameCheck_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("null") << "null" << false;
        QTest::newRow("blanks") << "   " << false;
        // Only the exact lower-case "null" counts as no name; another case is taken as a real
        // name.
        QTest::newRow("Null is a name") << "Null" << true;
        QTest::newRow("name") << "Loyer" << true;
    }
    void nameCheck() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(!checkEntryName(text).has_value(), accepted);
        // The optional holds a message only when the name is refused, so it is dereferenced under
        // this condition. The three refused rows share one message.
        if (!accepted)
            QCOMPARE(*checkEntryName(text), QString("Veuillez entrer le nom"));
    }

    // The comparison form lowers the case and drops blanks that touch a plain letter or digit. An
    // accented letter or a dash does not count as one, so a blank standing between two of these
    // stays. Names are compared in this form to find duplicates, so changing it changes which
    // names collide.
    void comparisonForm_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("form");
        QTest::newRow("words") << "Accessoires de bureau"
                               << "accessoiresdebureau";
        // The first blank lies between "é" and "-" and is kept; the second touches the "c" of
        // "café" and goes. The result is "thé -café".
        QTest::newRow("dash between accents") << QString::fromUtf8("Thé - café") << QString::fromUtf8("thé -café");
        QTest::newRow("double blank") << "ACCESSOIRES  DE BUREAU"
                                      << "accessoiresdebureau";
        QTest::newRow("trailing blank after word") << "Loyer "
                                                   << "loyer";
        QTest::newRow("leading blanks") << "  Loyer"
                                        << "loyer";
        // With no letter or digit next to them the blanks remain, so this form is not empty.
        QTest::newRow("blanks only") << "   "
                                     << "   ";
        QTest::newRow("tab") << "Eau\tGaz"
                             << "eaugaz";
        QTest::newRow("null") << "null"
                              << "";
        // One plain neighbour is enough: the blank follows "é" but precedes "n", so it is dropped.
        QTest::newRow("accent before blank") << QString::fromUtf8("Café noir") << QString::fromUtf8("cafénoir");
        QTest::newRow("blank before accent") << QString::fromUtf8("Eau été") << QString::fromUtf8("eauété");
        // Both neighbours are accented, so the blank is kept and only the case changes.
        QTest::newRow("accent blank accent") << QString::fromUtf8("É é") << QString::fromUtf8("é é");
    }
    void comparisonForm() {
        QFETCH(QString, name);
        QFETCH(QString, form);
        QCOMPARE(categoryComparisonForm(name), form);
    }

    // A typed name is treated as empty for "null" in any case, while the ordinary form empties
    // only the exact lower-case text and merely lowers "NULL".
    void typedNullIsEmptyInAnyCase() {
        QCOMPARE(typedCategoryComparisonForm("NULL"), QString());
        QCOMPARE(categoryComparisonForm("NULL"), QString("null"));
    }

    void newCategoryName_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("check");
        QTest::newRow("lower case") << "accessoires de bureau" << int(CategoryNameCheck::Exists);
        QTest::newRow("upper, two blanks") << "ACCESSOIRES  DE BUREAU" << int(CategoryNameCheck::Exists);
        // Blanks beside plain letters do not count, so "debureau" and "de bureau" give the same
        // form, "accessoiresdebureau".
        QTest::newRow("joined") << "Accessoires debureau" << int(CategoryNameCheck::Exists);
        QTest::newRow("numbered") << "Accessoires de bureau 2" << int(CategoryNameCheck::Accepted);
        QTest::newRow("empty") << "" << int(CategoryNameCheck::Empty);
        QTest::newRow("dash spacing") << QString::fromUtf8("thé -café") << int(CategoryNameCheck::Exists);
        // Here the only blank touches "c" and is dropped, giving "thé-café". The stored name gives
        // "thé -café", with a blank before the dash, so the two differ.
        QTest::newRow("dash other spacing") << QString::fromUtf8("Thé- café") << int(CategoryNameCheck::Accepted);
        QTest::newRow("blanks") << "  " << int(CategoryNameCheck::Accepted);
    }
    void newCategoryName() {
        QFETCH(QString, typed);
        QFETCH(int, check);
        const QStringList stored{"Accessoires de bureau", QString::fromUtf8("Thé - café"), "Loyer"};
        QCOMPARE(int(checkNewCategoryName(typed, stored)), check);
    }

    // The list of existing names includes the one being edited. Keeping it letter for letter is
    // accepted, but a spelling that differs only by case, such as "loyer", is compared with the
    // list and finds "Loyer" there.
    void editedCategoryName_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("check");
        QTest::newRow("unchanged") << "Loyer" << int(CategoryNameCheck::Accepted);
        QTest::newRow("case only") << "loyer" << int(CategoryNameCheck::Exists);
        QTest::newRow("renamed") << "Loyers" << int(CategoryNameCheck::Accepted);
        QTest::newRow("another's name") << "eau" << int(CategoryNameCheck::Exists);
        QTest::newRow("emptied") << "" << int(CategoryNameCheck::Empty);
    }
    void editedCategoryName() {
        QFETCH(QString, typed);
        QFETCH(int, check);
        QCOMPARE(int(checkEditedCategoryName(typed, "Loyer", {"Loyer", "Eau"})), check);
    }

    void categoryMessages() {
        QCOMPARE(categoryNameMessage(CategoryNameCheck::Exists),
                 QString::fromUtf8("Le nom de la catégorie existe déjà"));
        QCOMPARE(categoryNameMessage(CategoryNameCheck::Empty), QString::fromUtf8("Entrez le nom de la catégorie"));
    }

    // Use is tested on the exact text, unlike the duplicate check: entries filed under "loyer" do
    // not make "Loyer" used. With no entries at all, a category is unused.
    void inUseIsExact() {
        QVERIFY(!categoryUnused({"Eau", "Loyer"}, "Loyer"));
        QVERIFY(categoryUnused({"loyer"}, "Loyer"));
        QVERIFY(categoryUnused({}, "Loyer"));
    }

    void periodScope_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("inside");
        QTest::newRow("first moment") << "2025-03-01 00:00:00.000" << true;
        QTest::newRow("last moment") << "2025-03-31 23:59:59.999" << true;
        QTest::newRow("day before") << "2025-02-28 23:59:59.999" << false;
        QTest::newRow("day after") << "2025-04-01 00:00:00.000" << false;
        QTest::newRow("microseconds") << "2025-03-05 14:07:09.120517" << true;
        // A date without a time still falls inside the period, here well away from both ends.
        QTest::newRow("date only") << "2025-03-10" << true;
        // A date that cannot be read puts the entry outside the period; it is neither an error nor
        // counted by default.
        QTest::newRow("unreadable") << "5/3/2025" << false;
        QTest::newRow("null") << "null" << false;
    }
    void periodScope() {
        QFETCH(QString, date);
        QFETCH(bool, inside);
        QCOMPARE(entriesInPeriod({entry(date, "A", 1)}, march()).size(), inside ? 1 : 0);
    }

    // The expected numbers are positions in the list built by filters(), sorted by date with the
    // newest first: 20, 10, 5 and 2 March give 2, 0, 3, 1.
    void filters_data() {
        // An invalid QVariant stands for no category filter, which an empty string could not
        // express apart from a chosen key.
        QTest::addColumn<QVariant>("category");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QList<int>>("visible");
        QTest::newRow("none, newest first") << QVariant() << "" << QList<int>{2, 0, 3, 1};
        QTest::newRow("category") << QVariant("Loyer") << "" << QList<int>{0, 1};
        // Entry 2 has an empty category and entry 3 has this very text as its category. Both end
        // up under the same key, so both are shown.
        QTest::newRow("no category key") << QVariant(QString::fromUtf8("Sans catégorie")) << "" << QList<int>{2, 3};
        QTest::newRow("search label") << QVariant() << "eau" << QList<int>{2};
        QTest::newRow("search note") << QVariant() << "urgent" << QList<int>{3};
        // The reference is stored as "F-12", so the search ignores case here as well.
        QTest::newRow("search reference") << QVariant() << "f-12" << QList<int>{1};
        QTest::newRow("search category") << QVariant() << "loy" << QList<int>{0, 1};
        QTest::newRow("both") << QVariant("Loyer") << "f-12" << QList<int>{1};
        // Category and search must both match: entry 2 is the only one with "eau", and it is not
        // under "Loyer".
        QTest::newRow("nothing") << QVariant("Loyer") << "eau" << QList<int>{};
    }
    void filters() {
        QFETCH(QVariant, category);
        QFETCH(QString, search);
        QFETCH(QList<int>, visible);
        // The last entry is dated in April. It would match "Loyer", but the period is applied
        // first and its position 4 never reaches the filter.
        const QList<FinanceEntry> entries{
            entry("2025-03-10 10:00:00.000", "Loyer", 100, "Mars"),
            entry("2025-03-02 10:00:00.000", "Loyer", 100, "Avance", {}, "F-12"),
            entry("2025-03-20 10:00:00.000", "", 30, "Eau"),
            entry("2025-03-05 10:00:00.000", QString::fromUtf8("Sans catégorie"), 5, "Gaz", "Urgent"),
            entry("2025-04-20 10:00:00.000", "Loyer", 999, "Avril"),
        };
        EntryFilter filter;
        if (category.isValid())
            filter.categoryKey = category.toString();
        filter.search = search;
        QCOMPARE(visibleEntries(entries, entriesInPeriod(entries, march()), filter), visible);
    }

    // Days are counted as calendar dates with both ends included, not as elapsed time.
    void dayCounts_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("all");
        QTest::addColumn<int>("days");
        QTest::newRow("today") << "2025-03-05 00:00:00.000"
                               << "2025-03-05 23:59:59.999" << false << 1;
        // 27 and 28 February plus 1 to 5 March make 7; 2025 is not a leap year.
        QTest::newRow("seven days") << "2025-02-27 00:00:00.000"
                                    << "2025-03-05 23:59:59.999" << false << 7;
        QTest::newRow("this month on the 5th") << "2025-03-01 00:00:00.000"
                                               << "2025-03-05 23:59:59.999" << false << 5;
        // Only 48 hours apart, yet the 3rd counts as a day of its own.
        QTest::newRow("exact whole days") << "2025-03-01 00:00:00.000"
                                          << "2025-03-03 00:00:00.000" << false << 3;
        // The count never falls below 1 here, so an average divided by it does not meet zero or a
        // negative number.
        QTest::newRow("end before start") << "2025-03-05 00:00:00.000"
                                          << "2025-03-01 00:00:00.000" << false << 1;
        // The "all" scope gives 30 whatever its dates are, though these span some 25 years.
        QTest::newRow("all") << "2000-01-01 00:00:00.000"
                             << "2025-03-05 23:59:59.999" << true << 30;
    }
    void dayCounts() {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, all);
        QFETCH(int, days);
        QCOMPARE(dayCount({at(start), at(end), all}), days);
    }

    void figuresFollowTheirScopes() {
        const QList<FinanceEntry> entries{
            entry("2025-03-10 10:00:00.000", "Loyer", 100),
            entry("2025-03-02 10:00:00.000", "Eau", 30),
            entry("2025-03-03 10:00:00.000", "", 50),
            entry("2025-03-04 10:00:00.000", "Eau", 40),
        };
        const PeriodScope period{at("2025-03-01 00:00:00.000"), at("2025-03-10 23:59:59.999"), false};
        const QList<int> inPeriod = entriesInPeriod(entries, period);
        // The breakdown is taken from the whole period and sorted by sum: Loyer 100, Eau 30 + 40 =
        // 70, and 50 for the entry without a category.
        const QList<BreakdownRow> rows = breakdownByCategory(entries, inPeriod);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).key, QString("Loyer"));
        QCOMPARE(rows.at(1).key, QString("Eau"));
        QCOMPARE(rows.at(1).sum, 70.0);
        QCOMPARE(rows.at(2).key, QString::fromUtf8("Sans catégorie"));

        EntryFilter filter;
        filter.categoryKey = "Eau";
        const QList<int> visible = visibleEntries(entries, inPeriod, filter);
        const FinanceFigures f = financeFigures(entries, inPeriod, visible, period);
        // Total and count follow the visible entries, so the filter on "Eau" leaves 30 + 40 = 70
        // from two of them.
        QCOMPARE(f.total, 70.0);
        QCOMPARE(f.count, 2);
        QCOMPARE(f.dailyAverage, 22.0); // the period's 220 over 10 days, whatever the filter
        // The main category comes from the period and not from the filter: Loyer leads with 100
        // although only Eau is visible.
        QCOMPARE(f.mainLabel, QString::fromUtf8("Principale · Loyer"));
        QCOMPARE(f.mainSum, 100.0);
    }

    // The only entry is dated 2024, so the period is empty. The figures are then plain zeros and
    // the label falls back to its form without a category name.
    void emptyPeriodFigures() {
        const QList<FinanceEntry> entries{entry("2024-01-01 10:00:00.000", "Loyer", 100)};
        const QList<int> inPeriod = entriesInPeriod(entries, march());
        const FinanceFigures f = financeFigures(entries, inPeriod, {}, march());
        QCOMPARE(f.total, 0.0);
        QCOMPARE(f.count, 0);
        QCOMPARE(f.dailyAverage, 0.0);
        QCOMPARE(f.mainLabel, QString::fromUtf8("Catégorie principale"));
        QCOMPARE(f.mainSum, 0.0);
    }

    // B and A both sum to 10, and B stays ahead because it was met first. Sorting ties by name or
    // by newest date would put A first.
    void equalSumsKeepFirstSeenOrder() {
        const QList<FinanceEntry> entries{entry("2025-03-02", "B", 10), entry("2025-03-03", "A", 10),
                                          entry("2025-03-04", "C", 20)};
        const QList<BreakdownRow> rows = breakdownByCategory(entries, entriesInPeriod(entries, march()));
        QCOMPARE(rows.at(0).key, QString("C"));
        QCOMPARE(rows.at(1).key, QString("B"));
        QCOMPARE(rows.at(2).key, QString("A"));
    }

    void tappingAKey_data() {
        QTest::addColumn<QVariant>("chosen");
        QTest::addColumn<QString>("tapped");
        QTest::addColumn<QVariant>("after");
        QTest::newRow("choose") << QVariant() << "Eau" << QVariant("Eau");
        QTest::newRow("tap again clears") << QVariant("Eau") << "Eau" << QVariant();
        QTest::newRow("switch") << QVariant("Eau") << "Loyer" << QVariant("Loyer");
    }
    void tappingAKey() {
        QFETCH(QVariant, chosen);
        QFETCH(QString, tapped);
        QFETCH(QVariant, after);
        std::optional<QString> current;
        if (chosen.isValid())
            current = chosen.toString();
        const std::optional<QString> next = tapCategory(current, tapped);
        // Presence is compared before the value, since a second tap on the chosen key must give no
        // choice at all and not an empty key.
        QCOMPARE(next.has_value(), after.isValid());
        if (next)
            QCOMPARE(*next, after.toString());
    }

    void dateCells_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cell");
        QTest::newRow("stored") << "2024-03-05 14:07:09.120"
                                << "05/03/2024";
        // A text that cannot be read as a date is shown unchanged, so the cell still displays what
        // was stored.
        QTest::newRow("unreadable") << "hier"
                                    << "hier";
    }
    void dateCells() {
        QFETCH(QString, text);
        QFETCH(QString, cell);
        QCOMPARE(entryDateCell(text), cell);
    }

    // The entry keeps two versions of the amount: the number used for sums and the stored text
    // untouched. "1 500,5" gives 1500.5 beside its original text, and an unreadable "abc" counts
    // as 0.
    void entryFromStoredTexts() {
        ExpenseModel r;
        r.amount = "1 500,5";
        r.category = "";
        const FinanceEntry e = financeEntry(r);
        QCOMPARE(e.amount, 1500.5);
        QCOMPARE(e.amountText, QString("1 500,5"));
        QCOMPARE(categoryKey(e), QString::fromUtf8("Sans catégorie"));
        r.amount = "abc";
        QCOMPARE(financeEntry(r).amount, 0.0);
    }
};

QTEST_MAIN(TestFinanceRules)
#include "tst_finance_rules.moc"
