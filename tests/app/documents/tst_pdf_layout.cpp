#include "documents/pdf_layout.h"
#include "pdf_text.h"

#include <QtTest>

using namespace tindrel;

class TstPdfLayout : public QObject {
    Q_OBJECT

private:
    static QList<QStringList> numberedRows(int count) {
        QList<QStringList> rows;
        for (int i = 1; i <= count; ++i)
            rows.append({QStringLiteral("Ligne%1").arg(i), QStringLiteral("Valeur%1").arg(i * 10)});
        return rows;
    }
    static QList<PdfTableColumn> columns() {
        return {{QStringLiteral("Article"), 2}, {QStringLiteral("Montant"), 1, Qt::AlignRight}};
    }

private slots:
    void emptyDocumentHasNoPages() {
        PdfDocument doc;
        QVERIFY(doc.toPdf().isEmpty());
        QCOMPARE(doc.pageCount(), 0);
    }

    void tableFlowsOntoNextPageWithHeaderRepeated() {
        // A short page so a few dozen rows overflow it.
        PdfDocument doc(PdfPageFormat::roll80mm(200));
        doc.text(QStringLiteral("Inventaire"), {14, true});
        doc.table(columns(), numberedRows(40));
        const QByteArray pdf = doc.toPdf();
        QVERIFY(!pdf.isEmpty());
        QVERIFY(doc.pageCount() >= 2);
        QCOMPARE(pdf_test::pageCount(pdf), doc.pageCount());

        const QString first = pdf_test::normalisedPage(pdf, 1);
        const QString second = pdf_test::normalisedPage(pdf, 2);
        QVERIFY2(first.contains(QStringLiteral("Inventaire")), qPrintable(first));
        QVERIFY2(first.contains(QStringLiteral("Article Montant")), qPrintable(first));
        QVERIFY2(first.contains(QStringLiteral("Ligne1 Valeur10")), qPrintable(first));
        QVERIFY2(second.contains(QStringLiteral("Article Montant")), qPrintable(second));
        QVERIFY2(!second.contains(QStringLiteral("Inventaire")), qPrintable(second));
        // Every row once, in order, across the pages.
        const QString all = pdf_test::normalisedText(pdf);
        qsizetype at = 0;
        for (int i = 1; i <= 40; ++i) {
            const QString row = QStringLiteral("Ligne%1 Valeur%2").arg(i).arg(i * 10);
            QCOMPARE(all.count(row), 1);
            const qsizetype found = all.indexOf(row);
            QVERIFY(found > at);
            at = found;
        }
    }

    void fixedRowsPerPage_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("perPage");
        QTest::addColumn<int>("pages");
        QTest::newRow("exactly one page") << 5 << 5 << 1;
        QTest::newRow("one over") << 6 << 5 << 2;
        QTest::newRow("three pages") << 11 << 5 << 3;
    }
    void fixedRowsPerPage() {
        QFETCH(int, rows);
        QFETCH(int, perPage);
        QFETCH(int, pages);
        PdfDocument doc(PdfPageFormat::a4());
        PdfTableStyle style;
        style.rowsPerPage = perPage;
        doc.table(columns(), numberedRows(rows), style);
        const QByteArray pdf = doc.toPdf();
        QCOMPARE(doc.pageCount(), pages);
        QCOMPARE(pdf_test::pageCount(pdf), pages);
        const QString last = pdf_test::normalisedPage(pdf, pages);
        QVERIFY2(last.contains(QStringLiteral("Article Montant")), qPrintable(last));
        QVERIFY2(last.contains(QStringLiteral("Ligne%1 ").arg(rows)), qPrintable(last));
        QVERIFY(!last.contains(QStringLiteral("Ligne%1 ").arg((pages - 1) * perPage)));
    }

    void paragraphsImagesRulesAndFooter() {
        PdfDocument doc(PdfPageFormat::usLegal());
        doc.setFooter(PdfFooter{});
        QImage image(40, 20, QImage::Format_ARGB32);
        image.fill(Qt::red);
        doc.image(image, QSizeF(40, 20), Qt::AlignHCenter);
        doc.rule(1, Qt::gray);
        // Markup stays text.
        const QString words = QStringLiteral("<b>Boutique</b> ") + QStringLiteral("mot ").repeated(300);
        doc.text(words, {11});
        doc.pageBreak();
        doc.text(QStringLiteral("Fin"));
        const QByteArray pdf = doc.toPdf();
        QCOMPARE(doc.pageCount(), 2);
        QCOMPARE(pdf_test::pageSize(pdf), QStringLiteral("612 x 1008 pts"));
        const QString first = pdf_test::normalisedPage(pdf, 1);
        QVERIFY2(first.contains(QStringLiteral("<b>Boutique</b>")), qPrintable(first));
        // Wrapped: the paragraph spans several lines.
        QVERIFY(first.count(QLatin1Char('\n')) > 5);
        QVERIFY2(first.contains(QStringLiteral("Page 1 / 2")), qPrintable(first));
        QVERIFY(pdf_test::normalisedPage(pdf, 2).contains(QStringLiteral("Page 2 / 2")));
        pdf_test::PdfFile f(pdf);
        const QString images = pdf_test::runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), f.path()});
        QVERIFY2(images.contains(QRegularExpression(QStringLiteral("\\n\\s+1\\s+\\d+\\s+image\\s+40\\s+20\\s"))),
                 qPrintable(images));
    }

    void longParagraphContinuesOnNextPage() {
        PdfDocument doc(PdfPageFormat::roll80mm(300));
        QStringList words;
        for (int i = 1; i <= 400; ++i)
            words.append(QStringLiteral("w%1").arg(i));
        doc.text(QStringLiteral("Titre"), {14, true});
        doc.text(words.join(QLatin1Char(' ')), {10});
        const QByteArray pdf = doc.toPdf();
        QVERIFY(doc.pageCount() >= 3);
        QCOMPARE(pdf_test::pageCount(pdf), doc.pageCount());
        // Every word once, in order, none lost at a page end.
        const QStringList read =
            pdf_test::normalisedText(pdf).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        QCOMPARE(read.first(), QStringLiteral("Titre"));
        QCOMPARE(read.mid(1), words);
    }

    void fontsAreEmbedded() {
        PdfDocument doc;
        doc.text(QStringLiteral("Café crème"));
        const QByteArray pdf = doc.toPdf();
        pdf_test::PdfFile f(pdf);
        const QString fonts = pdf_test::runTool(QStringLiteral("pdffonts"), {f.path()});
        QVERIFY2(fonts.contains(PdfDocument::fontFamily().remove(QLatin1Char(' '))), qPrintable(fonts));
        QVERIFY2(fonts.contains(QStringLiteral(" yes ")), qPrintable(fonts));
        QVERIFY(pdf_test::normalisedText(pdf).contains(QStringLiteral("Café crème")));
    }
};

QTEST_MAIN(TstPdfLayout)
#include "tst_pdf_layout.moc"
