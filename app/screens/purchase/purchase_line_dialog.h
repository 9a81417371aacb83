#pragma once

// The pop-up of one purchase line: its four prices for this purchase and the
// serial numbers bought with it. A serial number added or removed acts on the
// line at once (the pop-up shows the line's own list); the prices change only
// on "Soumettre", when they pass the checks.
//
//   PurchaseLineDialog::open(screen, cart, line, [] { refresh(); });

#include "model/purchase_cart.h"

#include <QFrame>
#include <QPointer>
#include <functional>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tindrel {

namespace shell {
class LabelledField;
}

class PurchaseLineDialog : public QFrame {
    Q_OBJECT
public:
    // `owner` holds `cart`: the pop-up touches the cart only while it lives.
    PurchaseLineDialog(QWidget* owner, PurchaseCart* cart, int line, QWidget* parent = nullptr);

    // Opens the pop-up over `owner` (a tap beside it does not close it);
    // `onClosed` runs when it closes, whichever way.
    static void open(QWidget* owner, PurchaseCart* cart, int line, std::function<void()> onClosed);

    QLabel* titleLabel() const { return m_title; }
    shell::LabelledField* purchaseField() const { return m_purchase; }
    shell::LabelledField* saleField() const { return m_sale; }
    shell::LabelledField* dealerField() const { return m_dealer; }
    shell::LabelledField* wholesaleField() const { return m_wholesale; }
    QCheckBox* serialSwitch() const { return m_switch; }
    QLineEdit* serialField() const { return m_serial; }
    QWidget* serialSection() const { return m_serialSection; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* submitButton() const { return m_submit; }
    QToolButton* closeButton() const { return m_close; }
    // The serial numbers shown, in order.
    QStringList shownSerials() const;
    QToolButton* serialRemoveButton(int index) const;

    // Checks the prices and, when they pass, keeps them on the line.
    bool validateAndSave();

private:
    bool alive() const { return m_owner && m_cart; }
    void addSerial();
    void showSerials();
    void close();

    QPointer<QWidget> m_owner;
    PurchaseCart* m_cart;
    int m_line;
    QLabel* m_title = nullptr;
    QToolButton* m_close = nullptr;
    shell::LabelledField* m_purchase = nullptr;
    shell::LabelledField* m_sale = nullptr;
    shell::LabelledField* m_dealer = nullptr;
    shell::LabelledField* m_wholesale = nullptr;
    QCheckBox* m_switch = nullptr;
    QWidget* m_serialSection = nullptr;
    QLineEdit* m_serial = nullptr;
    QWidget* m_serialBox = nullptr;
    QGridLayout* m_serialGrid = nullptr;
    QList<QToolButton*> m_serialRemoves;
    QStringList m_shownSerials;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_submit = nullptr;
};

} // namespace tindrel
