/*
 * Builds small documents with PdfDocument, turns them into bytes with toPdf() and reads those
 * bytes back through the pdf_test helpers. The checks cover page counts, text order, page size,
 * fonts and images. Every test starts from its own document, queues its content, calls toPdf() and
 * only then asks pageCount(), so no state passes from one test to another. The table tests share
 * one set of columns and one row generator, and the strings they look for follow from those two
 * helpers.
 */
#include "documents/pdf_layout.h"
#include "pdf_text.h"

#include <QtTest>

using namespace tindrel;

class TstPdfLayout : public QObject {
    Q_OBJECT

private:
    // Row i holds "Ligne<i>" and "Valeur<i * 10>", so row 3 reads back as "Ligne3 Valeur30".
    // Numbering starts at 1, which makes count the number of the last row as well; a count of 0
    // gives an empty list.
    static QList<QStringList> numberedRows(int count) {
        QList<QStringList> rows;
        for (int i = 1; i <= count; ++i)
            rows.append({QStringLiteral("Ligne%1").arg(i), QStringLiteral("Valeur%1").arg(i * 10)});
        return rows;
    }
    // The two titles read back from a page as "Article Montant", the string the table tests use to
    // recognise a header row. Renaming a column here means changing those checks too.
    static QList<PdfTableColumn> columns() {
        return {{QStringLiteral("Article"), 2}, {QStringLiteral("Montant"), 1, Qt::AlignRight}};
    }

private slots:
    void emptyDocumentHasNoPages() {
        PdfDocument doc;
        // A document with no content gives empty bytes, not a file with one blank page.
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
        // The count the document reports and the count read from the finished bytes are separate
        // sources and must agree.
        QCOMPARE(pdf_test::pageCount(pdf), doc.pageCount());

        const QString first = pdf_test::normalisedPage(pdf, 1);
        const QString second = pdf_test::normalisedPage(pdf, 2);
        QVERIFY2(first.contains(QStringLiteral("Inventaire")), qPrintable(first));
        QVERIFY2(first.contains(QStringLiteral("Article Montant")), qPrintable(first));
        QVERIFY2(first.contains(QStringLiteral("Ligne1 Valeur10")), qPrintable(first));
        // The header row belongs to the table and comes back on page 2, while the title was queued
        // as a text of its own and must stay on page 1.
        QVERIFY2(second.contains(QStringLiteral("Article Montant")), qPrintable(second));
        QVERIFY2(!second.contains(QStringLiteral("Inventaire")), qPrintable(second));
        // Every row once, in order, across the pages.
        const QString all = pdf_test::normalisedText(pdf);
        // The comparison below is strict, so even row 1 has to start after index 0. It does,
        // because the title and the header row come before it.
        qsizetype at = 0;
        for (int i = 1; i <= 40; ++i) {
            const QString row = QStringLiteral("Ligne%1 Valeur%2").arg(i).arg(i * 10);
            // The space after the row number keeps rows apart: "Ligne1 Valeur10" is not found
            // inside "Ligne10 Valeur100", so a count of 1 is exact for each row.
            QCOMPARE(all.count(row), 1);
            const qsizetype found = all.indexOf(row);
            QVERIFY(found > at);
            at = found;
        }
    }

    // The expected page count is rows divided by perPage, rounded up: 5 / 5 gives 1, 6 / 5 gives 2
    // and 11 / 5 gives 3. The first case guards against an extra page when the last one is exactly
    // full.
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
        // (pages - 1) * perPage is the last row of the page before. With 11 rows at 5 a page that
        // is row 10, which must not have slipped onto page 3. With a single page it is row 0,
        // which numberedRows() does not make. The trailing space keeps "Ligne1 " from matching
        // "Ligne10 ".
        QVERIFY(!last.contains(QStringLiteral("Ligne%1 ").arg((pages - 1) * perPage)));
    }

    void paragraphsImagesRulesAndFooter() {
        PdfDocument doc(PdfPageFormat::usLegal());
        // A default PdfFooter is enough to get the "Page 1 / 2" text checked below. The total in
        // it is known only once all pages are laid out.
        doc.setFooter(PdfFooter{});
        QImage image(40, 20, QImage::Format_ARGB32);
        image.fill(Qt::red);
        doc.image(image, QSizeF(40, 20), Qt::AlignHCenter);
        doc.rule(1, Qt::gray);
        // Markup stays text.
        const QString words = QStringLiteral("<b>Boutique</b> ") + QStringLiteral("mot ").repeated(300);
        doc.text(words, {11});
        // The 300 words have to wrap yet still fit on page 1. The second page must come from this
        // break alone, since the test expects exactly 2.
        doc.pageBreak();
        doc.text(QStringLiteral("Fin"));
        const QByteArray pdf = doc.toPdf();
        QCOMPARE(doc.pageCount(), 2);
        // US legal is 8.5 by 14 inches, and at 72 points an inch that is 612 by 1008.
        QCOMPARE(pdf_test::pageSize(pdf), QStringLiteral("612 x 1008 pts"));
        const QString first = pdf_test::normalisedPage(pdf, 1);
        QVERIFY2(first.contains(QStringLiteral("<b>Boutique</b>")), qPrintable(first));
        // Wrapped: the paragraph spans several lines.
        QVERIFY(first.count(QLatin1Char('\n')) > 5);
        QVERIFY2(first.contains(QStringLiteral("Page 1 / 2")), qPrintable(first));
        QVERIFY(pdf_test::normalisedPage(pdf, 2).contains(QStringLiteral("Page 2 / 2")));
        pdf_test::PdfFile f(pdf);
        const QString images = pdf_test::runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), f.path()});
        // Matches a row of the pdfimages table: page 1, any image number, type "image", then width
        // 40 and height 20. The picture must therefore be stored with its own pixel size.
        QVERIFY2(images.contains(QRegularExpression(QStringLiteral("\\n\\s+1\\s+\\d+\\s+image\\s+40\\s+20\\s"))),
                 qPrintable(images));
    }

    void longParagraphContinuesOnNextPage() {
        PdfDocument doc(PdfPageFormat::roll80mm(300));
        QStringList words;
        // Each word is different, so a lost, doubled or swapped word shows up when the lists are
        // compared.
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
        // Splitting at any whitespace makes line and page breaks irrelevant; mid(1) drops the
        // title, leaving just the paragraph's words.
        QCOMPARE(read.mid(1), words);
    }

    void fontsAreEmbedded() {
        PdfDocument doc;
        doc.text(QStringLiteral("Café crème"));
        const QByteArray pdf = doc.toPdf();
        pdf_test::PdfFile f(pdf);
        const QString fonts = pdf_test::runTool(QStringLiteral("pdffonts"), {f.path()});
        // PDF font names carry no spaces, so they are removed from the family name before
        // searching. A substring search also allows for the prefix that embedded subsets put
        // before the name.
        QVERIFY2(fonts.contains(PdfDocument::fontFamily().remove(QLatin1Char(' '))), qPrintable(fonts));
        QVERIFY2(fonts.contains(QStringLiteral(" yes ")), qPrintable(fonts));
        QVERIFY(pdf_test::normalisedText(pdf).contains(QStringLiteral("Café crème")));
    }

    void piecesOnEveryPageAroundAFlowingTable() {
        PdfDocument doc(PdfPageFormat{QPageSize(QPageSize::A4), QMarginsF()});
        doc.setPageHeader(pdf::box(pdf::row({{pdf::text(QStringLiteral("EN-TÊTE"))}, {pdf::bar(Qt::blue, 20), 1}}),
                                   PdfBoxStyle{QMarginsF(20, 20, 20, 20)}));
        doc.setPageFooter(pdf::text(QStringLiteral("PIED DE PAGE"), {8}));
        // The page format has no margins, so the flow needs its own: 20 at the left, right and
        // bottom, and 0 at the top. The header box brings its own 20 of padding.
        doc.setFlowMargins(QMarginsF(20, 0, 20, 20));
        PdfTableStyle style;
        style.stripe = QColor(0xF5, 0xF5, 0xF5);
        style.rowRuleWidth = 0;
        doc.table(columns(), numberedRows(100), style);
        const QByteArray pdf = doc.toPdf();
        QVERIFY(doc.pageCount() >= 2);
        for (int p = 1; p <= doc.pageCount(); ++p) {
            const QString page = pdf_test::normalisedPage(pdf, p);
            QVERIFY2(page.contains(QStringLiteral("EN-TÊTE")), qPrintable(page));
            QVERIFY2(page.contains(QStringLiteral("PIED DE PAGE")), qPrintable(page));
            QVERIFY2(page.contains(QStringLiteral("Article Montant")), qPrintable(page));
            // The flow stays between the pieces.
            QVERIFY(page.indexOf(QStringLiteral("EN-TÊTE")) < page.indexOf(QStringLiteral("Article Montant")));
            QVERIFY(page.indexOf(QStringLiteral("Ligne")) < page.indexOf(QStringLiteral("PIED DE PAGE")));
        }
        const QString all = pdf_test::normalisedText(pdf);
        // The newline in the pattern makes each row end right after its value, so the footer or a
        // following row cannot run into it, not even at a page end.
        for (int i = 1; i <= 100; ++i)
            QCOMPARE(all.count(QStringLiteral("Ligne%1 Valeur%2\n").arg(i).arg(i * 10)), 1);
    }

    void rowsAndColumns() {
        PdfDocument doc;
        // The space between the two cells reads back as a single blank, which is why "Gauche
        // Droite" is expected on one line.
        doc.block(pdf::row({{pdf::text(QStringLiteral("Gauche"))}, {pdf::text(QStringLiteral("Droite"))}}, 0,
                           PdfJustify::SpaceBetween));
        doc.block(pdf::column({pdf::text(QStringLiteral("Haut")), pdf::text(QStringLiteral("Bas"))}, 4));
        // A flexible cell wraps its text within its share; the fixed one keeps its width.
        PdfBoxStyle fixed;
        fixed.width = 100;
        doc.block(pdf::row({{pdf::text(QStringLiteral("mot ").repeated(60)), 1},
                            {pdf::box(pdf::text(QStringLiteral("Fixe")), fixed)}}));
        const QByteArray pdf = doc.toPdf();
        QCOMPARE(doc.pageCount(), 1);
        const QString text = pdf_test::normalisedText(pdf);
        QVERIFY2(text.contains(QStringLiteral("Gauche Droite")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Haut\nBas")), qPrintable(text));
        // "Fixe" follows directly after a "mot" because the fixed cell stands beside a line of the
        // wrapped text, not below it. The count of 60 then shows that wrapping dropped no word.
        QVERIFY2(text.contains(QStringLiteral("mot Fixe")), qPrintable(text));
        QCOMPARE(text.count(QStringLiteral("mot")), 60);
    }

    void blockKeptWholeOnTheNextPage() {
        PdfDocument doc(PdfPageFormat::a4());
        // 500 of space and a box at least 300 high make 800, while an A4 page is 842 points high
        // before its margins. The box does not fit in what is left, so it must move to page 2 as a
        // whole.
        doc.space(500);
        PdfBoxStyle tall;
        tall.minHeight = 300;
        tall.background = Qt::lightGray;
        doc.block(pdf::box(pdf::text(QStringLiteral("Bloc entier")), tall));
        const QByteArray pdf = doc.toPdf();
        QCOMPARE(doc.pageCount(), 2);
        QVERIFY(pdf_test::normalisedPage(pdf, 2).contains(QStringLiteral("Bloc entier")));
    }

    void helveticaSubstituteIsEmbeddedAndPrintsAccents() {
        PdfDocument doc;
        // The family is set before the block is added, and the pdffonts check below looks for this
        // family instead of the default one.
        doc.setFontFamily(PdfDocument::helveticaFamily());
        doc.block(pdf::text(QStringLiteral("Montant réçu N° 12 — Reçu de: Éloïse"), {7, true}));
        const QByteArray pdf = doc.toPdf();
        pdf_test::PdfFile f(pdf);
        const QString fonts = pdf_test::runTool(QStringLiteral("pdffonts"), {f.path()});
        QVERIFY2(fonts.contains(PdfDocument::helveticaFamily().remove(QLatin1Char(' '))), qPrintable(fonts));
        QVERIFY2(fonts.contains(QStringLiteral(" yes ")), qPrintable(fonts));
        QVERIFY(pdf_test::normalisedText(pdf).contains(QStringLiteral("Montant réçu N° 12 — Reçu de: Éloïse")));
    }
};

QTEST_MAIN(TstPdfLayout)
#include "tst_pdf_layout.moc"
