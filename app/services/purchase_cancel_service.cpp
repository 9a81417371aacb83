/*
 * Cancels or deletes a stored purchase for a main user. A cancel reads the stored record, takes
 * the stock back line by line, lowers the supplier's due, and sets the cancelled flag last.
 * Finished steps are marked on the purchase itself and changes carry ids made from its key, so a
 * new attempt skips or recognises what was done. A delete is a single write. Both actions share
 * one table of running keys, so they exclude each other on the same purchase.
 */
#include "services/purchase_cancel_service.h"

#include "core/session.h"
#include "core/util/numbers.h"
#include "model/trade_models.h"
#include "provider/providers.h"
#include "repository/purchase_cancel_writes.h"
#include "repository/sale_cancel_writes.h"
#include "repository/sale_writes.h"

#include <QLoggingCategory>
#include <exception>
#include <optional>

namespace tindrel {

namespace {

Q_LOGGING_CATEGORY(lcPurchaseCancel, "tindrel.purchase.cancel")

using Status = PurchaseActionOutcome::Status;

// Takes the outcome by value and returns it with what it already holds, such as the count of
// lowered items. The HTTP status is passed on for a refusal and is 0 for other failures.
PurchaseActionOutcome failure(PurchaseActionOutcome out, const WriteResult& r) {
    out.status = Status::Failed;
    out.httpStatus = r.outcome == WriteResult::Outcome::Refused ? r.status : 0;
    return out;
}

// The due step's name on the stored purchase.
const QString kDueStep = QStringLiteral("d");

// The step of line `line` on the item `itemKey`: two items may share a code.
QString lineStep(int line, const QString& itemKey) {
    return QStringLiteral("s") + QString::number(line) + QLatin1Char('-') + itemKey;
}

// The id of one step of the cancel of `key`: distinct from the ids of the save.
QString cancelStepId(const QString& key, const QString& step) {
    return services::stepId(key, SaleCancelWrites::stepId(step));
}

// The keys of every catalogue item whose "productCode" is `code`, in the reply's order.
QStringList itemKeysFor(const Json& items, const QString& code) {
    // A reply that is not an object gives no keys, so its lines match nothing.
    QStringList keys;
    if (!items.is_object())
        return keys;
    for (auto it = items.begin(); it != items.end(); ++it) {
        const Json* c = findMember(it.value(), "productCode");
        // Both sides are compared in the form textualForm() gives. A null code is passed over
        // because a line without a code is held as an empty string and must not match it.
        if (c && !c->is_null() && textualForm(*c) == code)
            keys << QString::fromStdString(it.key());
    }
    return keys;
}

// Stock and dues have changed as well as the purchase, so the catalogue and the parties are
// reloaded with the purchase list of the same book.
void refreshAfterCancel(const PurchaseBook& book) {
    if (book.node == PurchaseBook::articles().node) {
        purchaseArticleTransitionProvider().invalidate();
        articleProvider().invalidate();
    } else {
        purchaseTransitionProvider().invalidate();
        productProvider().invalidate();
    }
    allCustomerProvider().invalidate();
}

// For the cases where this run changed no stock and no due: the purchase is gone, already
// cancelled or just deleted.
void refreshPurchases(const PurchaseBook& book) {
    if (book.node == PurchaseBook::articles().node)
        purchaseArticleTransitionProvider().invalidate();
    else
        purchaseTransitionProvider().invalidate();
}

} // namespace

QString PurchaseActionOutcome::message() const {
    const bool cancel = action == Action::Cancel;
    switch (status) {
    case Status::Done:
        return cancel ? QString::fromUtf8("Achat annulé") : QString::fromUtf8("Achat supprimé");
    case Status::AlreadyCancelled:
        return QString::fromUtf8("Cet achat est déjà annulé.");
    case Status::NotFound:
        return QString::fromUtf8("Cet achat n'existe plus : la liste est actualisée.");
    case Status::NotAllowed:
        return QString::fromUtf8("Vous n'avez pas cette permission.");
    case Status::Busy:
        return cancel ? QString::fromUtf8("L'annulation de cet achat est déjà en cours.")
                      : QString::fromUtf8("La suppression de cet achat est déjà en cours.");
    case Status::UnreadableLines:
        return QString::fromUtf8("Les produits de cet achat sont illisibles : il ne peut pas être annulé.");
    case Status::Failed:
        // Failed shares the text after the switch, whatever the HTTP status.
        break;
    }
    return QString::fromUtf8("Vérifiez votre connexion internet.");
}

PurchaseCancelService& PurchaseCancelService::instance() {
    // Not destroyed at exit, so the table of running keys outlives a Run still held by a suspended
    // task.
    static PurchaseCancelService* service = new PurchaseCancelService();
    return *service;
}

QCoro::Task<PurchaseActionOutcome> PurchaseCancelService::cancelPurchase(PurchaseBook book, QString purchaseKey) {
    PurchaseActionOutcome out;
    out.action = PurchaseActionOutcome::Action::Cancel;
    // Checked here too, whatever the screen offered.
    if (session().isSubUser) {
        out.status = Status::NotAllowed;
        co_return out;
    }
    // Taken before the first co_await, so two presses cannot both get past it. The handle lives in
    // this coroutine's frame and frees the key on every way out. Progress is not kept here but on
    // the stored purchase, so it survives a restart.
    const std::optional<services::KeyedSaves<Progress>::Run> running = m_runs.start(purchaseKey);
    if (!running) {
        out.status = Status::Busy;
        co_return out;
    }
    try {
        out = co_await runCancel(std::move(book), std::move(purchaseKey));
    } catch (const std::exception& e) {
        // Steps marked before the exception stay marked, and the next press resumes after them.
        qCWarning(lcPurchaseCancel) << "cancel stopped:" << e.what();
        out.status = Status::Failed;
    }
    co_return out;
}

QCoro::Task<PurchaseActionOutcome> PurchaseCancelService::runCancel(PurchaseBook book, QString key) {
    PurchaseActionOutcome out;
    out.action = PurchaseActionOutcome::Action::Cancel;

    // The stored purchase, not the list's copy: it tells whether it is
    // cancelled already and which steps an earlier attempt finished.
    const SaleCancelWrites::RecordRead stored = co_await PurchaseCancelWrites::readPurchase(book, key);
    if (stored.result.outcome == WriteResult::Outcome::BadInput) {
        out.status = Status::NotFound;
        co_return out;
    }
    if (!stored.result.ok())
        co_return failure(out, stored.result);
    // The read succeeded but the purchase is gone, so the list showing it is out of date.
    if (!stored.exists) {
        out.status = Status::NotFound;
        refreshPurchases(book);
        co_return out;
    }
    const Json& raw = stored.record;
    // A missing flag or one that is not a boolean counts as not cancelled. As the flag is written
    // last, an interrupted cancel passes here and goes on with its remaining steps.
    if (const Json* c = findMember(raw, "canceled"); c && c->is_boolean() && c->get<bool>()) {
        out.status = Status::AlreadyCancelled;
        refreshPurchases(book);
        co_return out;
    }
    // The stored lines, read for what the cancel needs only: a line written
    // by an older version, missing fields, still takes its stock back.
    struct StockLine {
        QString code;
        double quantity = 0;
    };
    QList<StockLine> lines;
    bool readable = true;
    // A missing or null list is readable and has no lines: the cancel then concerns the due and
    // the flag. A list of another type, or one element that is not an object, refuses the whole
    // cancel before anything is changed.
    if (const Json* list = findMember(raw, "productList"); list && !list->is_null()) {
        readable = list->is_array();
        for (const Json& item : readable ? *list : Json::array()) {
            if (!item.is_object()) {
                readable = false;
                break;
            }
            // A line without a code is still appended, because the step names depend on each
            // line's position in the stored list.
            const Json* code = findMember(item, "productCode");
            lines.append(
                {code && !code->is_null() ? textualForm(*code) : QString(), toNum(findMember(item, "productStock"))});
        }
    }
    if (!readable) {
        // Marking it cancelled would leave its stock in for good.
        out.status = Status::UnreadableLines;
        co_return out;
    }
    PurchaseTransactionModel purchase;
    purchase.dueAmount = toNum(findMember(raw, "dueAmount"));
    purchase.customerPhone = textualForm(findMember(raw, "customerPhone"));

    // Stock, line by line in stored order, every item with the line's code.
    bool anyLine = false;
    for (const StockLine& line : lines)
        anyLine = anyLine || line.quantity > 0;
    // Without a quantity above 0 the catalogue is not read at all. When it is, one read serves all
    // the lines, to turn codes into item keys.
    if (anyLine) {
        const SaleWrites::NodeRead items = co_await SaleWrites::readNode(book.catalogue);
        if (!items.result.ok())
            co_return failure(out, items.result);
        for (int i = 0; i < lines.size(); ++i) {
            const double quantity = lines[i].quantity;
            // Written as a negation so that NaN is skipped too. The index still advances: with
            // quantities 0 and 5, the second line keeps its name "s1-" plus the item key.
            if (!(quantity > 0))
                continue; // nothing to take back
            // Each matching item is lowered by the full quantity: a line of 5 whose code two items
            // share takes 5 from both. A code with no match changes nothing.
            const QStringList itemKeys = itemKeysFor(items.entries, lines[i].code);
            for (const QString& itemKey : itemKeys) {
                const QString step = lineStep(i, itemKey);
                // The marks come from the record read at the start. That is enough within one run,
                // since a line and item pair comes up once.
                if (SaleCancelWrites::stepMarked(raw, step))
                    continue; // taken back by an earlier attempt
                const WriteResult taken =
                    co_await PurchaseCancelWrites::takeBack(book, itemKey, quantity, cancelStepId(key, step));
                // Left unmarked, so a later attempt at this cancel tries the item again.
                if (taken.outcome == WriteResult::Outcome::BadInput)
                    continue; // holds less than was bought, or deleted meanwhile: left as it is
                if (!taken.ok()) {
                    qCWarning(lcPurchaseCancel) << "stock not taken back, line" << i << taken.status;
                    co_return failure(out, taken);
                }
                // Counted before the mark is written, so a failure to mark still reports this
                // item. Items skipped as already marked are not counted.
                ++out.lowered;
                // A lost mark is harmless: the change id finds the change again.
                const WriteResult marked = co_await PurchaseCancelWrites::markStep(book, key, step);
                if (!marked.ok())
                    co_return failure(out, marked);
            }
        }
    }

    // The supplier's due: the purchase's save raised it by the purchase's due.
    const double due = purchase.dueAmount.value_or(0);
    // A purchase with nothing due skips the reading of the parties.
    if (due > 0 && !SaleCancelWrites::stepMarked(raw, kDueStep)) {
        const SaleWrites::NodeRead parties = co_await SaleWrites::readNode(QStringLiteral("Customers"));
        if (!parties.result.ok())
            co_return failure(out, parties.result);
        // When no party has the purchase's phone, no due is changed, no mark is written and the
        // cancel goes on.
        if (const std::optional<QString> supplierKey =
                SaleWrites::customerKeyFor(parties.entries, purchase.customerPhone.value_or(QString()))) {
            const WriteResult lowered =
                co_await SaleCancelWrites::lowerDue(*supplierKey, due, cancelStepId(key, kDueStep));
            // BadInput does not stop the cancel, and unlike a stock step this one is then marked
            // as done, so a later attempt does not try it again.
            if (!lowered.ok() && lowered.outcome != WriteResult::Outcome::BadInput) {
                qCWarning(lcPurchaseCancel) << "supplier due not lowered" << lowered.status;
                co_return failure(out, lowered);
            }
            const WriteResult marked = co_await PurchaseCancelWrites::markStep(book, key, kDueStep);
            if (!marked.ok())
                co_return failure(out, marked);
        }
    }

    // Must stay the last write: once the flag is set, a new attempt ends at the AlreadyCancelled
    // check and would not reach steps still open.
    const WriteResult flagged = co_await PurchaseCancelWrites::markCancelled(book, key);
    if (!flagged.ok())
        co_return failure(out, flagged);
    refreshAfterCancel(book);
    out.status = Status::Done;
    co_return out;
}

QCoro::Task<PurchaseActionOutcome> PurchaseCancelService::deletePurchase(PurchaseBook book, QString purchaseKey) {
    PurchaseActionOutcome out;
    out.action = PurchaseActionOutcome::Action::Delete;
    if (session().isSubUser) {
        out.status = Status::NotAllowed;
        co_return out;
    }
    // The same table as for cancelPurchase(): a delete pressed while a cancel of this purchase
    // runs is answered busy, so the record is not removed between two of its steps.
    std::optional<services::KeyedSaves<Progress>::Run> running = m_runs.start(purchaseKey);
    if (!running) {
        out.status = Status::Busy;
        co_return out;
    }
    const WriteResult removed = co_await PurchaseCancelWrites::deletePurchase(book, purchaseKey);
    // Frees the key as soon as the write has answered, ahead of the refresh.
    running.reset();
    if (removed.outcome == WriteResult::Outcome::BadInput) {
        out.status = Status::NotFound;
        co_return out;
    }
    if (!removed.ok())
        co_return failure(out, removed);
    refreshPurchases(book);
    out.status = Status::Done;
    co_return out;
}

// Goes through the single instance, as deletePurchase() does, so the busy check holds across all
// callers of these functions.
QCoro::Task<PurchaseActionOutcome> cancelPurchase(PurchaseBook book, QString purchaseKey) {
    return PurchaseCancelService::instance().cancelPurchase(std::move(book), std::move(purchaseKey));
}

QCoro::Task<PurchaseActionOutcome> deletePurchase(PurchaseBook book, QString purchaseKey) {
    return PurchaseCancelService::instance().deletePurchase(std::move(book), std::move(purchaseKey));
}

} // namespace tindrel
