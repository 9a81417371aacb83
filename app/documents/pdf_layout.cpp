#include "documents/pdf_layout.h"

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <cmath>
#include <functional>
#include <variant>

namespace tindrel {

namespace {

// At 72 dots per inch one device unit is one PDF point, so the layout and
// the page formats share one unit.
constexpr int kResolution = 72;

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
struct BreakBlock {};
using Block = std::variant<TextBlock, SpaceBlock, RuleBlock, ImageBlock, TableBlock, BreakBlock>;

using PaintOp = std::function<void(QPainter&)>;

QFont fontFor(const PdfTextStyle& style) {
    QFont font(PdfDocument::fontFamily());
    font.setPointSizeF(style.pointSize);
    font.setBold(style.bold);
    // Hinting would snap metrics to whole device units, which are points here.
    font.setHintingPreference(QFont::PreferNoHinting);
    // Shaping swaps in alternate glyphs (Inter's colon between digits) that
    // a PDF reader cannot map back to text, so "14:07" would read "14 07".
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

int textFlags(Qt::Alignment alignment) {
    return int(alignment) | Qt::TextWordWrap;
}

} // namespace

PdfPageFormat PdfPageFormat::a4() {
    const qreal twoCm = 72.0 * 2 / 2.54;
    return {QPageSize(QPageSize::A4), QMarginsF(twoCm, twoCm, twoCm, twoCm)};
}

PdfPageFormat PdfPageFormat::usLegal() {
    return {QPageSize(QPageSize::Legal), QMarginsF(72, 72, 72, 72)};
}

PdfPageFormat PdfPageFormat::roll80mm(qreal heightPt, qreal marginPt) {
    const qreal width = 80.0 * 72 / 25.4;
    return {QPageSize(QSizeF(width, heightPt), QPageSize::Point, QStringLiteral("Roll 80 mm"), QPageSize::ExactMatch),
            QMarginsF(marginPt, marginPt, marginPt, marginPt)};
}

struct PdfDocument::Impl {
    PdfPageFormat format;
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
    QList<QList<PaintOp>> pages;
    QRectF flow; // the area blocks run in on every page
    qreal flowTop = 0;
    qreal y = 0;

    qreal textHeight(const QString& text, const PdfTextStyle& style, qreal width) const {
        const QFontMetricsF metrics(fontFor(style), writer);
        const qreal inner = qMax<qreal>(1, width - style.padding.left() - style.padding.right());
        const QRectF box = metrics.boundingRect(QRectF(0, 0, inner, 1e7), textFlags(style.alignment), text);
        return qMax(box.height(), metrics.height()) + style.padding.top() + style.padding.bottom();
    }

    // Paints `text` in `rect`, background first, inside the style's padding.
    static void paintText(QPainter& painter, const QRectF& rect, const QString& text, const PdfTextStyle& style,
                          Qt::Alignment extra = {}) {
        if (style.background.alpha() > 0)
            painter.fillRect(rect, style.background);
        painter.setFont(fontFor(style));
        painter.setPen(style.color);
        painter.drawText(rect.marginsRemoved(style.padding), textFlags(style.alignment | extra), text);
    }

    void add(PaintOp op) { pages.last().append(std::move(op)); }

    void startPage() {
        pages.emplaceBack();
        const QRectF paper(QPointF(0, 0), format.pageSize.size(QPageSize::Point));
        QRectF area = paper.marginsRemoved(format.margins);
        if (framed) {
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
        flow = area;
        if (hasFooter) {
            const QFontMetricsF metrics(fontFor(footer.style), writer);
            flow.setBottom(flow.bottom() - metrics.height() - 6);
        }
        y = flow.top();
        if (hasPageHeader) {
            const qreal h = textHeight(pageHeader, pageHeaderStyle, flow.width());
            const QRectF rect(flow.left(), y, flow.width(), h);
            const QString text = pageHeader;
            const PdfTextStyle style = pageHeaderStyle;
            add([rect, text, style](QPainter& p) { paintText(p, rect, text, style); });
            y += h + pageHeaderGap;
        }
        flowTop = y;
    }

    // Moves to a new page when `height` does not fit below the cursor, unless
    // the page is still empty (a block taller than a page is drawn cut).
    void ensure(qreal height) {
        if (y + height > flow.bottom() + 0.01 && y > flowTop + 0.01)
            startPage();
    }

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
        shaped.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout text(shaped, fontFor(st), writer);
        QTextOption option(st.alignment);
        option.setWrapMode(QTextOption::WordWrap);
        text.setTextOption(option);
        QList<std::pair<int, qreal>> lines; // start, height
        text.beginLayout();
        for (QTextLine line = text.createLine(); line.isValid(); line = text.createLine()) {
            line.setLineWidth(inner);
            lines.append({line.textStart(), line.height()});
        }
        text.endLayout();
        const qreal pads = st.padding.top() + st.padding.bottom();
        int first = 0;
        while (first < lines.size()) {
            qreal used = 0;
            int last = first;
            while (last < lines.size() &&
                   (last == first || y + pads + used + lines[last].second <= flow.bottom() + 0.01))
                used += lines[last++].second;
            if (last == first + 1 && y > flowTop + 0.01 && y + pads + used > flow.bottom() + 0.01) {
                startPage(); // not even one line fits here
                continue;
            }
            const int end = last < lines.size() ? lines[last].first : int(b.text.size());
            QString part = b.text.mid(lines[first].first, end - lines[first].first);
            while (!part.isEmpty() && part.back().isSpace())
                part.chop(1);
            placeText(part, st, used + pads);
            first = last;
            if (first < lines.size())
                startPage();
        }
    }

    void placeText(const QString& text, const PdfTextStyle& style, qreal height) {
        const QRectF rect(flow.left(), y, flow.width(), height);
        add([rect, text, style](QPainter& p) { paintText(p, rect, text, style); });
        y += height;
    }

    void layout(const SpaceBlock& b) {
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
            for (const QStringList& row : b.rows)
                w = qMax(w, widest(row.value(i), s.cell));
            widths[i] = std::ceil(w) + 2 * s.cellPaddingX + 2;
            fitted += widths[i];
        }
        if (fitted > flow.width()) {
            // Too wide to fit: the fitted columns share the whole width, flexible ones get none.
            for (qreal& w : widths)
                w = w * flow.width() / fitted;
        } else if (totalFlex > 0) {
            for (int i = 0; i < b.columns.size(); ++i)
                if (!b.columns[i].fitContent)
                    widths[i] = (flow.width() - fitted) * qMax<qreal>(0, b.columns[i].flex) / totalFlex;
        } else if (fitted <= 0) {
            return;
        }

        auto cellStyle = [&](const PdfTextStyle& base, int column) {
            PdfTextStyle style = base;
            style.alignment = b.columns[column].alignment;
            style.padding = QMarginsF(s.cellPaddingX, s.cellPaddingY, s.cellPaddingX, s.cellPaddingY);
            style.background = Qt::transparent;
            return style;
        };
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
            add([boxes, cells, band, background, vertical](QPainter& p) {
                if (background.alpha() > 0)
                    p.fillRect(band, background);
                for (int i = 0; i < boxes.size(); ++i)
                    paintText(p, boxes[i].first, cells.value(i), boxes[i].second, vertical);
            });
        };
        auto header = [&] {
            paintRow(titles, s.header, y, headerHeight, Qt::AlignVCenter);
            y += headerHeight + s.gapAfterHeader;
        };

        const qreal firstRow = b.rows.isEmpty() ? 0 : rowHeight(b.rows.first(), s.cell) + s.rowRuleWidth;
        ensure(headerHeight + s.gapAfterHeader + firstRow);
        header();
        int onPage = 0;
        for (const QStringList& row : b.rows) {
            const qreal textH = rowHeight(row, s.cell);
            const qreal h = textH + s.rowRuleWidth;
            const bool full = s.rowsPerPage > 0 && onPage >= s.rowsPerPage;
            if (full || (y + h > flow.bottom() + 0.01 && onPage > 0)) {
                startPage();
                onPage = 0;
                if (s.repeatHeader)
                    header();
            }
            paintRow(row, s.cell, y, textH, Qt::AlignTop);
            if (s.rowRuleWidth > 0) {
                const QRectF line(flow.left(), y + textH, flow.width(), s.rowRuleWidth);
                const QColor color = s.rowRuleColor;
                add([line, color](QPainter& p) { p.fillRect(line, color); });
            }
            y += h;
            ++onPage;
        }
    }

    void layout(const BreakBlock&) { startPage(); }

    void paintFooter(QPainter& painter, int page, int count) const {
        const QRectF paper(QPointF(0, 0), format.pageSize.size(QPageSize::Point));
        QRectF area = paper.marginsRemoved(format.margins);
        if (framed)
            area.adjust(frameInset, frameInset, -frameInset, -frameInset);
        const QFontMetricsF metrics(fontFor(footer.style), writer);
        const QRectF rect(area.left(), area.bottom() - metrics.height(), area.width(), metrics.height());
        paintText(painter, rect, footer.pattern.arg(page).arg(count), footer.style, Qt::AlignBottom);
    }

    bool render(QIODevice* device) {
        pages.clear();
        lastPageCount = 0;
        QPdfWriter pdf(device);
        writer = &pdf;
        pdf.setResolution(kResolution);
        pdf.setTitle(title);
        pdf.setCreator(creator);
        pdf.setPageLayout(QPageLayout(format.pageSize, QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
        if (!blocks.isEmpty()) {
            startPage();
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
            if (i > 0)
                pdf.newPage();
            for (const PaintOp& op : pages[i]) {
                painter.save();
                op(painter);
                painter.restore();
            }
            if (hasFooter)
                paintFooter(painter, i + 1, int(pages.size()));
        }
        painter.end();
        writer = nullptr;
        pages.clear();
        return true;
    }
};

PdfDocument::PdfDocument(const PdfPageFormat& format)
    : d(std::make_unique<Impl>()) {
    d->format = format;
}

PdfDocument::~PdfDocument() = default;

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

void PdfDocument::setTitle(const QString& title) {
    d->title = title;
}

void PdfDocument::setCreator(const QString& creator) {
    d->creator = creator;
}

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
    const QByteArray bytes = toPdf();
    if (bytes.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size() && file.flush();
}

int PdfDocument::pageCount() const {
    return d->lastPageCount;
}

} // namespace tindrel
