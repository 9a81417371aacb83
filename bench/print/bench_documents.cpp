// Time to build the A4 invoice of a long sale and a sale ticket, next to
// writing the same number of empty pages with QPdfWriter: the ratio is what
// counts. Run by hand:
//   QT_QPA_PLATFORM=offscreen bench_documents [lines] [rounds] [output folder]
// With an output folder it also leaves one of each document there as PDF
// (bench/print/documents.sh renders them as pictures).
#include "documents/invoice_documents.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <cstdio>
#include <functional>

using namespace tindrel;

namespace {

PersonalInformationModel shop() {
    PersonalInformationModel p;
    p.companyName = QStringLiteral("Boutique Ébène & Fils");
    p.countryName = QStringLiteral("Rue 12, Cocody, Abidjan");
    p.phoneNumber = std::string("+225 07 12 34 56");
    return p;
}

SaleTransactionModel sale(int lines) {
    const QStringList names{"Riz parfumé 25 kg",    "Huile d'arachide 5 L", "Sucre en poudre 1 kg",
                            "Lait concentré sucré", "Savon de Marseille",   "Thé vert à la menthe 250 g"};
    SaleTransactionModel s;
    s.customerName = QStringLiteral("Aïcha Koné");
    s.customerPhone = QStringLiteral("0707070707");
    s.invoiceNumber = QStringLiteral("1042");
    s.purchaseDate = QStringLiteral("2024-03-05 14:30:00.000");
    s.paymentType = QStringLiteral("Espèces");
    s.sellerName = QStringLiteral("Mariam");
    QList<AddToCartModel> list;
    double total = 0;
    for (int i = 0; i < lines; ++i) {
        AddToCartModel line;
        line.productName = names.at(i % names.size());
        const double price = 500 + (i % 7) * 250 + (i % 3 == 0 ? 0.5 : 0);
        line.subTotal = Json(toStdString(QString::number(price)));
        line.quantity = 1 + i % 4;
        total += price * double(line.quantity);
        list.append(line);
    }
    s.productList = list;
    s.vat = 0;
    s.serviceCharge = 0;
    s.discountAmount = 500;
    s.totalAmount = total - 500;
    s.amountReceipt = total;
    s.returnAmount = 500;
    s.dueAmount = 0;
    return s;
}

double emptyPagesMs(const QPageSize& size, int pages, int rounds) {
    QElapsedTimer timer;
    timer.start();
    for (int r = 0; r < rounds; ++r) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageSize(size);
        QPainter painter(&writer);
        for (int p = 1; p < pages; ++p)
            writer.newPage();
        painter.end();
    }
    return double(timer.nsecsElapsed()) / 1e6 / rounds;
}

double documentMs(const std::function<PdfResult()>& make, int rounds, QByteArray* bytes) {
    QElapsedTimer timer;
    timer.start();
    for (int r = 0; r < rounds; ++r)
        *bytes = make().bytes;
    return double(timer.nsecsElapsed()) / 1e6 / rounds;
}

int pagesOf(const QByteArray& pdf) {
    return int(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "));
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const int lines = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 10;
    const QString out = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();

    const SaleTransactionModel big = sale(lines);
    const SaleTransactionModel small = sale(3);
    // Warm the fonts once, as a running program has.
    QByteArray invoice;
    QByteArray ticket;
    documentMs([&] { return saleTicket(small, shop()); }, 1, &ticket);

    const double invoiceMs = documentMs([&] { return saleInvoiceA4(big, shop()); }, rounds, &invoice);
    const double ticketMs = documentMs([&] { return saleTicket(small, shop()); }, rounds, &ticket);
    const int invoicePages = pagesOf(invoice);
    const int ticketPages = pagesOf(ticket);
    const double emptyA4 = emptyPagesMs(QPageSize(QPageSize::A4), invoicePages, rounds);
    const double emptyTicket = emptyPagesMs(QPageSize(QSizeF(80, 200), QPageSize::Millimeter), ticketPages, rounds);

    std::printf("A4 invoice, %d lines: %d pages, %.1f ms (empty pages: %.2f ms, ratio %.0f)\n", lines, invoicePages,
                invoiceMs, emptyA4, invoiceMs / emptyA4);
    std::printf("ticket, 3 lines: %d page(s), %.1f ms (empty pages: %.2f ms, ratio %.0f)\n", ticketPages, ticketMs,
                emptyTicket, ticketMs / emptyTicket);

    if (!out.isEmpty()) {
        QDir().mkpath(out);
        auto save = [&](const QString& name, const QByteArray& bytes) {
            QFile file(QDir(out).filePath(name));
            if (file.open(QIODevice::WriteOnly))
                file.write(bytes);
        };
        save(QStringLiteral("sale_ticket.pdf"), saleTicket(sale(5), shop()).bytes);
        save(QStringLiteral("sale_invoice_a4.pdf"), saleInvoiceA4(sale(12), shop()).bytes);
        save(QStringLiteral("sale_invoice_a4_long.pdf"), invoice);
        DueTransactionModel due;
        due.customerName = QStringLiteral("Aïcha Koné");
        due.customerPhone = QStringLiteral("0707070707");
        due.invoiceNumber = QStringLiteral("17");
        due.purchaseDate = QStringLiteral("2024-03-05T09:05:00");
        due.totalDue = 5000;
        due.payDueAmount = 2000;
        due.amountReceipt = 2500;
        due.returnAmount = 500;
        due.dueAmountAfterPay = 3000;
        due.paymentType = QStringLiteral("Espèces");
        save(QStringLiteral("due_receipt_a4.pdf"), dueReceiptA4(due, shop()).bytes);
        save(QStringLiteral("due_ticket.pdf"), dueTicket(due, shop()).bytes);
        std::printf("documents in %s\n", qPrintable(out));
    }
    return 0;
}
