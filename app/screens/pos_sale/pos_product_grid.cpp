/*
 * Feeds the sale's products to a view and paints their cards from cached pictures. The model holds
 * the products and the chosen customer type; replacing the first or changing the second emits a
 * signal on which the delegate drops its whole cache. To paint, the delegate follows the view's
 * index back to the source row and copies that row's cached card, painting it first if it is
 * missing or of another size. The hover frame goes over the copy, so it never enters the cache.
 */
#include "screens/pos_sale/pos_product_grid.h"

#include "core/util/format.h"
#include "core/util/numbers.h"
#include "model/cart.h"
#include "shell/kit/image_source.h"
#include "shell/kit/kit_font.h"

#include <QAbstractProxyModel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace tindrel {

using shell::kitFont;

void PosProductModel::setProducts(QList<ProductModel> products) {
    beginResetModel();
    m_products = std::move(products);
    endResetModel();
}

// Emits dataChanged over every row, which makes the delegate forget its cards so that the new
// prices get painted. With no products there is no last row to name, so nothing is emitted.
void PosProductModel::setCustomerType(const QString& type) {
    if (type == m_type)
        return;
    m_type = type;
    if (!m_products.isEmpty())
        emit dataChanged(index(0), index(int(m_products.size()) - 1), {Qt::DisplayRole});
}

// A rule set by setPriceText wins and its text is shown as returned. Otherwise a product with no
// price for the chosen type passes an empty text through toNum.
QString PosProductModel::priceText(const ProductModel& product) const {
    if (m_priceText)
        return m_priceText(product);
    const std::optional<QString> price = priceForType(m_type, product);
    return formatMoney(toNum(price.value_or(QString())));
}

int PosProductModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_products.size());
}

QVariant PosProductModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_products.size())
        return {};
    const ProductModel& p = m_products.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return p.productName;
    if (role == Qt::ToolTipRole)
        return p.productName + QStringLiteral(" — ") + p.productCode;
    return {};
}

PosProductDelegate::PosProductDelegate(const PosProductModel* model, QWidget* viewport, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
    , m_viewport(viewport) {
    // Cards are kept by source row number, and after a reset the same row may hold another
    // product, so the whole cache goes rather than single entries.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { forgetCards(); });
    connect(model, &QAbstractItemModel::dataChanged, this, [this] { forgetCards(); });
}

QSize PosProductDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // The cell is larger than the card by one gap, 190 by 210; paint takes 5 back from each side,
    // which leaves a card of 180 by 200.
    return {kCardWidth + kGap, kCardHeight + kGap};
}

QString PosProductDelegate::stockBadge(const QString& stock) {
    if (stock == QLatin1String("0"))
        return QStringLiteral("Rupture de stock");
    return stock + QStringLiteral(" pc");
}

namespace {

// At most `lines` lines of `text` in `width`, the last one cut with an ellipsis.
QStringList wrapped(const QString& text, const QFont& font, int width, int lines) {
    QStringList out;
    QTextLayout layout(text, font);
    layout.beginLayout();
    int start = 0;
    while (out.size() < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        start = line.textStart();
        out << text.mid(start, line.textLength()).trimmed();
    }
    layout.endLayout();
    if (out.size() == lines) {
        // When the limit is reached the last line is rebuilt from all the text that remains: a
        // name needing three lines keeps its first and shows the rest, cut, on the second. A
        // remainder that fits comes back uncut.
        const QString rest = text.mid(start).trimmed();
        out.last() = QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
    }
    return out;
}

} // namespace

int PosProductDelegate::sourceRow(const QModelIndex& index) const {
    // The view shows a proxy's rows; the card is the source model's product.
    const QAbstractItemModel* m = index.model();
    QModelIndex i = index;
    // Each turn steps one proxy closer to the source. A chain that ends elsewhere, or a row past
    // the product list, gives -1 and paint draws nothing.
    while (m && m != m_model) {
        const auto* proxy = qobject_cast<const QAbstractProxyModel*>(m);
        if (!proxy)
            return -1;
        i = proxy->mapToSource(i);
        m = i.model();
    }
    return i.isValid() && i.row() < m_model->products().size() ? i.row() : -1;
}

void PosProductDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int row = sourceRow(index);
    if (row < 0)
        return;
    const QRect card = option.rect.adjusted(kGap / 2, kGap / 2, -kGap / 2, -kGap / 2);
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    auto cached = m_cards.constFind(row);
    // The cached size is in device pixels, so a move to a screen with another scale misses here
    // and the card is painted again.
    if (cached == m_cards.cend() || cached->size() != card.size() * dpr) {
        // About 140 KB a card: a few screens' worth is kept, a long scroll starts over.
        if (m_cards.size() > 120)
            m_cards.clear();
        QPixmap pixmap(card.size() * dpr);
        // Set before the painter opens, so paintCard can work in logical units: at a ratio of 2
        // the pixmap is 360 by 400 and the card still 180 by 200.
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        paintCard(&p, QRect(QPoint(0, 0), card.size()), row);
        p.end();
        cached = m_cards.insert(row, pixmap);
    }
    painter->drawPixmap(card.topLeft(), *cached);
    if (option.state.testFlag(QStyle::State_MouseOver)) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(QColor(0x25, 0x63, 0xEB), 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(card).adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
        painter->restore();
    }
}

void PosProductDelegate::paintCard(QPainter* painter, const QRect& card, int row) const {
    const ProductModel& p = m_model->products().at(row);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QColor(0xE5, 0xE7, 0xEB), 1));
    painter->setBrush(Qt::white);
    painter->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    const QRect picture(card.left() + 8, card.top() + 8, card.width() - 16, 120);
    QPointer<QWidget> viewport = m_viewport;
    const PosProductDelegate* self = this;
    QPointer<const PosProductDelegate> guard(this);
    // The picture may arrive after the delegate or the viewport is gone, hence the two guarded
    // pointers. Without dropping the cached copy, the repaint would only copy the card as it was
    // before the picture came.
    shell::paintImageSource(painter, picture, p.productPicture, 8, [guard, self, row, viewport] {
        if (guard)
            self->m_cards.remove(row);
        if (viewport)
            viewport->update();
    });

    // Stock badge over the picture's top left.
    const QString badge = stockBadge(p.productStock);
    const QFont badgeFont = kitFont(11, 700);
    const QFontMetrics bm(badgeFont);
    const int badgeWidth = qMin(bm.horizontalAdvance(badge) + 12, picture.width() - 8);
    const QRect badgeBox(picture.left() + 4, picture.top() + 4, badgeWidth, bm.height() + 4);
    const bool out = p.productStock == QLatin1String("0");
    painter->setPen(Qt::NoPen);
    painter->setBrush(out ? QColor(0xDC, 0x26, 0x26) : m_model->inStockColor());
    painter->drawRoundedRect(badgeBox, 6, 6);
    painter->setFont(badgeFont);
    painter->setPen(Qt::white);
    painter->drawText(badgeBox, Qt::AlignCenter, bm.elidedText(badge, Qt::ElideRight, badgeBox.width() - 8));

    // Name on at most two lines.
    const QFont nameFont = kitFont(13, 600);
    const QFontMetrics nm(nameFont);
    painter->setFont(nameFont);
    painter->setPen(QColor(0x0F, 0x17, 0x2A));
    const int textLeft = card.left() + 10;
    const int textWidth = card.width() - 20;
    int y = picture.bottom() + 6;
    for (const QString& line : wrapped(p.productName, nameFont, textWidth, 2)) {
        painter->drawText(QRect(textLeft, y, textWidth, nm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += nm.height();
    }

    // The price at the chosen type; a price wider than the card shrinks rather than being cut.
    const QString priceText = m_model->priceText(p);
    QFont priceFont = kitFont(14, 800);
    const QFontMetrics pm(priceFont);
    // With 160 available and 200 needed the size becomes 14 * 160 / 200 = 11; 9 is the floor. The
    // box below keeps the height of the full-size font, so a shrunk price stays in the same band.
    if (pm.horizontalAdvance(priceText) > textWidth)
        priceFont.setPixelSize(qMax(9, 14 * textWidth / pm.horizontalAdvance(priceText)));
    painter->setFont(priceFont);
    painter->setPen(QColor(0x16, 0xA3, 0x4A));
    const QRect priceBox(textLeft, card.bottom() - 8 - pm.height(), textWidth, pm.height());
    painter->drawText(priceBox, Qt::AlignLeft | Qt::AlignVCenter, priceText);
    painter->restore();
}

} // namespace tindrel
