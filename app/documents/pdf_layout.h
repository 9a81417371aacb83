#pragma once

// The layout kit every printed document builds on: a flow of blocks (text,
// spacing, rules, images, tables) poured onto pages of a given size, then
// painted with QPdfWriter. Units are PDF points throughout. Text is always
// drawn as plain text.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <memory>

namespace tindrel {

// What a document builder hands back.
struct PdfResult {
    QByteArray bytes; // empty for a document without pages
    QString error;    // a French text when the document could not be built
    bool ok() const { return error.isEmpty(); }
};

struct PdfPageFormat {
    QPageSize pageSize = QPageSize(QPageSize::A4);
    QMarginsF margins; // points

    static PdfPageFormat a4();      // margins of 2 cm
    static PdfPageFormat usLegal(); // 612 x 1008 points, margins of 1 inch
    // A receipt roll 80 mm wide; `heightPt` is the length of paper to cut.
    static PdfPageFormat roll80mm(qreal heightPt, qreal marginPt = 8);
};

struct PdfTextStyle {
    qreal pointSize = 12;
    bool bold = false;
    QColor color = Qt::black;
    Qt::Alignment alignment = Qt::AlignLeft;
    QMarginsF padding; // around the text, inside the block
    QColor background = Qt::transparent;
};

struct PdfTableColumn {
    QString title;
    qreal flex = 1; // share of the table's width
    Qt::Alignment alignment = Qt::AlignLeft;
    // As wide as its widest text, title included, so figures are never wrapped or
    // cut; the other columns share what is left by flex.
    bool fitContent = false;
};

struct PdfTableStyle {
    PdfTextStyle header{10, true};
    qreal headerHeight = 0; // 0: as tall as its text
    qreal gapAfterHeader = 0;
    PdfTextStyle cell{9};
    qreal cellPaddingX = 3;
    qreal cellPaddingY = 2;
    QColor rowRuleColor = QColor(0x9E, 0x9E, 0x9E);
    qreal rowRuleWidth = 1; // 0: no line under each row
    bool repeatHeader = true;
    int rowsPerPage = 0; // 0: as many as fit
};

struct PdfFooter {
    // %1: page number, %2: page count.
    QString pattern = QStringLiteral("Page %1 / %2");
    PdfTextStyle style{8, false, QColor(0x61, 0x61, 0x61), Qt::AlignHCenter};
};

class PdfDocument {
public:
    explicit PdfDocument(const PdfPageFormat& format = PdfPageFormat::a4());
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // The family documents are set in: Inter when the system has it, else DejaVu Sans.
    static QString fontFamily();

    void setTitle(const QString& title);
    void setCreator(const QString& creator);
    // A bordered frame `inset` points inside the margins on every page; the
    // flow then runs inside the frame.
    void setPageFrame(qreal inset, const QColor& color = Qt::black, qreal width = 1);
    // A line drawn at the top of every page before the flow, e.g. the shop's name.
    void setPageHeader(const QString& text, const PdfTextStyle& style, qreal gapBelow = 0);
    void setFooter(const PdfFooter& footer);

    // Flow blocks, in order.
    void text(const QString& text, const PdfTextStyle& style = {}); // wrapped paragraph
    void space(qreal points);
    void rule(qreal thickness = 1, const QColor& color = Qt::black);
    void image(const QImage& image, const QSizeF& size, Qt::Alignment alignment = Qt::AlignLeft);
    void table(const QList<PdfTableColumn>& columns, const QList<QStringList>& rows, const PdfTableStyle& style = {});
    void pageBreak();

    // Lays out and paints. A document without blocks gives no bytes (and no pages).
    QByteArray toPdf();
    bool writeToFile(const QString& path);
    // Pages of the last toPdf().
    int pageCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tindrel
