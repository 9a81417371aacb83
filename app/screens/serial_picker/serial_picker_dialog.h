#pragma once

// The serial-number picker: the seller picks the numbers that leave with the
// sale, by tapping them or by typing one exactly and pressing Enter (a
// scanner). "Soumettre" closes the dialog with the picked list; "Annuler" and
// the close icon close it with nothing. The cart is the opener's to change.
//
//   sales::openSerialPicker(this, SerialPickerVariant::PointOfSale, product, lineSerials,
//                           [](QStringList picked) { ... });

#include "model/serial_picking.h"
#include "screens/sale_hooks/sale_hooks.h"

#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>

class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace tindrel {

class SerialPickerDialog : public QFrame {
    Q_OBJECT
public:
    SerialPickerDialog(sales::SerialPickerVariant variant, const QStringList& productSerials,
                       const QStringList& lineSerials, int listHeight = 180, QWidget* parent = nullptr);

    const SerialPicking& picking() const { return m_picking; }
    QLabel* titleLabel() const { return m_title; }
    QLineEdit* searchEdit() const { return m_search; }
    QListWidget* availableList() const { return m_available; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* submitButton() const { return m_submit; }
    QToolButton* closeButton() const { return m_close; }
    // The buttons of the picked numbers, in order.
    QList<QToolButton*> pickedButtons() const { return m_pickedButtons; }
    // The available numbers the list shows.
    QStringList shownNumbers() const;
    QStringList headings() const;

private:
    void showAvailable();
    void showPicked();

    SerialPicking m_picking;
    QLabel* m_title = nullptr;
    QLineEdit* m_search = nullptr;
    QListWidget* m_available = nullptr;
    QWidget* m_pickedBox = nullptr;
    QGridLayout* m_pickedGrid = nullptr;
    QList<QToolButton*> m_pickedButtons;
    QList<QLabel*> m_headings;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_submit = nullptr;
    QToolButton* m_close = nullptr;
};

} // namespace tindrel
