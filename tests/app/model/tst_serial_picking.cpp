/*
 * Table-driven Qt tests for how serial numbers move between a product's stored list, a picker and
 * a cart. Each test slot runs once per row of the slot that shares its name plus "_data", and
 * QFETCH finds columns by name and type, so both sides must change together. One test checks the
 * stored JSON after numbers are taken and returned, and another feeds that result to the picker to
 * see what it then offers. The last one opens a picker, replays a small text script on it and
 * compares the three lists it ends with.
 */
#include "model/serial_picking.h"

#include <QTest>

using namespace tindrel;

// The picking rules of the serial-number picker, one opening per row: the
// lists at opening, then a script of steps and the lists it leaves.
class TestSerialPicking : public QObject {
    Q_OBJECT
private slots:
    // The product's stored list after a sale (taken), a cancel (returned) or an
    // edit (both): numbers as texts, "~" standing for a stored null.
    void moved_data() {
        QTest::addColumn<QString>("stored"); // JSON
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QStringList>("returned");
        QTest::addColumn<QString>("after"); // JSON
        QTest::newRow("sale takes the sold ones")
            << R"(["A","B","C"])" << QStringList{"B"} << QStringList{} << R"(["A","C"])";
        // Taking goes by value, not by count: a single "A" taken removes both copies and leaves
        // only "B".
        QTest::newRow("sale takes every copy") << R"(["A","B","A"])" << QStringList{"A"} << QStringList{} << R"(["B"])";
        QTest::newRow("sold one already gone: nothing else moves")
            << R"(["A"])" << QStringList{"Z"} << QStringList{} << R"(["A"])";
        // Returned numbers are appended in the order given, not sorted, so "C","B" after "A" gives
        // A, C, B.
        QTest::newRow("cancel puts them back at the end")
            << R"(["A"])" << QStringList{} << QStringList{"C", "B"} << R"(["A","C","B"])";
        // "B" is already stored and is skipped, while "C" is appended, so returning the same
        // numbers twice must not lengthen the list.
        QTest::newRow("cancel never doubles one there")
            << R"(["A","B"])" << QStringList{} << QStringList{"B", "C"} << R"(["A","B","C"])";
        QTest::newRow("edit swaps") << R"(["A","B"])" << QStringList{"B"} << QStringList{"R1"} << R"(["A","R1"])";
        // A stored JSON null counts as an empty list, so the returned "A" starts a new one.
        QTest::newRow("no list stored") << "null" << QStringList{} << QStringList{"A"} << R"(["A"])";
        // The stored value here is one JSON string with a comma inside. It is not split into
        // numbers; the result is an empty array.
        QTest::newRow("not a list: none kept") << R"("A,B")" << QStringList{} << QStringList{} << "[]";
        // Three rules in one row: the number 123 comes out as the text "123", "B" is taken, and
        // the null entry is dropped.
        QTest::newRow("numbers stored as numbers become texts")
            << R"([123,"B",null])" << QStringList{"B"} << QStringList{} << R"(["123"])";
        QTest::newRow("case counts") << R"(["ab"])" << QStringList{"AB"} << QStringList{} << R"(["ab"])";
    }
    // What the picker offers once a sale, an edit or a cancel has moved the
    // product's numbers, with some numbers already in the cart being made.
    void offeredAfter_data() {
        QTest::addColumn<QStringList>("product");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QStringList>("returned");
        QTest::addColumn<QStringList>("cart");
        QTest::addColumn<QStringList>("offered");
        const QStringList imei{"IMEI-1", "IMEI-2", "IMEI-3"};
        QTest::newRow("after a sale: the sold ones never again")
            << imei << QStringList{"IMEI-1", "IMEI-2"} << QStringList{} << QStringList{} << QStringList{"IMEI-3"};
        QTest::newRow("after a sale, the last one in the cart: nothing")
            << imei << QStringList{"IMEI-1", "IMEI-2"} << QStringList{} << QStringList{"IMEI-3"} << QStringList{};
        // The product holds only IMEI-3; the edit takes it and returns IMEI-2, so IMEI-2 is the
        // single number left to offer.
        QTest::newRow("after an edit swapping one") << QStringList{"IMEI-3"} << QStringList{"IMEI-3"}
                                                    << QStringList{"IMEI-2"} << QStringList{} << QStringList{"IMEI-2"};
        // The moved list is IMEI-2, IMEI-1, IMEI-3; the cart already holds IMEI-1, which leaves
        // IMEI-2 and IMEI-3 in that order.
        QTest::newRow("after a cancel: both back")
            << QStringList{"IMEI-2"} << QStringList{} << QStringList{"IMEI-1", "IMEI-3"} << QStringList{"IMEI-1"}
            << QStringList{"IMEI-2", "IMEI-3"};
    }
    void offeredAfter() {
        QFETCH(QStringList, product);
        QFETCH(QStringList, taken);
        QFETCH(QStringList, returned);
        QFETCH(QStringList, cart);
        QFETCH(QStringList, offered);
        Json stored = Json::array();
        for (const QString& number : product)
            stored.push_back(toStdString(number));
        QStringList after;
        for (const Json& number : serialsMoved(stored, taken, returned))
            after << textualForm(number);
        // The cart stands in as the line, with false so that its numbers are held back from the
        // offer without opening as picked.
        QCOMPARE(SerialPicking(after, cart, false).available(), offered);
        // The free function must agree with the picker, order included, for the same product list
        // and cart.
        QCOMPARE(offeredSerials(after, cart), offered);
    }

    void moved() {
        QFETCH(QString, stored);
        QFETCH(QStringList, taken);
        QFETCH(QStringList, returned);
        QFETCH(QString, after);
        const std::optional<Json> in = parseJson(stored);
        // Stops the row when the text does not parse, before the optional is dereferenced. The
        // "null" row still passes, since a parsed JSON null is a value and not an empty optional.
        QVERIFY(in);
        const Json out = serialsMoved(*in, taken, returned);
        // Comparing the dumped text keeps types apart: "123" in quotes would not match a bare 123.
        QCOMPARE(dumpJsonText(out), after);
    }

    void picking_data() {
        QTest::addColumn<QStringList>("product");
        QTest::addColumn<QStringList>("line");
        // True opens with the line's numbers already picked; false leaves them out of both the
        // picked and the available list.
        QTest::addColumn<bool>("fromLine");
        // Steps: "tap:N" picks the Nth shown-or-not available number, "enter:T"
        // presses Enter with T typed, "back:N" returns the Nth picked number,
        // "search:T" types T in the search.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("available");
        QTest::addColumn<QStringList>("picked");
        QTest::addColumn<QStringList>("shown");

        const QStringList abc{"SN-A1", "SN-B2", "SN-C3"};
        QTest::newRow("point of sale opening: the line's numbers picked")
            << abc << QStringList{"SN-B2"} << true << QStringList{} << QStringList{"SN-A1", "SN-C3"}
            << QStringList{"SN-B2"} << QStringList{"SN-A1", "SN-C3"};
        QTest::newRow("sale edit opening: nothing picked, the line's still not offered")
            << abc << QStringList{"SN-B2"} << false << QStringList{} << QStringList{"SN-A1", "SN-C3"} << QStringList{}
            << QStringList{"SN-A1", "SN-C3"};
        // Opens with all three picked. "back:0" returns SN-A1, leaving SN-B2 and SN-C3, then
        // "tap:0" picks it again, so it lands last.
        QTest::newRow("every number in the line: none available, one returned and picked again")
            << abc << abc << true << QStringList{"back:0", "tap:0"} << QStringList{}
            << QStringList{"SN-B2", "SN-C3", "SN-A1"} << QStringList{};
        // Each index counts in the list as it stands after the previous tap: 2 is SN-C3, then 0 is
        // SN-A1, then 0 is SN-B2.
        QTest::newRow("taps pick in order") << abc << QStringList{} << true << QStringList{"tap:2", "tap:0", "tap:0"}
                                            << QStringList{} << QStringList{"SN-C3", "SN-A1", "SN-B2"} << QStringList{};
        QTest::newRow("returned to the end of the available list")
            << abc << QStringList{} << true << QStringList{"tap:0", "back:0"} << QStringList{"SN-B2", "SN-C3", "SN-A1"}
            << QStringList{} << QStringList{"SN-B2", "SN-C3", "SN-A1"};
        // Searching narrows only what is shown; the available list keeps all three numbers.
        QTest::newRow("search keeps numbers containing it")
            << abc << QStringList{} << true << QStringList{"search:B"} << abc << QStringList{} << QStringList{"SN-B2"};
        QTest::newRow("search is case-sensitive")
            << abc << QStringList{} << true << QStringList{"search:sn"} << abc << QStringList{} << QStringList{};
        QTest::newRow("search must be one unbroken piece")
            << abc << QStringList{} << true << QStringList{"search:SNA1"} << abc << QStringList{} << QStringList{};
        QTest::newRow("Enter with part of a number picks nothing")
            << abc << QStringList{} << true << QStringList{"enter:SN-B"} << abc << QStringList{} << abc;
        // With the search text still set, neither remaining number would match and the shown list
        // would be empty.
        QTest::newRow("Enter with the exact number picks it and clears the search")
            << abc << QStringList{} << true << QStringList{"search:SN-B2", "enter:SN-B2"}
            << QStringList{"SN-A1", "SN-C3"} << QStringList{"SN-B2"} << QStringList{"SN-A1", "SN-C3"};
        QTest::newRow("Enter with another case picks nothing")
            << abc << QStringList{} << true << QStringList{"enter:sn-b2"} << abc << QStringList{} << abc;
        // Both copies of X leave the available list, yet X is picked only once.
        QTest::newRow("Enter removes every copy of the number")
            << QStringList{"X", "Y", "X"} << QStringList{} << true << QStringList{"enter:X"} << QStringList{"Y"}
            << QStringList{"X"} << QStringList{"Y"};
        QTest::newRow("a line's number is never offered, copies included")
            << QStringList{"X", "Y", "X"} << QStringList{"X"} << true << QStringList{} << QStringList{"Y"}
            << QStringList{"X"} << QStringList{"Y"};
        // Covers one past the last index, a return from an empty picked list, and a negative
        // index.
        QTest::newRow("taps out of range change nothing")
            << abc << QStringList{} << true << QStringList{"tap:3", "back:0", "tap:-1"} << abc << QStringList{} << abc;
    }
    void picking() {
        QFETCH(QStringList, product);
        QFETCH(QStringList, line);
        QFETCH(bool, fromLine);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, available);
        QFETCH(QStringList, picked);
        QFETCH(QStringList, shown);
        SerialPicking p(product, line, fromLine);
        for (const QString& step : steps) {
            const QString what = step.section(':', 0, 0);
            // Takes everything after the first colon, so an argument may itself contain colons.
            const QString arg = step.section(':', 1);
            if (what == "tap")
                p.pick(arg.toInt());
            else if (what == "back")
                p.unpick(arg.toInt());
            else if (what == "search")
                p.setSearch(arg);
            else if (what == "enter") {
                // Must be read before pickTyped, because a successful pick removes the number from
                // the available list and the expected answer would turn false.
                const bool picks = p.available().contains(arg);
                QCOMPARE(p.pickTyped(arg), picks);
                if (picks)
                    QVERIFY(p.search().isEmpty());
            }
        }
        QCOMPARE(p.available(), available);
        QCOMPARE(p.picked(), picked);
        QCOMPARE(p.shownNumbers(), shown);
    }
};

QTEST_MAIN(TestSerialPicking)
#include "tst_serial_picking.moc"
