#pragma once

// The point of sale's product grid: one model row per product and a delegate
// that paints each card (picture, stock badge, name, price at the chosen
// type). No widget per card, so 20 000 products cost one list and a paint of
// the cards in sight.

#include "model/product_models.h"

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>

namespace tindrel {

class PosProductModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setProducts(QList<ProductModel> products);
    const QList<ProductModel>& products() const { return m_products; }
    // The type whose price the cards show.
    void setCustomerType(const QString& type);
    const QString& customerType() const { return m_type; }
    // The price a card shows; by default the money text of the price at the
    // chosen type (another screen may show its own price rule as stored).
    using PriceText = std::function<QString(const ProductModel&)>;
    void setPriceText(PriceText priceText) { m_priceText = std::move(priceText); }
    QString priceText(const ProductModel& product) const;
    // The colour of the stock badge of a product in stock.
    void setInStockColor(QColor color) { m_inStock = color; }
    QColor inStockColor() const { return m_inStock; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<ProductModel> m_products;
    QString m_type;
    PriceText m_priceText;
    QColor m_inStock{0x25, 0x63, 0xEB};
};

class PosProductDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 180;
    static constexpr int kCardHeight = 200;
    static constexpr int kGap = 10;

    // `model`: the source model behind the view's proxy; `viewport` repainted when a picture arrives.
    PosProductDelegate(const PosProductModel* model, QWidget* viewport, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The badge of a stock text: "Rupture de stock" for exactly "0", else the stock and " pc".
    static QString stockBadge(const QString& stock);

    // Forgets the painted cards (the products or the type changed).
    void forgetCards() { m_cards.clear(); }

private:
    int sourceRow(const QModelIndex& index) const;
    void paintCard(QPainter* painter, const QRect& card, int row) const;

    const PosProductModel* m_model;
    QPointer<QWidget> m_viewport;
    // Each card is painted once into a picture and then copied: a keystroke
    // that brings the whole grid back repaints only copies. A card whose web
    // picture arrives later is painted again.
    mutable QHash<int, QPixmap> m_cards;
};

} // namespace tindrel
