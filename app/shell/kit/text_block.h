#pragma once

// Wrapped plain text with a chosen line height. QLabel offers line height only
// through rich text, and texts that may come from the database are never
// interpreted as markup.

#include <QColor>
#include <QFont>
#include <QTextDocument>
#include <QWidget>

class QLabel;

namespace tindrel::shell {

// A label that shows its text as plain text (never as markup), optionally styled.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
QLabel* plainLabel(const QString& text, const QString& style, QWidget* parent = nullptr);

class TextBlock : public QWidget {
    Q_OBJECT
public:
    TextBlock(const QString& text, const QFont& font, const QColor& color, double lineHeight = 1.0,
              Qt::Alignment alignment = Qt::AlignLeft, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    QString m_text;
    QColor m_color;
    double m_lineHeight;
    Qt::Alignment m_alignment;
    mutable QTextDocument m_doc;
};

} // namespace tindrel::shell
