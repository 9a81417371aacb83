// Shows the article purchase list against a private tindrel-cloud: the list,
// the row menu, the delete confirmation and the empty card, and saves a
// picture of each (bench/purchase_article_list/screenshots.sh).
// Arguments: the output folder, then the window size ("1366x768").
#include "core/util/json.h"
#include "demo_support.h"
#include "model/trade_models.h"
#include "provider/providers.h"
#include "screens/purchase_article_list/purchase_article_list.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/kit/table_kit.h"
#include "shell/overlay/app_overlay.h"

#include <QApplication>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace tindrel;

namespace {

// Waiting through QTest::qWait keeps the event loop running, so timers and replies are handled
// before the picture. grab() renders this window's own widget tree, which leaves out a popup that
// is a window of its own.
void shoot(QWidget* window, const QString& file, int waitMs = 1500) {
    QTest::qWait(waitMs); // entrance animations and loads
    window->grab().save(file);
}

// Builds a record from the index alone, so each run stores the same fields. Index 3 gives invoice
// 44 dated 2026-04-22 11:15, paid by "Paiment Mobile", with nothing due and the flag set.
Json purchase(int i) {
    static const QStringList suppliers{"Sodibe", "Sotrac Distribution", "Grands Moulins d'Abidjan",
                                       "Société Ivoirienne d'Emballages et de Cartonnages"};
    static const QStringList payments{"Espèce (Cash)", "Virement bancaire", "Carte de crédit ou de débit",
                                      "Paiment Mobile", "Chèque"};
    PurchaseArticleTransactionModel p;
    p.invoiceNumber = QString::number(41 + i);
    // The remainders keep each part in range: months 1 to 12, days 1 to 28 (valid in any month)
    // and hours 8 to 17. Index 5 gives 2026-06-08 13:15.
    p.purchaseDate = QStringLiteral("2026-%1-%2 %3:15:00.000")
                         .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                         .arg(1 + (i * 7) % 28, 2, 10, QLatin1Char('0'))
                         .arg(8 + i % 10, 2, 10, QLatin1Char('0'));
    p.customerName = suppliers[i % suppliers.size()];
    // The remainder by 4 matches the number of suppliers, so a supplier keeps one phone number
    // across its purchases.
    p.customerPhone = QStringLiteral("0708104%1").arg(i % 4);
    p.customerType = QStringLiteral("Fournisseur");
    p.paymentType = payments[i % payments.size()];
    // Totals run from 15000 to 90000 in steps of 15000, except index 3, the one amount with a
    // fraction.
    const double total = i == 3 ? 1250000.5 : 15000.0 * (1 + i % 6);
    // One purchase in three is half unpaid: index 2 has a total of 45000, so 22500 is due and
    // 22500 received.
    const double due = i % 3 == 2 ? total / 2 : 0;
    p.totalAmount = total;
    p.dueAmount = due;
    p.amountReceipt = total - due;
    p.returnAmount = 0;
    p.discountAmount = 0;
    // Indexes 4, 9 and 14 are left without it. The first two owe nothing while 14 still owes
    // 22500, so the missing flag occurs in both cases.
    if (i % 5 != 4) // a few stored without the flag
        p.isPaid = due <= 0;
    ArticleModel line;
    line.productName = QStringLiteral("Carton 40 x 30");
    line.productCode = QStringLiteral("A1");
    line.productStock = QStringLiteral("12");
    line.productPurchasePrice = QStringLiteral("1250");
    p.productList = QList<ArticleModel>{line};
    return p.toJson();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = bench::startDemo(app, argc, argv, TINDREL_CLOUD_PROGRAM);

    AppHarness harness;
    if (!harness.start()) {
        qCritical("%s", qPrintable(harness.errorString()));
        return 1;
    }
    const auto owner = bench::openDemoShop(harness);
    const QUrl node = harness.cloud().dbUrl(owner.uid + "/Purchase Article Transition", owner.idToken);
    Json all = Json::object();
    // Zero-padded keys, a000 to a015, sort as text in the order of the index.
    for (int i = 0; i < 16; ++i)
        all[QStringLiteral("a%1").arg(i, 3, 10, QLatin1Char('0')).toStdString()] = purchase(i);
    harness.cloud().put(node, dumpJson(all));

    QSize size(1366, 768);
    if (argc > 2) {
        // A text that does not split into exactly two parts leaves the default size.
        const QStringList parts = QString::fromLocal8Bit(argv[2]).split(QLatin1Char('x'));
        if (parts.size() == 2)
            size = QSize(parts[0].toInt(), parts[1].toInt());
    }
    const QString suffix = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());

    QWidget window;
    window.resize(size);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.show();
    shell::AppOverlay::install(&window);

    auto* screen = new PurchaseArticleList(&window);
    layout->addWidget(screen);
    PurchaseArticleListView* list = screen->view();
    // A timeout only warns; the pictures are still taken, showing whatever is on screen by then.
    if (!QTest::qWaitFor([&] { return list->loaded(); }, 20000))
        qWarning("the article purchases did not load");
    shoot(&window, out + "/purchase_article_list" + suffix + ".png");

    // The row menu of the second row, opened by a click on its button; the
    // picture is taken from the screen, the menu being a window of its own.
    {
        shell::ModernTable* table = list->table();
        const QList<int> widths = table->columnWidths();
        // The click point is the sum of the widths left of the actions column plus half of its
        // own: with 300 before it and a width of 60, x is 330. Row 1 is the second row, counted
        // from zero.
        int x = 0;
        for (int c = 0; c < PurchaseArticleListView::kActionsColumn; ++c)
            x += widths.value(c);
        const QPoint at(x + widths.value(PurchaseArticleListView::kActionsColumn) / 2,
                        table->visualRowRect(1).center().y());
        const QString file = out + "/purchase_article_list_menu" + suffix + ".png";
        // Armed before the click, so the picture is taken even if the click blocks in an event
        // loop of the menu; closing the popup then lets it go on. The file name is captured by
        // value because the timer may fire after this block has ended.
        QTimer::singleShot(700, &window, [&window, file] {
            const QRect frame(window.mapToGlobal(QPoint(0, 0)), window.size());
            if (QScreen* s = QGuiApplication::primaryScreen())
                s->grabWindow(0).copy(frame).save(file);
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        });
        QTest::mouseClick(table->view()->viewport(), Qt::LeftButton, {}, at);
        QTest::qWait(300);
    }

    // Starts the action on the first row directly, without going through the menu.
    list->runAction(0, QStringLiteral("delete"));
    shoot(&window, out + "/purchase_article_list_delete" + suffix + ".png", 900);
    // Close the confirmation first, or it could still cover the list in the last picture.
    for (auto* page : shell::DialogPage::openPages(&window))
        page->close();
    QTest::qWait(400);

    // Overwrite the node before invalidating the provider; in the other order the new read could
    // still return the sixteen purchases.
    harness.cloud().put(node, "null");
    purchaseArticleTransitionProvider().invalidate();
    shoot(&window, out + "/purchase_article_list_empty" + suffix + ".png", 1500);
    return 0;
}
