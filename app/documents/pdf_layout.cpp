/*
 * Builds a PDF in two passes: layout turns a queued list of blocks into paint closures grouped by
 * page, then one painter replays them into the writer. The recording in between lets the footer
 * print the total page count, which is known once layout has ended. Text and tables can split over
 * pages, while a tree of nodes is measured and placed as one piece. Nodes keep no layout state: a
 * parent asks a child for its height at a given width, then hands it a rectangle to paint in.
 * Setters and block calls only store data, so they must come before toPdf() or writeToFile(),
 * which lay out the stored blocks afresh.
 */
#include "documents/pdf_layout.h"

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextLayout>
#include <cmath>
#include <functional>
#include <optional>
#include <variant>

namespace tindrel {

namespace {

// At 72 dots per inch one device unit is one PDF point, so the layout and
// the page formats share one unit.
constexpr int kResolution = 72;

// The block structs hold what a PdfDocument call was given, unmeasured, until render() lays them
// out in the order they were queued.
struct TextBlock {
    QString text;
    PdfTextStyle style;
};
struct SpaceBlock {
    qreal points = 0;
};
struct RuleBlock {
    qreal thickness = 1;
    QColor color;
};
// The size is the drawn size in points and does not depend on the image's pixel count.
struct ImageBlock {
    QImage image;
    QSizeF size;
    Qt::Alignment alignment;
};
struct TableBlock {
    QList<PdfTableColumn> columns;
    QList<QStringList> rows;
    PdfTableStyle style;
};
struct BreakBlock {
    std::optional<PdfPageFormat> format; // the following pages' format, when it changes
};
struct ItemBlock {
    PdfItem item;
};
using Block = std::variant<TextBlock, SpaceBlock, RuleBlock, ImageBlock, TableBlock, BreakBlock, ItemBlock>;

using PaintOp = std::function<void(QPainter&)>;

// A family named in the style wins over the document's family. Measuring and painting both go
// through here, so the two agree on widths and heights.
QFont fontFor(const PdfTextStyle& style, const QString& family) {
    QFont font(style.family.isEmpty() ? family : style.family);
    font.setPointSizeF(style.pointSize);
    font.setBold(style.bold);
    // Hinting would snap metrics to whole device units, which are points here.
    font.setHintingPreference(QFont::PreferNoHinting);
    // Shaping swaps in alternate glyphs (Inter's colon between digits) that
    // a PDF reader cannot map back to text, so "14:07" would read "14 07".
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

// Clipped text gets no word wrap, so a long line runs on and is cut at the edge. `extra` lets a
// table row add vertical alignment without changing the cell's style.
int textFlags(const PdfTextStyle& style, Qt::Alignment extra = {}) {
    return int(style.alignment | extra) | (style.clip ? 0 : int(Qt::TextWordWrap));
}

// Paints `text` in `rect`, background first, inside the style's padding.
void paintText(QPainter& painter, const QRectF& rect, const QString& text, const PdfTextStyle& style,
               const QString& family, Qt::Alignment extra = {}) {
    if (style.background.alpha() > 0)
        painter.fillRect(rect, style.background);
    painter.setFont(fontFor(style, family));
    painter.setPen(style.color);
    // Intersecting keeps a clip already set by an enclosing item. The clip stays on the painter
    // after this call, until its state is restored.
    if (style.clip)
        painter.setClipRect(rect, Qt::IntersectClip);
    painter.drawText(rect.marginsRemoved(style.padding), textFlags(style, extra), text);
}

// Height of the text once wrapped to `width`, padding included. The metrics are taken on the
// device that will be painted on, so the measured line breaks match the drawn ones.
qreal textHeightFor(QPaintDevice* device, const QString& family, const QString& text, const PdfTextStyle& style,
                    qreal width) {
    const QFontMetricsF metrics(fontFor(style, family), device);
    const qreal pads = style.padding.top() + style.padding.bottom();
    // Clipped text counts as one line, whatever its length.
    if (style.clip)
        return metrics.height() + pads;
    // At least one point stays, as padding wider than the column would otherwise give a negative
    // box.
    const qreal inner = qMax<qreal>(1, width - style.padding.left() - style.padding.right());
    // The box is far taller than a page so that its height does not limit the wrapped text.
    const QRectF box = metrics.boundingRect(QRectF(0, 0, inner, 1e7), textFlags(style), text);
    // Empty text still takes one line, so a blank cell or paragraph keeps its place.
    return qMax(box.height(), metrics.height()) + pads;
}

} // namespace

// What a piece needs to measure itself: the device its fonts are measured on
// and the document's family.
struct PdfNodeContext {
    // Borrowed from render(), where the writer is a local variable, so a context must not be used
    // after that call.
    QPaintDevice* device = nullptr;
    QString family;
};

// A piece that can be measured and painted. naturalWidth() is the width it would like, height()
// depends on the width it really gets, and paint() must receive that same width or wrapped text
// will not match its measured height. A node can be painted more than once, as a page header is,
// so painting is const and leaves the node unchanged.
struct PdfNode {
    virtual ~PdfNode() = default;
    virtual qreal naturalWidth(const PdfNodeContext& c) const = 0;
    virtual qreal height(const PdfNodeContext& c, qreal width) const = 0;
    virtual void paint(QPainter& p, const PdfNodeContext& c, const QRectF& rect) const = 0;
};

namespace {

struct TextNode final : PdfNode {
    QString text;
    PdfTextStyle style;
    qreal naturalWidth(const PdfNodeContext& c) const override {
        const QFontMetricsF metrics(fontFor(style, c.family), c.device);
        qreal w = 0;
        // The widest line decides. A widest line of 40.2 points gives 41 + 1 = 42 points, plus the
        // side padding.
        for (const QString& line : text.split(QLatin1Char('\n')))
            w = qMax(w, metrics.horizontalAdvance(line));
        // A little slack so the text is not wrapped again in its own width.
        return std::ceil(w) + 1 + style.padding.left() + style.padding.right();
    }
    qreal height(const PdfNodeContext& c, qreal width) const override {
        return textHeightFor(c.device, c.family, text, style, width);
    }
    // The height is worked out again from the width, so the background covers the text and its
    // padding even if `rect` is taller.
    void paint(QPainter& p, const PdfNodeContext& c, const QRectF& rect) const override {
        paintText(p, QRectF(rect.topLeft(), QSizeF(rect.width(), height(c, rect.width()))), text, style, c.family);
    }
};

struct SpaceNode final : PdfNode {
    QSizeF size;
    qreal naturalWidth(const PdfNodeContext&) const override { return size.width(); }
    qreal height(const PdfNodeContext&, qreal) const override { return size.height(); }
    void paint(QPainter&, const PdfNodeContext&, const QRectF&) const override {}
};

// A width of 0 means the bar fills the rectangle it is given. Its natural width is then 0 as well,
// so in a row it needs a flex value to be visible.
struct BarNode final : PdfNode {
    QColor color;
    qreal barHeight = 0;
    qreal width = 0;
    qreal naturalWidth(const PdfNodeContext&) const override { return width; }
    qreal height(const PdfNodeContext&, qreal) const override { return barHeight; }
    void paint(QPainter& p, const PdfNodeContext&, const QRectF& rect) const override {
        p.fillRect(QRectF(rect.left(), rect.top(), width > 0 ? width : rect.width(), barHeight), color);
    }
};

// Draws at its own size from the top left of the rectangle, whatever width the parent hands down.
struct ImageNode final : PdfNode {
    QImage image;
    QSizeF size;
    bool circle = false;
    qreal naturalWidth(const PdfNodeContext&) const override { return size.width(); }
    qreal height(const PdfNodeContext&, qreal) const override { return size.height(); }
    void paint(QPainter& p, const PdfNodeContext&, const QRectF& rect) const override {
        const QRectF target(rect.topLeft(), size);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (circle) {
            QPainterPath disc;
            disc.addEllipse(target);
            // The disc is cut by the clip, not in the pixels; intersecting it keeps any clip set
            // further out.
            p.setClipPath(disc, Qt::IntersectClip);
        }
        p.drawImage(target, image);
    }
};

// A frame around one optional child: the margin lies outside the background, the padding inside
// it. Given 200 points with margins of 10 and padding of 5 on both sides, the background is 180
// wide and the child gets 170.
struct BoxNode final : PdfNode {
    PdfItem child;
    PdfBoxStyle style;
    qreal horizontal() const { return style.margin.left() + style.margin.right(); }
    qreal padX() const { return style.padding.left() + style.padding.right(); }
    qreal padY() const { return style.padding.top() + style.padding.bottom(); }
    qreal naturalWidth(const PdfNodeContext& c) const override {
        // A fixed width covers background and padding but not the margins: 100 with side margins
        // of 10 asks for 120.
        if (style.width > 0)
            return style.width + horizontal();
        return qMax(style.minWidth, (child ? child->naturalWidth(c) : 0) + padX()) + horizontal();
    }
    // A fixed width is kept even when the available width is smaller.
    qreal boxWidth(qreal width) const { return style.width > 0 ? style.width : qMax<qreal>(0, width - horizontal()); }
    qreal boxHeight(const PdfNodeContext& c, qreal width) const {
        const qreal inner = qMax<qreal>(0, boxWidth(width) - padX());
        // The minimum height includes the padding, and without a child it still gives the box its
        // size.
        return qMax(style.minHeight, (child ? child->height(c, inner) : 0) + padY());
    }
    qreal height(const PdfNodeContext& c, qreal width) const override {
        return boxHeight(c, width) + style.margin.top() + style.margin.bottom();
    }
    void paint(QPainter& p, const PdfNodeContext& c, const QRectF& rect) const override {
        const QRectF area(rect.left() + style.margin.left(), rect.top() + style.margin.top(), boxWidth(rect.width()),
                          boxHeight(c, rect.width()));
        if (style.background.alpha() > 0) {
            if (style.radius > 0) {
                // Without this the current pen would outline the shape and make it slightly larger
                // than its area.
                p.setPen(Qt::NoPen);
                p.setBrush(style.background);
                p.drawRoundedRect(area, style.radius, style.radius);
            } else {
                p.fillRect(area, style.background);
            }
        }
        if (!child)
            return;
        const QRectF inner = area.marginsRemoved(style.padding);
        p.save();
        // The child gets its own height, so extra room from a minimum height stays below it.
        child->paint(p, c, QRectF(inner.left(), inner.top(), inner.width(), child->height(c, inner.width())));
        p.restore();
    }
};

// Lays children side by side. Both measuring and painting go through place(), which keeps the
// widths used for wrapping identical in the two passes. A null child draws nothing but still takes
// its spacing and its flex share.
struct RowNode final : PdfNode {
    QList<PdfFlexItem> children;
    qreal spacing = 0;
    PdfJustify justify = PdfJustify::Start;
    Qt::Alignment vertical = Qt::AlignTop;

    qreal naturalWidth(const PdfNodeContext& c) const override {
        qreal w = spacing * qMax<qsizetype>(0, children.size() - 1);
        for (const PdfFlexItem& child : children)
            w += child.item ? child.item->naturalWidth(c) : 0;
        return w;
    }
    // The x offset and width of every child.
    QList<std::pair<qreal, qreal>> place(const PdfNodeContext& c, qreal width) const {
        // Fixed children take their natural width first and flexible ones share the rest. With
        // width 200, spacing 10 and children of natural width 50, flex 1 and flex 2, used is 20 +
        // 50 = 70 and free is 130; the widths become 50, 43.3 and 86.7 at offsets 0, 60 and 113.3.
        QList<std::pair<qreal, qreal>> places(children.size());
        qreal used = spacing * qMax<qsizetype>(0, children.size() - 1);
        qreal totalFlex = 0;
        for (int i = 0; i < children.size(); ++i) {
            if (children[i].flex > 0) {
                totalFlex += children[i].flex;
                continue;
            }
            const qreal w = children[i].item ? children[i].item->naturalWidth(c) : 0;
            // Earlier children win when room runs out: natural widths of 80 and 50 in a row of 100
            // without spacing become 80 and 20.
            places[i].second = qMin(w, qMax<qreal>(0, width - used));
            used += places[i].second;
        }
        qreal free = qMax<qreal>(0, width - used);
        if (totalFlex > 0) {
            for (int i = 0; i < children.size(); ++i)
                if (children[i].flex > 0)
                    places[i].second = free * children[i].flex / totalFlex;
            // Flexible children have taken the whole rest, so `justify` has nothing left to
            // distribute.
            free = 0;
        }
        qreal x = 0;
        qreal between = spacing;
        switch (justify) {
        case PdfJustify::Start:
            break;
        case PdfJustify::Center:
            x = free / 2;
            break;
        case PdfJustify::End:
            x = free;
            break;
        case PdfJustify::SpaceBetween:
            // The test avoids dividing by zero; a lone child stays at the left. Three children of
            // 20 in a width of 100 with spacing 5 leave 30 free, so the gap grows to 5 + 15 = 20
            // and the offsets are 0, 40 and 80.
            if (children.size() > 1)
                between += free / qreal(children.size() - 1);
            else
                x = 0;
            break;
        }
        for (auto& place : places) {
            place.first = x;
            x += place.second + between;
        }
        return places;
    }
    // Widths come first because a child's height depends on how its text wraps in the width it was
    // given.
    qreal height(const PdfNodeContext& c, qreal width) const override {
        const auto places = place(c, width);
        qreal h = 0;
        for (int i = 0; i < children.size(); ++i)
            if (children[i].item)
                h = qMax(h, children[i].item->height(c, places[i].second));
        return h;
    }
    void paint(QPainter& p, const PdfNodeContext& c, const QRectF& rect) const override {
        const auto places = place(c, rect.width());
        const qreal rowHeight = height(c, rect.width());
        for (int i = 0; i < children.size(); ++i) {
            if (!children[i].item)
                continue;
            const qreal w = places[i].second;
            const qreal h = children[i].item->height(c, w);
            qreal top = rect.top();
            // With neither flag set the child stays at the top of the row.
            if (vertical & Qt::AlignVCenter)
                top += (rowHeight - h) / 2;
            else if (vertical & Qt::AlignBottom)
                top += rowHeight - h;
            // A child may set a clip or a pen; restoring keeps that from reaching its neighbours.
            p.save();
            children[i].item->paint(p, c, QRectF(rect.left() + places[i].first, top, w, h));
            p.restore();
        }
    }
};

// Stacks children from top to bottom. Unlike in a row, a null child is skipped altogether and
// takes no spacing.
struct ColumnNode final : PdfNode {
    QList<PdfItem> children;
    qreal spacing = 0;
    Qt::Alignment horizontal = Qt::AlignJustify;

    qreal naturalWidth(const PdfNodeContext& c) const override {
        qreal w = 0;
        for (const PdfItem& child : children)
            if (child)
                w = qMax(w, child->naturalWidth(c));
        return w;
    }
    // Justified children get the full width. Otherwise a child shrinks to its natural width,
    // capped at the column's, which leaves the room that centring and right alignment use.
    qreal childWidth(const PdfNodeContext& c, const PdfItem& child, qreal width) const {
        return (horizontal & Qt::AlignJustify) ? width : qMin(width, child->naturalWidth(c));
    }
    qreal height(const PdfNodeContext& c, qreal width) const override {
        qreal h = 0;
        int count = 0;
        for (const PdfItem& child : children) {
            if (!child)
                continue;
            h += child->height(c, childWidth(c, child, width));
            ++count;
        }
        // Spacing goes between the children that exist: heights of 10 and 12 with a null between
        // them and a spacing of 4 give 26.
        return h + spacing * qMax(0, count - 1);
    }
    void paint(QPainter& p, const PdfNodeContext& c, const QRectF& rect) const override {
        qreal y = rect.top();
        for (const PdfItem& child : children) {
            if (!child)
                continue;
            const qreal w = childWidth(c, child, rect.width());
            // Height must be asked at the same width as in height(), or the children below would
            // drift from their measured places.
            const qreal h = child->height(c, w);
            qreal x = rect.left();
            if (!(horizontal & Qt::AlignJustify)) {
                if (horizontal & Qt::AlignHCenter)
                    x += (rect.width() - w) / 2;
                else if (horizontal & Qt::AlignRight)
                    x += rect.width() - w;
            }
            p.save();
            child->paint(p, c, QRectF(x, y, w, h));
            p.restore();
            y += h + spacing;
        }
    }
};

} // namespace

namespace pdf {

PdfItem text(const QString& text, const PdfTextStyle& style) {
    auto node = std::make_shared<TextNode>();
    node->text = text;
    node->style = style;
    return node;
}

PdfItem space(qreal width, qreal height) {
    auto node = std::make_shared<SpaceNode>();
    node->size = QSizeF(width, height);
    return node;
}

PdfItem bar(const QColor& color, qreal height, qreal width) {
    auto node = std::make_shared<BarNode>();
    node->color = color;
    node->barHeight = height;
    node->width = width;
    return node;
}

// A null image gives an item that draws nothing but still takes up the diameter, so the layout
// around it does not shift.
PdfItem circleImage(const QImage& image, qreal diameter) {
    auto node = std::make_shared<ImageNode>();
    node->size = QSizeF(diameter, diameter);
    node->circle = true;
    if (!image.isNull()) {
        // Cover the disc, centred, at four pixels a point: sharp in print, small in the file.
        const int side = qMax(1, int(std::ceil(diameter * 4)));
        // The shorter side is scaled to fill the square and the overflow is cropped evenly. A 400
        // x 200 picture at a diameter of 30 has side 120, is scaled to 240 x 120 and is cut from x
        // = 60.
        const QImage scaled = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        node->image = scaled.copy((scaled.width() - side) / 2, (scaled.height() - side) / 2, side, side);
    }
    return node;
}

// The picture is stretched to `size`; a caller that needs its proportions kept must work out the
// size first, as fittedImage() does.
PdfItem image(const QImage& image, const QSizeF& size) {
    auto node = std::make_shared<ImageNode>();
    node->image = image;
    node->size = size;
    return node;
}

// Scales the picture to the largest size within `bounds` that keeps its proportions. An unusable
// picture becomes a zero-sized item, so callers can place the result without a null check.
PdfItem fittedImage(const QImage& picture, const QSizeF& bounds) {
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return space(0, 0);
    QSizeF size(picture.width(), picture.height());
    // A 1600 x 800 picture in bounds of 100 x 100 becomes 100 x 50 points, hence at most 400 x 200
    // pixels.
    size.scale(bounds, Qt::KeepAspectRatio);
    // Four pixels a point: sharp in print, small in the file.
    const QSize pixels(qMax(1, int(std::ceil(size.width() * 4))), qMax(1, int(std::ceil(size.height() * 4))));
    // Pixels are only ever reduced here. A small picture keeps its own and is enlarged when drawn.
    QImage scaled = picture.width() > pixels.width() || picture.height() > pixels.height()
                        ? picture.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        : picture;
    if (scaled.hasAlphaChannel()) {
        // Laid on white: a page without transparency reaches a printer's
        // filters as text and drawings, where transparency makes them print a
        // picture of the whole page.
        QImage flat(scaled.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, scaled);
        // Painting must end before the image is assigned, so that it is not copied while a painter
        // is still active on it.
        painter.end();
        scaled = flat;
    }
    return image(scaled, size);
}

PdfItem box(PdfItem child, const PdfBoxStyle& style) {
    auto node = std::make_shared<BoxNode>();
    node->child = std::move(child);
    node->style = style;
    return node;
}

PdfItem row(const QList<PdfFlexItem>& children, qreal spacing, PdfJustify justify, Qt::Alignment vertical) {
    auto node = std::make_shared<RowNode>();
    node->children = children;
    node->spacing = spacing;
    node->justify = justify;
    node->vertical = vertical;
    return node;
}

PdfItem column(const QList<PdfItem>& children, qreal spacing, Qt::Alignment horizontal) {
    auto node = std::make_shared<ColumnNode>();
    node->children = children;
    node->spacing = spacing;
    node->horizontal = horizontal;
    return node;
}

} // namespace pdf

PdfPageFormat PdfPageFormat::a4() {
    // Two centimetres in points: 144 / 2.54 is about 56.7.
    const qreal twoCm = 72.0 * 2 / 2.54;
    return {QPageSize(QPageSize::A4), QMarginsF(twoCm, twoCm, twoCm, twoCm)};
}

// The margins are 72 points, which is one inch on all four sides.
PdfPageFormat PdfPageFormat::usLegal() {
    return {QPageSize(QPageSize::Legal), QMarginsF(72, 72, 72, 72)};
}

PdfPageFormat PdfPageFormat::roll80mm(qreal heightPt, qreal marginPt) {
    const qreal width = 80.0 * 72 / 25.4;
    // The exact match stops Qt from replacing the roll size, about 226.8 points wide, with a
    // standard paper of nearly the same size.
    return {QPageSize(QSizeF(width, heightPt), QPageSize::Point, QStringLiteral("Roll 80 mm"), QPageSize::ExactMatch),
            QMarginsF(marginPt, marginPt, marginPt, marginPt)};
}

// Holds two kinds of state: the settings and blocks, which outlive a render, and the layout state,
// which render() resets and which has meaning while it runs.
struct PdfDocument::Impl {
    PdfPageFormat format;     // of the page being laid out
    PdfPageFormat baseFormat; // of the first page
    // Grows together with `pages`, so the same index gives a page's format and its closures.
    QList<PdfPageFormat> pageFormats;
    QString title;
    QString creator = QStringLiteral("Tindrel");
    bool framed = false;
    qreal frameInset = 0;
    QColor frameColor = Qt::black;
    qreal frameWidth = 1;
    bool hasPageHeader = false;
    QString pageHeader;
    PdfTextStyle pageHeaderStyle;
    qreal pageHeaderGap = 0;
    bool hasFooter = false;
    PdfFooter footer;
    QList<Block> blocks;
    int lastPageCount = 0;

    // Layout state.
    QPdfWriter* writer = nullptr;
    // The closures of each page, in the order they are painted; later ones cover earlier ones.
    QList<QList<PaintOp>> pages;
    QRectF flow; // the area blocks run in on every page
    // Where blocks start on the current page, below any text header. A cursor beyond it means the
    // page already holds content.
    qreal flowTop = 0;
    // The cursor: the top of the next block, measured from the top of the paper.
    qreal y = 0;

    QString family = PdfDocument::fontFamily();
    // These items span the area inside the page margins, while the text header above is laid out
    // within the flow.
    PdfItem pageHeaderItem;
    PdfItem pageFooterItem;
    QMarginsF flowMargins;

    PdfNodeContext context() const { return {writer, family}; }
    QFont fontFor(const PdfTextStyle& style) const { return tindrel::fontFor(style, family); }

    qreal textHeight(const QString& text, const PdfTextStyle& style, qreal width) const {
        return textHeightFor(writer, family, text, style, width);
    }

    // Paints an item at the top of `rect` on the current page.
    void addItem(const PdfItem& item, const QRectF& rect) {
        const PdfNodeContext c = context();
        // Captured by value, because the closure runs after the cursor and the page have moved on.
        // The shared item stays alive with it.
        add([item, c, rect](QPainter& p) { item->paint(p, c, rect); });
    }

    // Needs a page to exist, which is why render() calls startPage() before the first block.
    void add(PaintOp op) { pages.last().append(std::move(op)); }

    // Opens a page and carves the block area out of the paper from the outside in: margins, frame,
    // item header and footer, flow margins, then the text header. The order matters, as each step
    // measures against what the previous one left.
    void startPage() {
        pages.emplaceBack();
        // Stored now, since a later break can change `format` before the page is painted.
        pageFormats.append(format);
        const QRectF paper(QPointF(0, 0), format.pageSize.size(QPageSize::Point));
        QRectF area = paper.marginsRemoved(format.margins);
        if (framed) {
            // The frame is drawn on the edge of the remaining area, so it takes the flow margins
            // to keep blocks off its line.
            area.adjust(frameInset, frameInset, -frameInset, -frameInset);
            const QRectF frame = area;
            const QColor color = frameColor;
            const qreal width = frameWidth;
            add([frame, color, width](QPainter& p) {
                p.setPen(QPen(color, width));
                p.setBrush(Qt::NoBrush);
                p.drawRect(frame);
            });
        }
        if (pageHeaderItem) {
            const qreal h = pageHeaderItem->height(context(), area.width());
            addItem(pageHeaderItem, QRectF(area.left(), area.top(), area.width(), h));
            area.setTop(area.top() + h);
        }
        if (pageFooterItem) {
            const qreal h = pageFooterItem->height(context(), area.width());
            addItem(pageFooterItem, QRectF(area.left(), area.bottom() - h, area.width(), h));
            area.setBottom(area.bottom() - h);
        }
        // Taken off after the item header and footer, so those keep the full width while the
        // blocks are set in.
        flow = area.marginsRemoved(flowMargins);
        if (hasFooter) {
            const QFontMetricsF metrics(fontFor(footer.style), writer);
            // Keeps one footer line free, plus 6 points between it and the blocks.
            flow.setBottom(flow.bottom() - metrics.height() - 6);
        }
        y = flow.top();
        if (hasPageHeader) {
            const qreal h = textHeight(pageHeader, pageHeaderStyle, flow.width());
            const QRectF rect(flow.left(), y, flow.width(), h);
            const QString text = pageHeader;
            const PdfTextStyle style = pageHeaderStyle;
            const QString f = family;
            add([rect, text, style, f](QPainter& p) { paintText(p, rect, text, style, f); });
            y += h + pageHeaderGap;
        }
        // Set after the header, so that a page holding nothing but its header still counts as
        // empty in ensure().
        flowTop = y;
    }

    // Moves to a new page when `height` does not fit below the cursor, unless
    // the page is still empty (a block taller than a page is drawn cut).
    void ensure(qreal height) {
        // The 0.01 absorbs rounding from adding up many heights, so a block that fits exactly is
        // not pushed on. Callers must read the cursor and the flow after this call, because a new
        // page changes both.
        if (y + height > flow.bottom() + 0.01 && y > flowTop + 0.01)
            startPage();
    }

    // Places the text whole if it fits, and otherwise splits it between lines. Each part is then
    // painted as ordinary text, so the line breaks found here have to match those of the painter.
    void layout(const TextBlock& b) {
        const qreal h = textHeight(b.text, b.style, flow.width());
        if (y + h <= flow.bottom() + 0.01 || b.text.isEmpty()) {
            ensure(h);
            placeText(b.text, b.style, h);
            return;
        }
        // Too tall for what is left: cut between lines and carry the rest over.
        const PdfTextStyle& st = b.style;
        const qreal inner = qMax<qreal>(1, flow.width() - st.padding.left() - st.padding.right());
        QString shaped = b.text;
        // QTextLayout breaks at a line separator, not at a newline. One character replaces one
        // character, so the offsets found below still apply to the original text.
        shaped.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout text(shaped, fontFor(st), writer);
        QTextOption option(st.alignment);
        option.setWrapMode(QTextOption::WordWrap);
        text.setTextOption(option);
        QList<std::pair<int, qreal>> lines; // start, height
        text.beginLayout();
        for (QTextLine line = text.createLine(); line.isValid(); line = text.createLine()) {
            // The width decides how much text the line takes, so it has to be set before the next
            // line is created.
            line.setLineWidth(inner);
            lines.append({line.textStart(), line.height()});
        }
        text.endLayout();
        const qreal pads = st.padding.top() + st.padding.bottom();
        int first = 0;
        // Each round places the lines that fit on the current page. Ten lines of 12 points with 60
        // points left and no padding give five here and, if the next page has room, five there.
        while (first < lines.size()) {
            qreal used = 0;
            int last = first;
            // The first line is taken unconditionally, so the loop moves forward even on a page
            // shorter than one line.
            while (last < lines.size() &&
                   (last == first || y + pads + used + lines[last].second <= flow.bottom() + 0.01))
                used += lines[last++].second;
            // That forced line did not fit and the page has other content, so the round is
            // repeated on a new page with `first` unchanged. On an empty page it is drawn anyway,
            // as another page would be no taller.
            if (last == first + 1 && y > flowTop + 0.01 && y + pads + used > flow.bottom() + 0.01) {
                startPage(); // not even one line fits here
                continue;
            }
            // A part ends where the next line starts, or at the end of the text.
            const int end = last < lines.size() ? lines[last].first : int(b.text.size());
            QString part = b.text.mid(lines[first].first, end - lines[first].first);
            // The space or newline at the cut belongs to the break; a newline left at the end
            // would count as one more line when the part is painted.
            while (!part.isEmpty() && part.back().isSpace())
                part.chop(1);
            // Padding is added to each part, so a background also looks complete on the pages that
            // follow.
            placeText(part, st, used + pads);
            first = last;
            if (first < lines.size())
                startPage();
        }
    }

    // Does not check for room; the caller has to have done that and passes the measured height.
    void placeText(const QString& text, const PdfTextStyle& style, qreal height) {
        const QRectF rect(flow.left(), y, flow.width(), height);
        const QString f = family;
        add([rect, text, style, f](QPainter& p) { paintText(p, rect, text, style, f); });
        y += height;
    }

    void layout(const SpaceBlock& b) {
        // A gap that runs past the bottom ends the page and its remainder is dropped: with the
        // bottom at 500, the cursor at 490 and a gap of 20, the next block starts at the top of a
        // new page.
        y += b.points;
        if (y > flow.bottom())
            startPage();
    }

    void layout(const RuleBlock& b) {
        ensure(b.thickness);
        const QRectF rect(flow.left(), y, flow.width(), b.thickness);
        const QColor color = b.color;
        add([rect, color](QPainter& p) { p.fillRect(rect, color); });
        y += b.thickness;
    }

    void layout(const ImageBlock& b) {
        ensure(b.size.height());
        qreal x = flow.left();
        // With neither flag set the image stays at the left edge of the flow.
        if (b.alignment & Qt::AlignHCenter)
            x += (flow.width() - b.size.width()) / 2;
        else if (b.alignment & Qt::AlignRight)
            x = flow.right() - b.size.width();
        const QRectF rect(QPointF(x, y), b.size);
        const QImage image = b.image;
        add([rect, image](QPainter& p) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(rect, image);
        });
        y += b.size.height();
    }

    // Settles the column widths once for the whole table, then places the rows one by one and
    // breaks between them; a row itself is not split.
    void layout(const TableBlock& b) {
        const PdfTableStyle& s = b.style;
        if (b.columns.isEmpty())
            return;
        // Fitted columns first, at the width of their widest line.
        QList<qreal> widths(b.columns.size(), 0);
        qreal fitted = 0;
        qreal totalFlex = 0;
        for (int i = 0; i < b.columns.size(); ++i) {
            if (!b.columns[i].fitContent) {
                totalFlex += qMax<qreal>(0, b.columns[i].flex);
                continue;
            }
            auto widest = [&](const QString& text, const PdfTextStyle& style) {
                const QFontMetricsF metrics(fontFor(style), writer);
                qreal w = 0;
                for (const QString& line : text.split(QLatin1Char('\n')))
                    w = qMax(w, metrics.horizontalAdvance(line));
                return w;
            };
            qreal w = widest(b.columns[i].title, s.header);
            // A row with fewer cells than columns yields empty strings for the missing ones, here
            // and in the steps below.
            for (const QStringList& row : b.rows)
                w = qMax(w, widest(row.value(i), s.cell));
            // The last 2 points are slack against wrapping the widest line again. A line of 40.3
            // points with a side padding of 4 gives 41 + 8 + 2 = 51.
            widths[i] = std::ceil(w) + 2 * s.cellPaddingX + 2;
            fitted += widths[i];
        }
        // Shrinking keeps the proportions: fitted widths of 300 and 100 in a flow of 200 become
        // 150 and 50, and their text wraps or is clipped.
        if (fitted > flow.width()) {
            // Too wide to fit: the fitted columns share the whole width, flexible ones get none.
            for (qreal& w : widths)
                w = w * flow.width() / fitted;
        } else if (totalFlex > 0) {
            // In a flow of 500 with 100 points fitted, flex values of 1 and 3 give 100 and 300.
            for (int i = 0; i < b.columns.size(); ++i)
                if (!b.columns[i].fitContent)
                    widths[i] = (flow.width() - fitted) * qMax<qreal>(0, b.columns[i].flex) / totalFlex;
        } else if (fitted <= 0) {
            // No fitted column and no positive flex: the widths would all be zero, so nothing is
            // drawn.
            return;
        }

        auto cellStyle = [&](const PdfTextStyle& base, int column) {
            PdfTextStyle style = base;
            // The column's alignment and the table's padding replace those of the base style, so
            // measuring and painting see the same cell.
            style.alignment = b.columns[column].alignment;
            style.padding = QMarginsF(s.cellPaddingX, s.cellPaddingY, s.cellPaddingX, s.cellPaddingY);
            // The background is painted once as a band behind the whole row, without seams between
            // cells.
            style.background = Qt::transparent;
            return style;
        };
        // The tallest cell sets the row's height, each wrapped in its own column; a row of empty
        // cells is still one line high.
        auto rowHeight = [&](const QStringList& cells, const PdfTextStyle& base) {
            qreal h = 0;
            for (int i = 0; i < widths.size(); ++i)
                h = qMax(h, textHeight(cells.value(i), cellStyle(base, i), widths[i]));
            return h;
        };
        QStringList titles;
        for (const auto& c : b.columns)
            titles.append(c.title);
        const qreal headerHeight = s.headerHeight > 0 ? s.headerHeight : rowHeight(titles, s.header);

        auto paintRow = [&](const QStringList& cells, const PdfTextStyle& base, qreal top, qreal height,
                            Qt::Alignment vertical) {
            QList<std::pair<QRectF, PdfTextStyle>> boxes;
            qreal x = flow.left();
            for (int i = 0; i < widths.size(); ++i) {
                boxes.append({QRectF(x, top, widths[i], height), cellStyle(base, i)});
                x += widths[i];
            }
            const QRectF band(flow.left(), top, flow.width(), height);
            const QColor background = base.background;
            const QString f = family;
            // Boxes and cells are copied in because the widths and the block's cursor are gone or
            // changed by the time the page is painted.
            add([boxes, cells, band, background, vertical, f](QPainter& p) {
                if (background.alpha() > 0)
                    p.fillRect(band, background);
                for (int i = 0; i < boxes.size(); ++i)
                    paintText(p, boxes[i].first, cells.value(i), boxes[i].second, f, vertical);
            });
        };
        auto header = [&] {
            paintRow(titles, s.header, y, headerHeight, Qt::AlignVCenter);
            y += headerHeight + s.gapAfterHeader;
        };

        // The header is kept together with the first row. A header of 20, a gap of 4 and a first
        // row of 16 need 40 points, or the table starts on a new page.
        const qreal firstRow = b.rows.isEmpty() ? 0 : rowHeight(b.rows.first(), s.cell) + s.rowRuleWidth;
        ensure(headerHeight + s.gapAfterHeader + firstRow);
        header();
        int onPage = 0;
        int index = 0;
        for (const QStringList& row : b.rows) {
            const qreal textH = rowHeight(row, s.cell);
            const qreal h = textH + s.rowRuleWidth;
            // A limit of 0 or less means no limit on rows; with 10, 25 short rows are split 10, 10
            // and 5.
            const bool full = s.rowsPerPage > 0 && onPage >= s.rowsPerPage;
            // The onPage test lets a row taller than the page be drawn where it is, as moving it
            // would leave a page with no row on it.
            if (full || (y + h > flow.bottom() + 0.01 && onPage > 0)) {
                startPage();
                onPage = 0;
                if (s.repeatHeader)
                    header();
            }
            PdfTextStyle rowStyle = s.cell;
            // `index` runs through the whole table while `onPage` restarts, so the stripes keep
            // alternating across a page break.
            if (index % 2 == 1 && s.stripe.alpha() > 0)
                rowStyle.background = s.stripe;
            // The band is as high as the text, without the rule, so a stripe does not lie under
            // the line below it.
            paintRow(row, rowStyle, y, textH, s.cellVertical);
            if (s.rowRuleWidth > 0) {
                const QRectF line(flow.left(), y + textH, flow.width(), s.rowRuleWidth);
                const QColor color = s.rowRuleColor;
                add([line, color](QPainter& p) { p.fillRect(line, color); });
            }
            y += h;
            ++onPage;
            ++index;
        }
    }

    void layout(const BreakBlock& b) {
        // The new format stays in force for the pages that follow, until another break changes it.
        // A break queued as the first block leaves the first page without content, because
        // render() has already opened it.
        if (b.format)
            format = *b.format;
        startPage();
    }

    // An item moves to the next page whole when it does not fit; a null item takes no space.
    void layout(const ItemBlock& b) {
        if (!b.item)
            return;
        const qreal h = b.item->height(context(), flow.width());
        ensure(h);
        addItem(b.item, QRectF(flow.left(), y, flow.width(), h));
        y += h;
    }

    // Works out the footer's place from the page's own format, since `format` no longer says what
    // that page used. `page` counts from 1.
    void paintFooter(QPainter& painter, int page, int count) const {
        const PdfPageFormat& f = pageFormats.value(page - 1, baseFormat);
        const QRectF paper(QPointF(0, 0), f.pageSize.size(QPageSize::Point));
        QRectF area = paper.marginsRemoved(f.margins);
        if (framed)
            area.adjust(frameInset, frameInset, -frameInset, -frameInset);
        const QFontMetricsF metrics(fontFor(footer.style), writer);
        const QRectF rect(area.left(), area.bottom() - metrics.height(), area.width(), metrics.height());
        // The first arg() fills %1 with the page and the second fills %2 with the total, so "%1 /
        // %2" on the second of three pages gives "2 / 3".
        paintText(painter, rect, footer.pattern.arg(page).arg(count), footer.style, family, Qt::AlignBottom);
    }

    // Runs layout, then painting. Returns false when there are no blocks or when the painter
    // cannot start on the device. Leftovers of an earlier run are cleared first, so a document can
    // be rendered again.
    bool render(QIODevice* device) {
        pages.clear();
        pageFormats.clear();
        format = baseFormat;
        lastPageCount = 0;
        QPdfWriter pdf(device);
        writer = &pdf;
        // The resolution has to be set before layout, as font metrics are taken on this writer and
        // the layout counts in points.
        pdf.setResolution(kResolution);
        pdf.setTitle(title);
        pdf.setCreator(creator);
        // The writer gets no margins because startPage() takes them off itself; margins here would
        // shift everything a second time.
        pdf.setPageLayout(QPageLayout(format.pageSize, QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
        if (!blocks.isEmpty()) {
            startPage();
            // The block's type selects the layout() overload, so a new block type needs its own
            // overload before this compiles.
            for (const Block& block : blocks)
                std::visit([this](const auto& b) { layout(b); }, block);
        }
        lastPageCount = int(pages.size());
        if (pages.isEmpty()) {
            writer = nullptr;
            return false;
        }
        QPainter painter;
        if (!painter.begin(&pdf)) {
            writer = nullptr;
            return false;
        }
        painter.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < pages.size(); ++i) {
            if (i > 0) {
                const PdfPageFormat& f = pageFormats[i];
                // The layout has to be changed before newPage(), which opens the next page with
                // it.
                if (!(f.pageSize.isEquivalentTo(pageFormats[i - 1].pageSize)))
                    pdf.setPageLayout(QPageLayout(f.pageSize, QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
                // The painter's begin() has already opened the first page, so this is called from
                // the second one on.
                pdf.newPage();
            }
            for (const PaintOp& op : pages[i]) {
                // Clips, pens and hints set by one closure must not reach the next.
                painter.save();
                op(painter);
                painter.restore();
            }
            // Painted now because the total is known, and last so that it lies on top of the
            // page's content.
            if (hasFooter)
                paintFooter(painter, i + 1, int(pages.size()));
        }
        // Ending the painter completes the PDF; the device does not hold a whole document before
        // this.
        painter.end();
        writer = nullptr;
        // The closures hold images and shared items, so they are released as soon as they have
        // been painted.
        pages.clear();
        format = baseFormat;
        return true;
    }
};

PdfDocument::PdfDocument(const PdfPageFormat& format)
    : d(std::make_unique<Impl>()) {
    // Two copies: a page break changes the first, and the second brings the opening format back
    // for the next render.
    d->format = format;
    d->baseFormat = format;
}

PdfDocument::~PdfDocument() = default;

// The choice is made on the first call and kept for the life of the process, so a bundled font has
// to be registered before that to be picked.
QString PdfDocument::fontFamily() {
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const QString& wanted : {QStringLiteral("Inter"), QStringLiteral("DejaVu Sans")}) {
            if (families.contains(wanted, Qt::CaseInsensitive))
                return wanted;
        }
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

// Finds a family for text set in Helvetica style and falls back to fontFamily(). The result is
// kept after the first call.
QString PdfDocument::helveticaFamily() {
    static const QString family = [] {
        // Installed families first; then the font files themselves, in case
        // the font configuration does not list them.
        for (const QString& wanted : {QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans")}) {
            if (QFontDatabase::hasFamily(wanted))
                return wanted;
        }
        const QStringList files = {
            QStringLiteral("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"),
            QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"),
            QStringLiteral("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"),
        };
        for (const QString& file : files) {
            // A negative id means the file is absent or could not be loaded, and the next one is
            // tried.
            const int id = QFontDatabase::addApplicationFont(file);
            if (id < 0)
                continue;
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (families.isEmpty())
                continue;
            QString bold = file;
            bold.replace(QStringLiteral("-Regular."), QStringLiteral("-Bold."));
            // The bold face lives in its own file. Its result is not checked, as the regular face
            // alone is enough to return the family.
            QFontDatabase::addApplicationFont(bold);
            return families.first();
        }
        return fontFamily();
    }();
    return family;
}

// Applies to text whose style names no family; the choice is read at render time, so blocks queued
// earlier follow it too.
void PdfDocument::setFontFamily(const QString& family) {
    d->family = family;
}

// Independent of the text header: with both set, the item comes first and the text below it. A
// null item means no item header.
void PdfDocument::setPageHeader(PdfItem header) {
    d->pageHeaderItem = std::move(header);
}

void PdfDocument::setPageFooter(PdfItem footer) {
    d->pageFooterItem = std::move(footer);
}

void PdfDocument::setFlowMargins(const QMarginsF& margins) {
    d->flowMargins = margins;
}

void PdfDocument::block(PdfItem item) {
    d->blocks.append(ItemBlock{std::move(item)});
}

void PdfDocument::setTitle(const QString& title) {
    d->title = title;
}

void PdfDocument::setCreator(const QString& creator) {
    d->creator = creator;
}

// The inset is measured inwards from the page margins, not from the edge of the paper.
void PdfDocument::setPageFrame(qreal inset, const QColor& color, qreal width) {
    d->framed = true;
    d->frameInset = inset;
    d->frameColor = color;
    d->frameWidth = width;
}

void PdfDocument::setPageHeader(const QString& text, const PdfTextStyle& style, qreal gapBelow) {
    d->hasPageHeader = true;
    d->pageHeader = text;
    d->pageHeaderStyle = style;
    d->pageHeaderGap = gapBelow;
}

void PdfDocument::setFooter(const PdfFooter& footer) {
    d->hasFooter = true;
    d->footer = footer;
}

void PdfDocument::text(const QString& text, const PdfTextStyle& style) {
    d->blocks.append(TextBlock{text, style});
}

void PdfDocument::space(qreal points) {
    d->blocks.append(SpaceBlock{points});
}

void PdfDocument::rule(qreal thickness, const QColor& color) {
    d->blocks.append(RuleBlock{thickness, color});
}

void PdfDocument::image(const QImage& image, const QSizeF& size, Qt::Alignment alignment) {
    d->blocks.append(ImageBlock{image, size, alignment});
}

void PdfDocument::table(const QList<PdfTableColumn>& columns, const QList<QStringList>& rows,
                        const PdfTableStyle& style) {
    d->blocks.append(TableBlock{columns, rows, style});
}

void PdfDocument::pageBreak() {
    d->blocks.append(BreakBlock{});
}

void PdfDocument::pageBreak(const PdfPageFormat& format) {
    d->blocks.append(BreakBlock{format});
}

// Empty bytes mean failure. Each call lays the document out again, so blocks added since the last
// one are included.
QByteArray PdfDocument::toPdf() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!d->render(&buffer))
        return {};
    buffer.close();
    return bytes;
}

bool PdfDocument::writeToFile(const QString& path) {
    // The document is built before the file is opened, so a failed render leaves an existing file
    // as it was.
    const QByteArray bytes = toPdf();
    if (bytes.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Both checks are needed: write() can accept the bytes into a buffer, and an error such as a
    // full disk may show up only in the flush.
    return file.write(bytes) == bytes.size() && file.flush();
}

// Zero before the first render; afterwards it is the number of pages laid out by the latest one.
int PdfDocument::pageCount() const {
    return d->lastPageCount;
}

} // namespace tindrel
