/*
 * Applies a corrected purchase in three stages: it rewrites the stored record, corrects stock and
 * serial numbers item by item, then shifts the supplier's due. submitPurchaseEdit hands the
 * request to the single PurchaseEditService, whose submit admits one run per edit id and turns an
 * exception into an outcome. run works on a local copy of Progress and writes it back to m_saves
 * as steps finish, so a later press skips what is marked done. The rewrite has to come first,
 * because the corrections are computed from the lines and the due it returns.
 */
#include "purchase_edit_service.h"

#include "core/http/db_paths.h"
#include "core/session.h"
#include "core/util/json.h"
#include "core/util/numbers.h"
#include "repository/exact_writes.h"
#include "repository/purchase_edit_writes.h"
#include "repository/sale_writes.h"
#include "services/purchase_service.h"

#include <QLoggingCategory>
#include <exception>

namespace tindrel {

namespace {

Q_LOGGING_CATEGORY(lcPurchaseEdit, "tindrel.purchaseedit")

void addStep(PurchaseEditOutcome& out, PurchaseEditStep step) {
    // Several items can fail the same step in one press; the step is listed once.
    if (!out.failed.contains(step))
        out.failed << step;
}

// Whether the item, as the catalogue was read, holds every one of `serials`.
bool heldSerials(const Json& items, const QString& itemKey, const QStringList& serials) {
    // A missing item, a missing list or a value that is not an array counts as not held, so the
    // caller goes on to addSerials.
    const Json* item = findMember(items, itemKey.toStdString());
    const Json* held = item ? findMember(*item, "serialNumber") : nullptr;
    if (!held || !held->is_array())
        return false;
    QStringList numbers;
    for (const Json& s : *held)
        numbers << textualForm(s);
    for (const QString& s : serials) {
        // Blank serials are ignored, the others must match exactly: with A1 and A2 held, asking
        // for A1 and a blank gives true, asking for A1 and A3 gives false.
        if (!s.trimmed().isEmpty() && !numbers.contains(s))
            return false;
    }
    return true;
}

// An item can fail in the move loop and again in the serial loop; the message still names it once.
void addName(QStringList& names, const QString& name) {
    if (!names.contains(name))
        names << name;
}

} // namespace

bool mayEditPurchases(const PurchaseBook& book) {
    const Session& s = session();
    if (!s.isSubUser)
        return true;
    // Books are told apart by their node. Every book other than the articles one falls through to
    // the product purchase permission.
    if (book.node == PurchaseBook::articles().node)
        return s.finalUserRoleModel.purchaseArticleListPermission;
    return s.finalUserRoleModel.purchaseListPermission;
}

QString PurchaseEditOutcome::message() const {
    switch (status) {
    case Status::Saved:
        // Empty when no item went missing. Otherwise a fully saved edit still tells which items
        // kept their stock.
        return goneItemsText(goneItems);
    case Status::Busy:
        return QString::fromUtf8("L'achat est en cours de mise à jour.");
    case Status::Gone:
        return QString::fromUtf8("Élément introuvable, actualisez la liste.");
    case Status::Canceled:
        return QString::fromUtf8("Cet achat a été annulé entre-temps : il ne peut plus être modifié. "
                                 "Rien n'a été modifié.");
    case Status::NotAllowed:
        return kWriteDeniedText;
    case Status::NotSaved:
        if (denied)
            return kWriteDeniedText;
        return QString::fromUtf8("L'achat n'a pas été mis à jour. Vérifiez votre connexion puis réessayez.");
    case Status::SavedWithFailures:
        // The only status that goes on below, where the text is put together from the failed
        // steps.
        break;
    }
    QStringList parts;
    if (failed.contains(PurchaseEditStep::Catalogue) || failed.contains(PurchaseEditStep::Stock) ||
        failed.contains(PurchaseEditStep::Serials)) {
        // The names are empty when submit caught an exception, which reports the Stock step
        // without knowing the item; the text then speaks of the stock in general.
        parts << (unsettledStock.isEmpty()
                      ? QString::fromUtf8("le stock")
                      : QString::fromUtf8("le stock de ") + unsettledStock.join(QStringLiteral(", ")));
    }
    if (failed.contains(PurchaseEditStep::Suppliers) || failed.contains(PurchaseEditStep::Due))
        parts << QString::fromUtf8("le solde dû au fournisseur");
    QString text = QString::fromUtf8("Achat mis à jour, mais non corrigés : ") + parts.join(QStringLiteral(" ; ")) +
                   QString::fromUtf8(". Soumettez de nouveau pour terminer.");
    if (denied)
        text += QLatin1Char(' ') + kWriteDeniedText;
    if (!goneItems.isEmpty())
        text += QLatin1Char(' ') + goneItemsText(goneItems);
    return text;
}

PurchaseEditService& PurchaseEditService::instance() {
    // Created on first use and never deleted, so no static destructor takes m_saves away at exit
    // from a run that is still suspended.
    static PurchaseEditService* service = new PurchaseEditService();
    return *service;
}

QCoro::Task<PurchaseEditOutcome> PurchaseEditService::submit(PurchaseEditRequest request) {
    PurchaseEditOutcome out;
    // The edit id is both the key in m_saves and the root of every step id, so an invalid one is
    // turned away before anything is started.
    if (!isValidKey(request.editId)) {
        out.failed << PurchaseEditStep::Purchase;
        co_return out;
    }
    // Copied before the request is moved into run, because the catch block still needs it.
    const QString id = request.editId;
    // Held in the coroutine frame until submit ends, so it covers the whole of run, awaits
    // included.
    const std::optional<services::KeyedSaves<Progress>::Run> running = m_saves.start(id);
    if (!running) {
        out.status = PurchaseEditOutcome::Status::Busy;
        co_return out;
    }
    try {
        out = co_await run(std::move(request));
    } catch (const std::exception& e) {
        qCWarning(lcPurchaseEdit) << "purchase update stopped:" << e.what();
        // run never returned, so its local copy is lost and out still has its defaults. The last
        // progress kept in the table tells whether the purchase was rewritten, and so whether a
        // new press has corrections to finish or starts with the rewrite.
        const bool done = m_saves.progress(id).purchaseDone;
        out.status = done ? PurchaseEditOutcome::Status::SavedWithFailures : PurchaseEditOutcome::Status::NotSaved;
        if (out.failed.isEmpty())
            out.failed << (done ? PurchaseEditStep::Stock : PurchaseEditStep::Purchase);
    }
    co_return out;
}

QCoro::Task<PurchaseEditOutcome> PurchaseEditService::run(PurchaseEditRequest request) {
    const QString id = request.editId;
    // A copy, written back after each step: the table may change while a step is awaited.
    Progress p = m_saves.progress(id);
    // Captures id and p by reference; both live in the coroutine frame, so the lambda stays valid
    // across each co_await.
    auto keep = [this, &id, &p] { m_saves.keep(id, p); };
    PurchaseEditOutcome out;

    // Skipped once a rewrite was sent: from then on the book, key and record come from p, and what
    // the new request holds for them is ignored.
    if (!p.purchaseSent) {
        // Checked here, not only by the list that offers the edit.
        if (!mayEditPurchases(request.book)) {
            out.status = PurchaseEditOutcome::Status::NotAllowed;
            out.failed << PurchaseEditStep::Purchase;
            out.denied = true;
            co_return out;
        }
        // Fixed from the first write on, so a retry finishes the same update.
        p.book = request.book;
        p.purchaseKey = request.purchaseKey;
        p.record = request.record;
        if (p.book.editPaidFollowsDue) {
            // What was paid is derived from the corrected total and due: a total of 1000 with 250
            // due gives 750 paid, and no change returned.
            p.record.amountReceipt = moneyAmount(p.record.totalAmount.value_or(0) - p.record.dueAmount.value_or(0));
            p.record.returnAmount = 0.0;
        }
    }

    if (!p.purchaseDone) {
        // Marked and kept before the await. If the answer is lost, the rewrite may have gone
        // through, so the next press must send the same record under the same step id.
        p.purchaseSent = true;
        keep();
        const PurchaseEditWrites::Rewrite written = co_await PurchaseEditWrites::rewritePurchase(
            p.book, p.purchaseKey, p.record, services::stepId(id, QStringLiteral("p")));
        if (!written.ok()) {
            if (written.result.outcome != WriteResult::Outcome::NoAnswer) {
                // Definitely not written: the next press starts from the edit as it then is.
                m_saves.forget(id);
            }
            out.failed << PurchaseEditStep::Purchase;
            out.denied = written.result.deniedByRules();
            if (written.status == PurchaseEditWrites::Rewrite::Status::Gone)
                out.status = PurchaseEditOutcome::Status::Gone;
            else if (written.status == PurchaseEditWrites::Rewrite::Status::Canceled)
                out.status = PurchaseEditOutcome::Status::Canceled;
            co_return out;
        }
        // The corrections, from what the purchase held just before this rewrite.
        const QList<ProductModel> corrected = p.record.productList.value_or(QList<ProductModel>());
        // The moves and serials are kept in p and not computed again on a later press: the stored
        // purchase already holds the corrected lines by then, and a fresh comparison would find no
        // difference.
        p.moves = purchaseStockMoves(written.storedLines, corrected);
        p.moveDone = QList<bool>(p.moves.size(), false);
        p.serials = purchaseSerialAdds(written.storedLines, corrected);
        p.serialsDone = QList<bool>(p.serials.size(), false);
        // New due minus old due, so it can be negative: 300 stored and 120 corrected gives -180,
        // which lowers the supplier's due. An unchanged due closes the step at once.
        p.dueDelta = p.record.dueAmount.value_or(0) - written.storedDue;
        p.dueDone = p.dueDelta == 0;
        // Set only after the lists and the due change are filled in, and kept together with them.
        // Kept earlier, a resumed press would skip the rewrite and find nothing to correct.
        p.purchaseDone = true;
        keep();
    }

    // Stock, item by item; a failed item never stops the others.
    if (p.moveDone.contains(false) || p.serialsDone.contains(false)) {
        const SaleWrites::NodeRead items = co_await SaleWrites::readNode(p.book.catalogue);
        if (!items.result.ok()) {
            addStep(out, PurchaseEditStep::Catalogue);
            out.denied = out.denied || items.result.deniedByRules();
        }
        for (int i = 0; i < p.moves.size(); ++i) {
            if (p.moveDone[i])
                continue;
            const StockMove move = p.moves.at(i);
            if (!items.result.ok()) {
                // The move stays open, so the next press tries it again.
                addName(out.unsettledStock, move.name);
                continue;
            }
            const std::optional<QString> itemKey = SaleWrites::productKeyFor(items.entries, move.code);
            // Preset to badInput so that an item with no key in the catalogue takes the same
            // branch below as one deleted between the read and the write.
            WriteResult moved = WriteResult::badInput();
            if (itemKey) {
                // The index is part of the step id and the order of p.moves is fixed, so the third
                // move uses s2 on every press and a repeat is recognised as the same change.
                moved = co_await PurchaseEditWrites::moveItemStock(
                    p.book, *itemKey, move.delta, services::stepId(id, QStringLiteral("s") + QString::number(i)));
            }
            if (moved.ok()) {
                p.moveDone[i] = true;
            } else if (moved.outcome == WriteResult::Outcome::BadInput) {
                // Deleted meanwhile: never brought back by an edit.
                p.moveDone[i] = true;
                addName(p.gone, move.name);
            } else {
                qCWarning(lcPurchaseEdit) << "stock not corrected" << move.name << moved.status;
                addName(out.unsettledStock, move.name);
                out.denied = out.denied || moved.deniedByRules();
                // Only the step is noted; the loop goes on to the next item and moveDone stays
                // false for this one.
                addStep(out, PurchaseEditStep::Stock);
            }
            keep();
        }
        for (int i = 0; i < p.serials.size(); ++i) {
            if (p.serialsDone[i])
                continue;
            const SerialAdd add = p.serials.at(i);
            if (!items.result.ok()) {
                addName(out.unsettledStock, add.name);
                continue;
            }
            const std::optional<QString> itemKey = SaleWrites::productKeyFor(items.entries, add.code);
            WriteResult added = WriteResult::badInput();
            if (itemKey && heldSerials(items.entries, *itemKey, add.serials)) {
                added = WriteResult::written(); // every one held already: nothing to write
            } else if (itemKey) {
                added = co_await PurchaseWrites::addSerials(
                    p.book, *itemKey, add.serials, services::stepId(id, QStringLiteral("r") + QString::number(i)));
            }
            // With no key found, the preset badInput closes the step here too: there is no item
            // left to hold the numbers.
            if (added.ok() || added.outcome == WriteResult::Outcome::BadInput) {
                p.serialsDone[i] = true;
            } else {
                qCWarning(lcPurchaseEdit) << "serial numbers not added" << add.name << added.status;
                addName(out.unsettledStock, add.name);
                out.denied = out.denied || added.deniedByRules();
                addStep(out, PurchaseEditStep::Serials);
            }
            keep();
        }
    }
    // Taken from the progress, so items found gone in an earlier press are named again in this
    // outcome.
    out.goneItems = p.gone;

    // The supplier's due, by the change of the purchase's due.
    if (!p.dueDone) {
        // The supplier is looked up by the phone on the kept record, on each press until the due
        // is settled.
        const SaleWrites::NodeRead parties = co_await SaleWrites::readNode(QStringLiteral("Customers"));
        if (!parties.result.ok()) {
            addStep(out, PurchaseEditStep::Suppliers);
            out.denied = out.denied || parties.result.deniedByRules();
        } else if (const std::optional<QString> supplierKey =
                       SaleWrites::customerKeyFor(parties.entries, p.record.customerPhone.value_or(QString()));
                   !supplierKey) {
            p.dueDone = true; // not a stored party
            keep();
        } else {
            // dueDelta goes in with its sign; a corrected due below the stored one makes this a
            // decrease.
            const WriteResult moved = co_await PurchaseWrites::raiseSupplierDue(
                *supplierKey, p.dueDelta, services::stepId(id, QStringLiteral("d")));
            if (moved.ok() || moved.outcome == WriteResult::Outcome::BadInput) {
                // BadInput: the supplier was deleted after the list was read.
                p.dueDone = true;
                keep();
            } else {
                qCWarning(lcPurchaseEdit) << "supplier due not corrected" << moved.status;
                out.denied = out.denied || moved.deniedByRules();
                addStep(out, PurchaseEditStep::Due);
            }
        }
    }

    // Also reached when corrections failed, since the purchase itself has changed by now. It uses
    // p.book, the book the rewrite was sent for.
    refreshPurchaseLists(p.book);
    // Only failed decides the status: an item gone from the catalogue adds no step to it, so such
    // an edit can still end as Saved.
    out.status = m_saves.finish(id, out.failed.isEmpty(), PurchaseEditOutcome::Status::Saved,
                                PurchaseEditOutcome::Status::SavedWithFailures);
    co_return out;
}

QCoro::Task<PurchaseEditOutcome> submitPurchaseEdit(PurchaseEditRequest request) {
    return PurchaseEditService::instance().submit(std::move(request));
}

} // namespace tindrel
