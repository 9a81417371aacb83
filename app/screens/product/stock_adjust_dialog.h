#pragma once

// "Ajuster le stock": the quantity actually counted for one product replaces
// its stored stock. Only "productStock" is written, so the product keeps its
// place in the catalogue.

#include "model/product_models.h"

#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tindrel {

class StockAdjustContent : public QWidget {
    Q_OBJECT
public:
    explicit StockAdjustContent(ProductModel product, QWidget* parent = nullptr);

    QLineEdit* countInput() const { return m_input; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

    // Reads the count and writes it (the save run: a second Enter or click while
    // it runs sends nothing); closes the dialog with true on success.
    QCoro::Task<> save();

    // The count input's starting text for a stored stock ("1250", "12.50", "0").
    static QString initialCount(const QString& storedStock);
    // The count a typed text gives, read as the product forms read figures
    // ("12,5", "1 500"); none for a text with any letter (1e309, 12a, "1e3"
    // included), for a negative count and for one too large to be finite.
    static std::optional<double> readCount(const QString& typed);

private:
    ProductModel m_product;
    QLineEdit* m_input;
    QPushButton* m_save;
    QPushButton* m_cancel;
};

// True when the new stock was saved, false on "Annuler", none when the dialog
// was dismissed beside it.
QCoro::Task<std::optional<bool>> showStockAdjustDialog(QWidget* context, ProductModel product);

} // namespace tindrel
