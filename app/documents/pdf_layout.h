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
    QString family;    // empty: the document's family
    bool clip = false; // one line, cut at the box's edges instead of wrapped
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
    int rowsPerPage = 0;             // 0: as many as fit
    QColor stripe = Qt::transparent; // background of every second data row, from the second
    Qt::Alignment cellVertical = Qt::AlignTop;
};

struct PdfFooter {
    // %1: page number, %2: page count.
    QString pattern = QStringLiteral("Page %1 / %2");
    PdfTextStyle style{8, false, QColor(0x61, 0x61, 0x61), Qt::AlignHCenter};
};

// A composed piece of a page (text, bars, rows, columns, boxes): given a
// width it knows its height, then paints itself in the rectangle it gets.
// Built with the functions of namespace pdf below; shared and immutable.
struct PdfNode;
using PdfItem = std::shared_ptr<const PdfNode>;

struct PdfFlexItem {
    PdfItem item;
    qreal flex = 0; // 0: as wide as its content; else a share of the row's free width
};

enum class PdfJustify { Start, Center, End, SpaceBetween };

struct PdfBoxStyle {
    QMarginsF padding; // inside the background
    QMarginsF margin;  // outside it
    QColor background = Qt::transparent;
    qreal radius = 0;
    qreal width = 0;     // 0: as wide as its content, or as given by the parent
    qreal minWidth = 0;  // with no width: the content's width, at least this
    qreal minHeight = 0; // of the background
};

namespace pdf {
// A paragraph wrapped to the width it is given; as wide as its widest line.
PdfItem text(const QString& text, const PdfTextStyle& style = {});
// Empty room.
PdfItem space(qreal width, qreal height);
// A filled band `height` high: `width` wide, or filling what it is given when 0.
PdfItem bar(const QColor& color, qreal height, qreal width = 0);
// A picture drawn in a disc, scaled to cover it and centred.
PdfItem circleImage(const QImage& image, qreal diameter);
PdfItem image(const QImage& image, const QSizeF& size);
// A picture whole, never cut: scaled to fit `bounds` with its proportions kept,
// as large as that allows. A null picture takes no room.
PdfItem fittedImage(const QImage& image, const QSizeF& bounds);
PdfItem box(PdfItem child, const PdfBoxStyle& style);
// Children side by side. Flexible ones share the free width; without any,
// `justify` places the free width. Each child is placed vertically in the
// row's height by `vertical`.
PdfItem row(const QList<PdfFlexItem>& children, qreal spacing = 0, PdfJustify justify = PdfJustify::Start,
            Qt::Alignment vertical = Qt::AlignTop);
// Children one under the other, each as wide as its content and placed by
// `horizontal`; Qt::AlignJustify stretches them to the column's width.
PdfItem column(const QList<PdfItem>& children, qreal spacing = 0, Qt::Alignment horizontal = Qt::AlignJustify);
} // namespace pdf

class PdfDocument {
public:
    explicit PdfDocument(const PdfPageFormat& format = PdfPageFormat::a4());
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // The family documents are set in: Inter when the system has it, else DejaVu Sans.
    static QString fontFamily();
    // A sans with the metrics of the standard PDF Helvetica (Liberation Sans or
    // Nimbus Sans), embedded like any other font; fontFamily() when neither is
    // installed.
    static QString helveticaFamily();
    // The family of every style that names none.
    void setFontFamily(const QString& family);

    void setTitle(const QString& title);
    void setCreator(const QString& creator);
    // A bordered frame `inset` points inside the margins on every page; the
    // flow then runs inside the frame.
    void setPageFrame(qreal inset, const QColor& color = Qt::black, qreal width = 1);
    // A line drawn at the top of every page before the flow, e.g. the shop's name.
    void setPageHeader(const QString& text, const PdfTextStyle& style, qreal gapBelow = 0);
    void setFooter(const PdfFooter& footer);
    // Pieces drawn at the top and at the bottom of every page, inside the
    // margins; the flow runs between them, further inset by `flowMargins`.
    void setPageHeader(PdfItem header);
    void setPageFooter(PdfItem footer);
    void setFlowMargins(const QMarginsF& margins);

    // Flow blocks, in order.
    void text(const QString& text, const PdfTextStyle& style = {}); // wrapped paragraph
    void space(qreal points);
    void rule(qreal thickness = 1, const QColor& color = Qt::black);
    void image(const QImage& image, const QSizeF& size, Qt::Alignment alignment = Qt::AlignLeft);
    void table(const QList<PdfTableColumn>& columns, const QList<QStringList>& rows, const PdfTableStyle& style = {});
    void pageBreak();
    // A new page, and every page after it, in `format` (a report's sections on
    // other paper than its cover).
    void pageBreak(const PdfPageFormat& format);
    // A piece kept whole: it starts a new page when it does not fit below.
    void block(PdfItem item);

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
