/*
 * Lays out plain text in a QTextDocument, which gives wrapped lines a chosen height without
 * reading the text as markup. Construction and each text change fill the document anew; measuring,
 * resizing and painting then share that one document. Its text width is therefore working state
 * that each of them sets before relying on the layout.
 */
#include "shell/kit/text_block.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>

namespace tindrel::shell {

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* plainLabel(const QString& text, const QString& style, QWidget* parent) {
    QLabel* label = plainLabel(text, parent);
    label->setStyleSheet(style);
    return label;
}

TextBlock::TextBlock(const QString& text, const QFont& font, const QColor& color, double lineHeight,
                     Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(color)
    , m_lineHeight(lineHeight)
    , m_alignment(alignment) {
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    rebuild();
}

void TextBlock::setText(const QString& text) {
    m_text = text;
    rebuild();
    // The new text may wrap to another height, so the parent layout has to ask for the hints
    // again; a repaint alone would keep the old space.
    updateGeometry();
    update();
}

void TextBlock::rebuild() {
    m_doc.setDefaultFont(font());
    m_doc.setDocumentMargin(0);
    m_doc.setPlainText(m_text);
    // Formats go on after the text is in place, over a selection of the whole document, so every
    // paragraph gets them. A line height of 1.5 becomes 150 percent.
    QTextCursor cursor(&m_doc);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat block;
    block.setLineHeight(m_lineHeight * 100.0, QTextBlockFormat::ProportionalHeight);
    block.setAlignment(m_alignment);
    cursor.mergeBlockFormat(block);
    QTextCharFormat chars;
    chars.setForeground(m_color);
    cursor.mergeCharFormat(chars);
    m_doc.setTextWidth(width() > 0 ? width() : 400);
}

int TextBlock::heightForWidth(int width) const {
    m_doc.setTextWidth(width);
    return qCeil(m_doc.size().height());
}

QSize TextBlock::sizeHint() const {
    // The spare pixel keeps rounding from wrapping the last word: an ideal width of 120.3 gives
    // 122. Longer texts stop at 400 and wrap.
    const int w = qMin(400, qCeil(m_doc.idealWidth()) + 1);
    return {w, heightForWidth(w)};
}

QSize TextBlock::minimumSizeHint() const {
    return {40, heightForWidth(qMax(width(), 40))};
}

void TextBlock::resizeEvent(QResizeEvent*) {
    m_doc.setTextWidth(width());
}

void TextBlock::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // A height query may have left the document at another width, so the real one is set again
    // before drawing.
    m_doc.setTextWidth(width());
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette.setColor(QPalette::Text, m_color);
    m_doc.documentLayout()->draw(&p, ctx);
}

} // namespace tindrel::shell
