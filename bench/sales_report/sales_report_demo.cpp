// The sale list's cancel and delete confirmations and the sales report's
// preview, over a window at the sizes people use, for a shop signed in on a
// private tindrel-cloud; saves a picture of each.
#include "demo_support.h"
#include "screens/sale_hooks/sale_hooks.h"
#include "screens/sale_hooks/sales_report_hook.h"
#include "screens/sales_report/view_sales_pdf.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/navigator.h"
#include "shell/overlay/app_overlay.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

using namespace tindrel;
using namespace tindrel::shell;

namespace {

SaleTransactionModel sale(const QString& date, double total, double due) {
    SaleTransactionModel s;
    s.invoiceNumber = QStringLiteral("1042");
    s.customerName = QStringLiteral("Koffi Yao");
    s.customerPhone = QStringLiteral("0102030405");
    s.purchaseDate = date;
    s.totalAmount = total;
    s.dueAmount = due;
    return s;
}

QList<SaleTransactionModel> reportSales() {
    QList<SaleTransactionModel> out;
    for (int i = 0; i < 60; ++i)
        out << sale(QStringLiteral("2026-%1-%2 10:00:00.000")
                        .arg(3 - i / 25, 2, 10, QLatin1Char('0'))
                        .arg(28 - i % 25, 2, 10, QLatin1Char('0')),
                    1500 + 250.5 * i, i % 7 == 0 ? 500 : 0);
    out << sale(QStringLiteral("2025-12-24 18:00:00.000"), 125000, 0);
    return out;
}

void closeDialogs(QWidget* window) {
    for (DialogPage* page : DialogPage::openPages(window))
        page->close();
    QTest::qWait(DialogPage::kTransitionMs + 100);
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
    bench::openDemoShop(harness);
    PersonalInformationModel profile;
    profile.companyName = QStringLiteral("Boutique Awa");
    profile.phoneNumber = std::string("0700000000");

    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        const QString suffix = QStringLiteral("_%1x%2.png").arg(size.width()).arg(size.height());
        QWidget window;
        window.resize(size);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* nav = new Navigator([](const QString&, const QVariant&) { return new QWidget; }, &window);
        nav->setAnimated(false);
        nav->pushPage(new QWidget);
        layout->addWidget(nav);
        window.show();
        AppOverlay::install(&window);

        sales::runSaleCancel(nav->currentPage(), QStringLiteral("k1"), sale("2026-03-04 10:00:00.000", 125000, 2500),
                             {}, {});
        QTest::qWait(800);
        window.grab().save(out + "/sale_cancel_confirm" + suffix);
        closeDialogs(&window);
        sales::runSaleDelete(nav->currentPage(), QStringLiteral("k1"), sale("2026-03-04 10:00:00.000", 125000, 0), {},
                             {});
        QTest::qWait(800);
        window.grab().save(out + "/sale_delete_confirm" + suffix);
        closeDialogs(&window);

        sales::openSalesReport(nav->currentPage(), reportSales(), profile);
        QTest::qWait(2500);
        window.grab().save(out + "/sales_report_preview" + suffix);
    }
    return 0;
}
