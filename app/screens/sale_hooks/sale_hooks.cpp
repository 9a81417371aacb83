/*
 * Keeps one replaceable callback per page or flow and forwards each open or run call to it. A set
 * function overwrites the stored callback, and the matching open function looks it up by type at
 * call time, so it uses whichever was stored last. Arguments are taken by value and moved on to
 * the callback. When the slot is still empty, the user gets an error notice instead. Cancel and
 * delete go through a shared helper that also reports the failure to the caller.
 */
#include "screens/sale_hooks/sale_hooks.h"

#include "shell/overlay/app_overlay.h"

#include <utility>

namespace tindrel::sales {
namespace {

// The openers live for the whole run; function-local so the installers of
// other files may run first.
template <typename Fn> Fn& slot() {
    // There is one static per Fn type, so the type itself is the key: two hooks whose
    // std::function types are identical would share a slot. It is built empty on the first call,
    // whether that comes from a setter or an opener.
    static Fn fn;
    return fn;
}

void unavailable() {
    shell::AppOverlay::showError(QStringLiteral("Cette page n'est pas disponible."));
}

} // namespace

// Storing an empty function uninstalls the page, and openPosSale then falls back to the notice.
void setPosSaleOpener(PosSaleOpener opener) {
    slot<PosSaleOpener>() = std::move(opener);
}
void openPosSale(QWidget* context, std::optional<PosProforma> proforma) {
    // The test must come before the call, because calling an empty std::function throws
    // std::bad_function_call.
    if (auto& fn = slot<PosSaleOpener>())
        fn(context, std::move(proforma));
    else
        unavailable();
}

void setSalePaymentOpener(SalePaymentOpener opener) {
    slot<SalePaymentOpener>() = std::move(opener);
}
void openSalePayment(QWidget* context, SaleTransactionModel record, QString proformaKey, ClosedFn onClosed) {
    if (auto& fn = slot<SalePaymentOpener>())
        fn(context, std::move(record), std::move(proformaKey), std::move(onClosed));
    else
        unavailable();
}

void setSerialPickerOpener(SerialPickerOpener opener) {
    slot<SerialPickerOpener>() = std::move(opener);
}
void openSerialPicker(QWidget* context, SerialPickerVariant variant, ProductModel product, QStringList lineSerials,
                      std::function<void(QStringList picked)> onSubmit) {
    if (auto& fn = slot<SerialPickerOpener>())
        fn(context, variant, std::move(product), std::move(lineSerials), std::move(onSubmit));
    else
        unavailable();
}

void setProformaEditorOpener(ProformaEditorOpener opener) {
    slot<ProformaEditorOpener>() = std::move(opener);
}
void openProformaEditor(QWidget* context, SaleTransactionModel record, QString proformaKey, bool readOnly,
                        ClosedFn onClosed) {
    if (auto& fn = slot<ProformaEditorOpener>())
        fn(context, std::move(record), std::move(proformaKey), readOnly, std::move(onClosed));
    else
        unavailable();
}

void setProformaListOpener(ProformaListOpener opener) {
    slot<ProformaListOpener>() = std::move(opener);
}
void openProformaList(QWidget* context) {
    if (auto& fn = slot<ProformaListOpener>())
        fn(context);
    else
        unavailable();
}

void setSaleEditOpener(SaleEditOpener opener) {
    slot<SaleEditOpener>() = std::move(opener);
}
void openSaleEdit(QWidget* context, QString saleKey, SaleTransactionModel sale, QList<ProductModel> products) {
    if (auto& fn = slot<SaleEditOpener>())
        fn(context, std::move(saleKey), std::move(sale), std::move(products));
    else
        unavailable();
}

namespace {
// Both flows have the type SaleActionFlow, so slot<SaleActionFlow>() would be one slot for the
// two: setting cancel, then delete, would make runSaleCancel run the delete. A distinct wrapper
// type for each keeps them apart.
struct CancelFlow {
    SaleActionFlow fn;
};
struct DeleteFlow {
    SaleActionFlow fn;
};
void runFlow(const SaleActionFlow& fn, QWidget* context, QString saleKey, SaleTransactionModel sale,
             QList<ProductModel> products, std::function<void(bool)> onDone) {
    if (fn) {
        fn(context, std::move(saleKey), std::move(sale), std::move(products), std::move(onDone));
        return;
    }
    // onDone is still intact here, since it is moved only in the branch that returns. The notice
    // comes first, then the caller learns that nothing was done; an empty onDone is allowed and
    // skipped.
    unavailable();
    if (onDone)
        onDone(false);
}
} // namespace

void setSaleCancelFlow(SaleActionFlow flow) {
    slot<CancelFlow>().fn = std::move(flow);
}
void runSaleCancel(QWidget* context, QString saleKey, SaleTransactionModel sale, QList<ProductModel> products,
                   std::function<void(bool done)> onDone) {
    runFlow(slot<CancelFlow>().fn, context, std::move(saleKey), std::move(sale), std::move(products),
            std::move(onDone));
}

void setSaleDeleteFlow(SaleActionFlow flow) {
    slot<DeleteFlow>().fn = std::move(flow);
}
void runSaleDelete(QWidget* context, QString saleKey, SaleTransactionModel sale, QList<ProductModel> products,
                   std::function<void(bool done)> onDone) {
    // Installing only the cancel flow leaves this slot empty, so a delete then ends in the notice
    // and onDone(false).
    runFlow(slot<DeleteFlow>().fn, context, std::move(saleKey), std::move(sale), std::move(products),
            std::move(onDone));
}

} // namespace tindrel::sales
