#pragma once

// The pages of the sale side open one another in a ring: the point of sale
// opens the payment page, the serial-number picker and the proforma editor;
// the proforma list opens the point of sale; the sale list opens the sale
// edit and the cancel and delete flows. Each page puts its opener here when
// the library loads (a static installer in its own .cpp), so no page includes
// another's header. An opener not installed shows a French notice.

#include "model/product_models.h"
#include "model/trade_models.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace tindrel::sales {

// What the point of sale needs of a stored proforma to edit it.
struct PosProforma {
    QString key; // its database key under "Proforma"
    QList<AddToCartModel> lines;
    QString customerName;
    QString customerPhone;
    QString customerType;
};

// A page's result when it closes: "OK", "SAVED" or empty.
using ClosedFn = std::function<void(const QString& result)>;

// The point of sale ("/posSale" without a proforma), pushed over `context`.
using PosSaleOpener = std::function<void(QWidget* context, std::optional<PosProforma> proforma)>;
void setPosSaleOpener(PosSaleOpener opener);
void openPosSale(QWidget* context, std::optional<PosProforma> proforma);

// The payment page of a new sale, pushed over `context`; `proformaKey` empty
// when the sale confirms no proforma. `onClosed` gets "OK" after the Space
// save, empty otherwise.
using SalePaymentOpener =
    std::function<void(QWidget* context, SaleTransactionModel record, QString proformaKey, ClosedFn onClosed)>;
void setSalePaymentOpener(SalePaymentOpener opener);
void openSalePayment(QWidget* context, SaleTransactionModel record, QString proformaKey, ClosedFn onClosed);

// The serial-number picker, modal. `lineSerials`: the serial numbers of the
// product's cart line (empty when it has none). `onSubmit` gets the picked
// list on "Soumettre"; it is not called on "Annuler".
enum class SerialPickerVariant { PointOfSale, SaleEdit };
using SerialPickerOpener =
    std::function<void(QWidget* context, SerialPickerVariant variant, ProductModel product, QStringList lineSerials,
                       std::function<void(QStringList picked)> onSubmit)>;
void setSerialPickerOpener(SerialPickerOpener opener);
void openSerialPicker(QWidget* context, SerialPickerVariant variant, ProductModel product, QStringList lineSerials,
                      std::function<void(QStringList picked)> onSubmit);

// The proforma editor, pushed over `context`, for a sale built by the cart;
// `proformaKey` empty for a proforma not stored yet. `onClosed` gets "SAVED"
// or "OK" (confirmed into a sale), empty otherwise.
using ProformaEditorOpener = std::function<void(QWidget* context, SaleTransactionModel record, QString proformaKey,
                                                bool readOnly, ClosedFn onClosed)>;
void setProformaEditorOpener(ProformaEditorOpener opener);
void openProformaEditor(QWidget* context, SaleTransactionModel record, QString proformaKey, bool readOnly,
                        ClosedFn onClosed);

// The proforma list, pushed over `context`.
using ProformaListOpener = std::function<void(QWidget* context)>;
void setProformaListOpener(ProformaListOpener opener);
void openProformaList(QWidget* context);

// The sale edit screen of a pending sale, pushed over `context`. `saleKey` is
// the database key the sale was read with; `products` the product list held
// when the action was chosen.
using SaleEditOpener =
    std::function<void(QWidget* context, QString saleKey, SaleTransactionModel sale, QList<ProductModel> products)>;
void setSaleEditOpener(SaleEditOpener opener);
void openSaleEdit(QWidget* context, QString saleKey, SaleTransactionModel sale, QList<ProductModel> products);

// The sale list's destructive actions, each behind its own confirmation.
// `onDone(true)` once the action is applied (the list reloads), false when it
// was declined or failed (its French error already shown).
using SaleActionFlow = std::function<void(QWidget* context, QString saleKey, SaleTransactionModel sale,
                                          QList<ProductModel> products, std::function<void(bool done)> onDone)>;
void setSaleCancelFlow(SaleActionFlow flow);
void runSaleCancel(QWidget* context, QString saleKey, SaleTransactionModel sale, QList<ProductModel> products,
                   std::function<void(bool done)> onDone);
void setSaleDeleteFlow(SaleActionFlow flow);
void runSaleDelete(QWidget* context, QString saleKey, SaleTransactionModel sale, QList<ProductModel> products,
                   std::function<void(bool done)> onDone);

} // namespace tindrel::sales
