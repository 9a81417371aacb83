#include "purchase_edit_writes.h"

#include "core/http/db_paths.h"
#include "core/util/numbers.h"
#include "repository/exact_writes.h"

#include <memory>

namespace tindrel::PurchaseEditWrites {

namespace {

// The fields an edit writes besides its lines.
constexpr const char* kEditedFields[] = {"discountAmount", "totalAmount", "dueAmount",  "returnAmount",
                                         "isPaid",         "paymentType", "sellerName", "time"};

// What the rewrite replaces, kept in its marker: per line only what the
// corrections need.
Json basisOf(const Json& stored) {
    Json lines = Json::array();
    const PurchaseTransactionModel purchase = PurchaseTransactionModel::fromJson(stored);
    for (const ProductModel& line : purchase.productList.value_or(QList<ProductModel>())) {
        Json serials = Json::array();
        for (const QString& s : line.serialNumber)
            serials.push_back(s.toStdString());
        Json l = Json::object();
        l["c"] = line.productCode.toStdString();
        l["n"] = line.productName.toStdString();
        l["q"] = line.productStock.toStdString();
        l["s"] = std::move(serials);
        lines.push_back(std::move(l));
    }
    Json basis = Json::object();
    basis["due"] = purchase.dueAmount.value_or(0);
    basis["lines"] = std::move(lines);
    return basis;
}

void readBasis(const Json& basis, Rewrite& out) {
    const Json* due = findMember(basis, "due");
    out.storedDue = due ? toNum(*due) : 0;
    const Json* lines = findMember(basis, "lines");
    if (!lines || !lines->is_array())
        return;
    for (const Json& l : *lines) {
        ProductModel line;
        line.productCode = textualForm(findMember(l, "c"));
        line.productName = textualForm(findMember(l, "n"));
        line.productStock = textualForm(findMember(l, "q"));
        if (const Json* serials = findMember(l, "s"); serials && serials->is_array()) {
            for (const Json& s : *serials)
                line.serialNumber << textualForm(s);
        }
        out.storedLines << line;
    }
}

bool canceledOf(const Json& purchase) {
    const Json* c = findMember(purchase, "canceled");
    return c && c->is_boolean() && c->get<bool>();
}

} // namespace

QCoro::Task<Rewrite> rewritePurchase(PurchaseBook book, QString purchaseKey, PurchaseTransactionModel record,
                                     QString changeId) {
    Rewrite out;
    if (!isValidKey(purchaseKey)) {
        out.status = Rewrite::Status::Gone;
        out.result = WriteResult::badInput();
        co_return out;
    }
    record.keyId.reset();
    const Json fields = record.toJson();
    Json also = Json::object();
    for (const char* name : kEditedFields) {
        const Json* value = findMember(fields, name);
        also[name] = value ? *value : Json();
    }
    if (book.editPaidFollowsDue) {
        const Json* paid = findMember(fields, "amountReceipt");
        also["amountReceipt"] = paid ? *paid : Json();
    }
    Json lines = Json::array();
    if (const Json* l = findMember(fields, "productList"))
        lines = *l;
    // Why the change could not be made, read where the record was.
    const auto canceled = std::make_shared<bool>(false);
    ExactWrites::RecordCompute compute = [also, lines,
                                          canceled](const Json& stored) -> std::optional<ExactWrites::Step> {
        if (canceledOf(stored)) {
            *canceled = true;
            return std::nullopt;
        }
        ExactWrites::Step step{lines, basisOf(stored)};
        step.also = also;
        return step;
    };
    QStringList location(book.node);
    location.append(purchaseKey);
    const ExactWrites::ChangeResult r = co_await ExactWrites::changeRecord(
        location, QStringLiteral("productList"), std::move(changeId), std::move(compute), true);
    out.result = r.result;
    if (r.ok()) {
        out.status = Rewrite::Status::Written;
        readBasis(r.note, out);
    } else if (r.result.outcome == WriteResult::Outcome::BadInput) {
        out.status = *canceled ? Rewrite::Status::Canceled : Rewrite::Status::Gone;
    }
    co_return out;
}

QCoro::Task<WriteResult> moveItemStock(PurchaseBook book, QString itemKey, qint64 delta, QString changeId) {
    if (!isValidKey(itemKey))
        co_return WriteResult::badInput();
    QStringList location(book.catalogue);
    location.append(itemKey);
    const ExactWrites::ChangeResult r =
        co_await ExactWrites::moveStockWith(location, double(delta), Json::object(), std::move(changeId));
    co_return r.result;
}

} // namespace tindrel::PurchaseEditWrites
