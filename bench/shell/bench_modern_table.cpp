// ModernTable with 20 000 rows: time to show, to scroll through and to sort.
// Run by hand: QT_QPA_PLATFORM=offscreen bench_modern_table [rows]
#include "shell/kit/table_kit.h"
#include "shell/theme/app_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextStream>

using namespace tindrel::shell;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    AppTheme::light().apply(app);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20000;
    QTextStream out(stdout);
    int built = 0;

    QElapsedTimer timer;
    timer.start();
    ModernTable table({{"", 1, Qt::AlignLeft, 48},
                       {"Produit", 5},
                       {"Catégorie", 3},
                       {"Stock", 2, Qt::AlignRight},
                       {"Prix", 2, Qt::AlignRight},
                       {"Statut", 2, Qt::AlignHCenter},
                       {"", 1, Qt::AlignLeft, 56}});
    table.setRows(rows, [&built](int i) {
        ++built;
        const double price = 500 + (i * 7919) % 100000;
        return QList<TableCell>{
            TableCell::image(QString()),
            CellText{QString("Produit %1").arg(i), true, {}, Qt::AlignLeft, QString("Code %1").arg(i * 13)},
            CellText{QString("Catégorie %1").arg(i % 37)},
            TableCell(CellText{QString::number((i * 31) % 500), false, {}, Qt::AlignRight}).sortBy((i * 31) % 500),
            TableCell(CellText{QString::number(price, 'f', 0) + " XOF", false, {}, Qt::AlignRight}).sortBy(price),
            TableCell::pill(i % 5 ? "En stock" : "Rupture", i % 5 ? 0xFF16A34A : 0xFFDC2626),
            TableCell::actions()};
    });
    table.resize(1126, 700);
    table.show();
    table.view()->viewport()->repaint();
    app.processEvents();
    out << "rows: " << rows << "\n";
    out << "show (build model, lay out, first paint): " << timer.elapsed() << " ms, rows built: " << built << "\n";

    QScrollBar* bar = table.view()->verticalScrollBar();
    const int steps = 400;
    timer.restart();
    for (int i = 0; i <= steps; ++i) {
        bar->setValue(bar->maximum() * i / steps);
        table.view()->viewport()->repaint();
    }
    const qint64 scroll = timer.elapsed();
    out << "scroll top to bottom in " << steps << " repainted steps: " << scroll << " ms (" << double(scroll) / steps
        << " ms a frame), rows built: " << built << "\n";

    timer.restart();
    table.sortBy(4, Qt::DescendingOrder);
    table.view()->viewport()->repaint();
    out << "sort by price, descending (builds every row once): " << timer.elapsed() << " ms, rows built: " << built
        << "\n";
    timer.restart();
    table.sortBy(1, Qt::AscendingOrder);
    table.view()->viewport()->repaint();
    out << "sort by name (locale-aware text): " << timer.elapsed() << " ms\n";
    timer.restart();
    table.setFilterText("Produit 19");
    table.view()->viewport()->repaint();
    out << "filter: " << timer.elapsed() << " ms, rows kept: " << table.visibleRowCount() << "\n";
    out << "widgets inside the viewport: " << table.view()->viewport()->findChildren<QWidget*>().size() << "\n";
    return 0;
}
