// Qt's model tester on the table kit's model and on the sort-and-filter proxy
// the view shows, driven the way the list screens drive them: a load, a search,
// a sort, ticks that recolour rows, a reload after a save, an empty result, a
// new load of another size. The tester stops the program at the first broken
// model rule; after each step the visible rows are also checked against the
// search and the ticks.
#include "shell/kit/table_kit.h"

#include <QAbstractItemModelTester>
#include <QSet>
#include <QTest>

using namespace tindrel::shell;

namespace {

// Positions count here: the steps sort by column 1, 2 or 3, a tick taps column 0, and the final
// check reads the name from column 1. The six entries line up one for one with the cells made in
// Rows::builder(), so a column added or moved has to change in both places and in the step lists.
QList<ListColumn> listColumns() {
    return {{"", 1, Qt::AlignLeft, 48},
            {"Produit", 4},
            {"Catégorie", 2},
            {"Stock", 2, Qt::AlignRight},
            {"Statut", 2, Qt::AlignHCenter},
            {"", 1, Qt::AlignLeft, 60}};
}

// The rows of one load: names carry the load number, so a search tells loads apart.
struct Rows {
    int load = 0;
    int count = 0;

    QString name(int row) const { return QString("Produit %1-%2").arg(load).arg(row); }
    QString category(int row) const { return row % 3 == 0 ? QString("Boissons") : QString("Épicerie"); }
    // Gives 0 to 22 and repeats every 23 rows, so longer loads contain equal stocks and the sort
    // has ties to deal with. In load 1, row 3 has (21 + 1) % 23 = 22, while row 13 has (91 + 1) %
    // 23 = 0 and shows "Épuisé".
    int stock(int row) const { return (row * 7 + load) % 23; }

    CellsBuilder builder() const {
        // The builder keeps its own copy because the test raises the load number of its Rows
        // object later; rows built after that through an older builder still carry the names of
        // their own load.
        const Rows self = *this;
        return [self](int row) {
            return QList<TableCell>{TableCell::check(),
                                    CellText{self.name(row), true, {}, Qt::AlignLeft, QString("Réf. %1").arg(row)},
                                    CellText{self.category(row)},
                                    TableCell(CellText{QString::number(self.stock(row))}).sortBy(self.stock(row)),
                                    TableCell::pill(self.stock(row) > 0 ? "En stock" : "Épuisé", 0xFF16A34A),
                                    TableCell::actions()};
        };
    }

    // Works out the search result apart from the table, as a case-insensitive look into each text
    // of the row. With "1-1" on the 60 rows of load 1 it accepts 1-1 and 1-10 to 1-19, eleven
    // rows.
    bool matches(int row, const QString& filter) const {
        if (filter.isEmpty())
            return true;
        // These texts have to mirror the cells of builder(), the small "Réf." line included;
        // otherwise the expected count drifts from what the table searches. The check and action
        // cells add no text.
        const QStringList texts{name(row), QString("Réf. %1").arg(row), category(row), QString::number(stock(row)),
                                stock(row) > 0 ? "En stock" : "Épuisé"};
        for (const QString& t : texts) {
            if (t.contains(filter, Qt::CaseInsensitive))
                return true;
        }
        return false;
    }
};

} // namespace

class TestTableModel : public QObject {
    Q_OBJECT
private slots:
    void screenSequence_data() {
        QTest::addColumn<QStringList>("steps");
        // "Boissons" is every third row from 0, so 14 of the 40 rows stay; the bare "filter" then
        // brings all 40 back.
        QTest::newRow("load, search, clear") << QStringList{"load 40", "filter Boissons", "filter", "paint"};
        QTest::newRow("sort then search then reload")
            << QStringList{"load 60", "sort 3 desc", "filter 1-1", "paint", "reload", "sort 1 asc", "paint"};
        QTest::newRow("ticks recolour rows under a search")
            << QStringList{"load 30", "filter Épicerie", "tick 0", "tick 2", "color", "paint", "tick 0", "color"};
        // Only the second load has names containing "2-", so the shown rows go from 0 of 25 to 80
        // of 80, then back to none for the loads of 5, 0 and 12.
        QTest::newRow("new loads of other sizes keep the search")
            << QStringList{"load 25", "filter 2-", "load 80", "paint", "load 5", "load 0", "paint", "load 12"};
        QTest::newRow("empty list, search with no match, then rows")
            << QStringList{"load 0", "filter zzz", "reload", "load 10", "filter", "sort 2 asc", "paint"};
        QTest::newRow("reload after a save with rows ticked")
            << QStringList{"load 20", "tick 1", "tick 5", "color", "sort 3 asc", "reload", "paint", "load 20"};
    }

    void screenSequence() {
        QFETCH(QStringList, steps);
        Rows rows;
        QString filter;
        // Declared before the table because the table's callbacks hold a reference to it, so it is
        // destroyed after the table.
        QSet<int> ticked; // source rows, as the screens key their selection
        ModernTable table(listColumns());
        table.resize(1000, 600);
        table.setSortingEnabled(true);
        table.show();
        // Both testers are attached while the table is still empty, so the first load is watched
        // too. Being declared after the table, they go away before its models do.
        QAbstractItemModelTester sourceTester(table.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        QAbstractItemModelTester proxyTester(table.proxy(), QAbstractItemModelTester::FailureReportingMode::Fatal);

        table.setCheckBoxes([&ticked](int row) { return ticked.contains(row); },
                            [&ticked](int row) {
                                // remove() returns false when the row was not in the set, which
                                // makes this a toggle: one tap ticks the row, the next unticks it.
                                if (!ticked.remove(row))
                                    ticked.insert(row);
                            });

        for (const QString& step : steps) {
            const QStringList words = step.split(' ');
            const QString verb = words.first();
            if (verb == "load") {
                // Raised before the rows are handed over, so two loads of the same size still
                // differ in their names and stale cells would show up in the name check.
                rows.load += 1;
                rows.count = words.at(1).toInt();
                ticked.clear(); // a new list forgets the ticks, as the screens do
                table.setRows(rows.count, rows.builder());
            } else if (verb == "reload") {
                table.reload();
            } else if (verb == "filter") {
                // Words after the verb are joined again, so a search may contain spaces; "filter"
                // alone gives an empty text, which matches every row.
                filter = words.size() > 1 ? words.mid(1).join(' ') : QString();
                table.setFilterText(filter);
            } else if (verb == "sort") {
                table.sortBy(words.at(1).toInt(), words.at(2) == "asc" ? Qt::AscendingOrder : Qt::DescendingOrder);
            } else if (verb == "tick") {
                const int visual = words.at(1).toInt();
                // A tick counts visible rows, and a search may leave fewer than that; the step
                // then does nothing instead of asking for a source row that is not there.
                if (visual < table.visibleRowCount())
                    table.tapCell(table.sourceRowAt(visual), 0);
            } else if (verb == "color") {
                table.setRowColor([&ticked](int row) -> std::optional<QColor> {
                    return ticked.contains(row) ? std::optional<QColor>(QColor(0xDB, 0xEA, 0xFE)) : std::nullopt;
                });
            } else if (verb == "paint") {
                QVERIFY(!table.grab().isNull()); // the view reads every shown cell
            } else {
                QFAIL(qPrintable("unknown step " + step));
            }

            int expected = 0;
            for (int r = 0; r < rows.count; ++r)
                expected += rows.matches(r, filter) ? 1 : 0;
            QVERIFY2(table.visibleRowCount() == expected, qPrintable(QString("after \"%1\": %2 rows shown, %3 expected")
                                                                         .arg(step)
                                                                         .arg(table.visibleRowCount())
                                                                         .arg(expected)));
            QCOMPARE(table.itemCount(), rows.count);
            // Equal counts, matching rows and no source row seen twice together prove that the
            // view shows exactly the matching rows, in whatever order the sort gives.
            QSet<int> seen;
            for (int v = 0; v < table.visibleRowCount(); ++v) {
                const int source = table.sourceRowAt(v);
                QVERIFY(source >= 0 && source < rows.count);
                QVERIFY(rows.matches(source, filter));
                QVERIFY(!seen.contains(source));
                seen.insert(source);
                QCOMPARE(table.isRowChecked(source), ticked.contains(source));
                // Reads through the proxy by visible position and compares with the source row's
                // name, so a sourceRowAt() that disagrees with the proxy's own order fails here.
                const QModelIndex name = table.proxy()->index(v, 1);
                QCOMPARE(name.data(Qt::DisplayRole).toString(), rows.name(source));
            }
        }
    }
};

QTEST_MAIN(TestTableModel)
#include "tst_table_model.moc"
