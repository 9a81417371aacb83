// A window built from the kit, used by scripts/screenshots.sh:
//   kit_demo page | dialog | calculator
#include "shell/calculator/simple_calculator.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/kit/buttons.h"
#include "shell/kit/figure_kit.h"
#include "shell/kit/period_selector.h"
#include "shell/kit/table_kit.h"
#include "shell/overlay/app_overlay.h"
#include "shell/theme/app_theme.h"
#include "shell/theme/colors.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

using namespace tindrel::shell;

namespace {

QWidget* page() {
    auto* window = new QWidget;
    window->setObjectName("page");
    window->setWindowTitle("Tindrel");
    window->setStyleSheet("#page { background: #F4F6FA; }");
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(14);
    auto* title = new QLabel("Tableau de bord");
    title->setStyleSheet("font-size: 22px; font-weight: 800; color: #0F172A;");
    column->addWidget(title);
    auto* selector = new PeriodSelector(DatePeriod::of(PeriodPreset::month), nullptr);
    column->addWidget(selector);
    auto* cards = new QGridLayout;
    cards->addWidget(
        new KpiCard("Ventes du mois", 1254300, KitIcon::Money, colors::kPrimary, 12.34, "contre le mois dernier"), 0,
        0);
    cards->addWidget(
        new KpiCard("Achats", 480500, KitIcon::Inventory, colors::kSecondary, -3.25, "contre le mois dernier"), 0, 1);
    cards->addWidget(new KpiCard("Dus clients", 96000, KitIcon::People, colors::kWarning, std::nullopt, "12 clients"),
                     0, 2);
    column->addLayout(cards);
    auto* stats = new QHBoxLayout;
    stats->addWidget(new MiniStat("Produits", 1234, KitIcon::Inventory, colors::kSecondary, false));
    stats->addWidget(new MiniStat("Valeur du stock", 8450000, KitIcon::Money, colors::kPrimary, true));
    stats->addWidget(new MiniStat("Ruptures", 7, KitIcon::Warning, colors::kDanger, false));
    column->addLayout(stats);
    auto* table = new ModernTable({{"", 1, Qt::AlignLeft, 48},
                                   {"Produit", 5},
                                   {"Catégorie", 3},
                                   {"Stock", 2, Qt::AlignRight},
                                   {"Statut", 2, Qt::AlignHCenter},
                                   {"", 1, Qt::AlignLeft, 56}});
    table->setRows(40, [](int i) {
        return QList<TableCell>{
            TableCell::image(i % 3 ? QString() : QString("assets/images/def_prod_pic.png")),
            CellText{QString("Produit %1").arg(i + 1), true, {}, Qt::AlignLeft, QString("Code P-%1").arg(1000 + i)},
            CellText{i % 2 ? "Boissons" : "Épicerie"},
            CellText{QString::number((i * 37) % 120), false, {}, Qt::AlignRight},
            i % 4 ? TableCell::pill("En stock", colors::kPrimary) : TableCell::pill("Rupture", colors::kDanger),
            TableCell::actions()};
    });
    table->setRowColor([](int row) -> std::optional<QColor> {
        if (row == 2)
            return QColor::fromRgba(0xFFFEF2F2);
        return std::nullopt;
    });
    column->addWidget(new SectionCard("Produits", KitIcon::Table, table), 1);
    window->resize(1366, 820);
    return window;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    AppTheme::light().apply(app);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("page");
    QWidget* window = page();
    window->show();
    AppOverlay::install(window);
    QTimer::singleShot(300, window, [window, mode] {
        if (mode == "dialog") {
            showAppConfirmDialog(window, "Supprimer le produit",
                                 "Voulez-vous vraiment supprimer « Produit 3 » ? Cette action est définitive.",
                                 "Supprimer", [](DialogPage* d) -> QCoro::Task<> {
                                     d->close();
                                     co_return;
                                 });
        } else if (mode == "calculator") {
            showCalculatorPopup(window);
            QTimer::singleShot(400, window, [window] {
                const auto pages = DialogPage::openPages(window);
                if (pages.isEmpty())
                    return;
                auto* calc = pages.last()->findChild<SimpleCalculator*>();
                for (int d : {1, 2, 5, 0})
                    calc->controller()->addDigit(d);
                calc->controller()->setMultiplicationOp();
                calc->controller()->addDigit(3);
                calc->controller()->operate();
                calc->controller()->setAdditionOp();
                calc->controller()->addDigit(2);
                calc->controller()->addDigit(5);
            });
        } else if (mode == "toast") {
            AppOverlay::showSuccess("Ajouté avec succès", 60000);
            AppOverlay::showSnackBar("Produit supprimé", 60000, window);
        }
    });
    return app.exec();
}
