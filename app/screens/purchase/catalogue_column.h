#pragma once

// The parts the purchase screens share: their catalogue panel and the frame
// around the cart panel and the catalogue.

#include <QList>
#include <QObject>
#include <QString>

class QObject;
class QScrollArea;
class QStackedWidget;
class QWidget;

namespace tindrel {

class CataloguePanel;
class ProviderBase;
class PurchaseCart;
class PurchaseCartPanel;

// The catalogue panel of a purchase screen: tiles priced at what each item is
// bought at, every price shown, the category tiles pale blue.
// `addText` labels the empty grid's button; `searchesNames`: the search looks
// at the names too, not only the codes.
CataloguePanel* purchaseCataloguePanel(ProviderBase& items, QObject* parent,
                                       const QString& addText = QStringLiteral("Ajouter le produit"),
                                       bool searchesNames = true);

// The frame of a purchase screen: `rows` above the working area (the cart
// panel of `cart`, the category column, the grid), scrolled sideways below
// 1080 wide, the whole waiting for the shop profile (the loading animation,
// or "Oups, erreur" with its own retry).
struct PurchaseFrame {
    QStackedWidget* pages = nullptr; // loading, error, then the content: trade::Area
    QScrollArea* scroll = nullptr;
    QWidget* content = nullptr;
    PurchaseCartPanel* panel = nullptr;
    CataloguePanel* catalogue = nullptr;
};
PurchaseFrame makePurchaseFrame(QWidget* screen, PurchaseCart& cart, ProviderBase& catalogue,
                                const QList<QWidget*>& rows,
                                const QString& addText = QStringLiteral("Ajouter le produit"),
                                bool searchesNames = true);

// The cart's lines and the catalogue take the height a window of
// `windowHeight` leaves them.
void fitPurchaseHeights(PurchaseCartPanel* panel, CataloguePanel* catalogue, int windowHeight);

} // namespace tindrel
