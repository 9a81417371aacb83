#pragma once

// The cart of a purchase screen: one row per line (name, the link to the
// line's prices and serial numbers, quantity, unit, buying price, total,
// removal), the line count and the payable, the discount as a percentage or
// an amount, then "Annuler" and "Paiement". It works on a PurchaseCart that
// its screen owns, so a screen that opens with a stored purchase loaded into
// its cart shows it the same way; the screen decides what the buttons and
// the link open.

#include "model/purchase_cart.h"

#include <QFrame>
#include <QString>
#include <vector>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace tindrel {

class PurchaseCartPanel : public QFrame {
    Q_OBJECT
public:
    explicit PurchaseCartPanel(PurchaseCart& cart, QWidget* parent = nullptr);
    ~PurchaseCartPanel() override;

    // Shows the cart as it stands (after a change made outside the panel).
    void refresh();
    // The lines' scrolling area takes this height.
    void setLinesHeight(int height);
    // The title of the name column ("Nom du produit" unless told).
    void setNameTitle(const QString& title);
    QString nameTitle() const;

    // ---- Controls (tests drive the panel through them) ----
    QLineEdit* discountAmountField() const { return m_discountAmount; }
    QLineEdit* discountPercentField() const { return m_discountPercent; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* payButton() const { return m_pay; }
    int shownLineCount() const { return int(m_rows.size()); }
    QLineEdit* quantityField(int line) const;
    QToolButton* removeButton(int line) const;
    QPushButton* editLink(int line) const;
    QString lineTotalText(int line) const;
    QString linePriceText(int line) const;
    QString lineUnitText(int line) const;
    // Whether the row marks a buying price that does not read (counted as 0).
    bool lineFlagged(int line) const;
    QString articleTotalText() const;
    QString totalText() const;

signals:
    void editLineRequested(int line);
    void cancelRequested();
    void payRequested();
    // The lines or the discount changed.
    void cartChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct LineRow;

    void addRow(int index);
    void elideNames();
    void applyDiscount(const FieldTexts& texts);

    PurchaseCart& m_cart;
    QLineEdit* m_typing = nullptr; // the quantity field whose change is being taken
    QScrollArea* m_linesScroll = nullptr;
    QGridLayout* m_linesGrid = nullptr;
    std::vector<LineRow*> m_rows;
    QLabel* m_nameTitle = nullptr;
    QLabel* m_articleTotal = nullptr;
    QLabel* m_total = nullptr;
    QLineEdit* m_discountPercent = nullptr;
    QLineEdit* m_discountAmount = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_pay = nullptr;
};

} // namespace tindrel
