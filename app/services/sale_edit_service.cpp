/*
 * Applies an edit to a stored sale and carries the difference between the old and new record to
 * the cash journal, product stock, serial numbers and customer's due. submit admits one run per
 * edit id, and run does the steps in a fixed order: the sale is rewritten first, and nothing else
 * is touched unless that succeeds. The deltas are computed once and kept as progress under the
 * edit id, with a flag per step, so a later submit of the same id skips what is done. Steps after
 * the rewrite fail independently, and their failures are gathered in the outcome, from which
 * message builds its text.
 */
#include "sale_edit_service.h"

#include "core/http/db_paths.h"
#include "core/session.h"
#include "core/util/dates.h"
#include "core/util/numbers.h"
#include "model/cart.h"
#include "provider/providers.h"
#include "repository/sale_edit_writes.h"
#include "repository/sale_writes.h"
#include "repository/serial_writes.h"
#include "services/cash_journal.h"

#include <QLoggingCategory>
#include <exception>

namespace tindrel {

namespace {

Q_LOGGING_CATEGORY(lcSaleEdit, "tindrel.saleedit")

void refreshLists() {
    allCustomerProvider().invalidate();
    buyerCustomerProvider().invalidate();
    transitionProvider().invalidate();
    productProvider().invalidate();
    purchaseTransitionProvider().invalidate();
    dueTransactionProvider().invalidate();
    profileDetailsProvider().invalidate();
    dailyTransactionProvider().invalidate();
}

// What the customer has paid for the sale: its total less what is still due.
double paidOf(const SaleTransactionModel& sale) {
    // A missing amount counts as 0. A total of 100 with 30 due gives 70 paid.
    return sale.totalAmount.value_or(0) - sale.dueAmount.value_or(0);
}

// The movement of an update: a "Vente" of the money taken now, negative when
// the sale was lowered below what was paid and the difference given back.
DailyTransactionModel journalEntryOf(const SaleTransactionModel& record, double moneyIn) {
    DailyTransactionModel e;
    e.name = record.customerName.value_or(QString());
    e.date = storedDateTextNow(); // the money moves now, not on the sale's day
    e.type = QStringLiteral("Vente");
    e.total = record.totalAmount.value_or(0);
    // A refund stays on this side as a negative amount rather than becoming a paymentOut: giving
    // back 20 is stored as paymentIn -20.
    e.paymentIn = moneyIn;
    e.paymentOut = 0;
    e.remainingBalance = moneyIn; // the journal replaces it with the new balance
    e.id = record.invoiceNumber.value_or(QString());
    e.saleTransactionModel = record;
    return e;
}

// The walk-in name in either the name or the phone field is enough. Such a sale has its due step
// marked done from the start, so no customer is looked up for it.
bool isWalkIn(const SaleTransactionModel& record) {
    return record.customerName.value_or(QString()) == kWalkInName ||
           record.customerPhone.value_or(QString()) == kWalkInName;
}

} // namespace

QString SaleEditOutcome::message() const {
    switch (status) {
    case Status::Saved:
        return {};
    case Status::Busy:
        return QString::fromUtf8("La vente est en cours de mise à jour.");
    case Status::Gone:
        return QString::fromUtf8("Cette vente n'existe plus : elle a été supprimée. Rien n'a été modifié.");
    case Status::NotPending:
        return QString::fromUtf8("Cette vente n'est plus en attente : elle a été terminée ou annulée entre-temps. "
                                 "Rien n'a été modifié.");
    case Status::NotOwn:
        return QString::fromUtf8("Vous ne pouvez modifier que vos propres ventes. Rien n'a été modifié.");
    case Status::NotSaved:
        if (denied)
            return kWriteDeniedText;
        return QString::fromUtf8("La vente n'a pas été mise à jour. Vérifiez votre connexion puis réessayez.");
    case Status::SavedWithFailures:
        break;
    }
    // Several failed steps can share one phrase, since products, stock and serials all concern
    // stock, and customers and due both concern the balance. With Stock failed for A and B and Due
    // failed too, the parts read "le stock de A, B ; le solde dû du client".
    QStringList parts;
    if (failed.contains(SaleEditStep::Products) || failed.contains(SaleEditStep::Stock) ||
        failed.contains(SaleEditStep::Serials)) {
        parts << (unsettledStock.isEmpty()
                      ? QString::fromUtf8("le stock")
                      : QString::fromUtf8("le stock de ") + unsettledStock.join(QStringLiteral(", ")));
    }
    if (failed.contains(SaleEditStep::Customers) || failed.contains(SaleEditStep::Due))
        parts << QString::fromUtf8("le solde dû du client");
    return QString::fromUtf8("Vente mise à jour, mais non corrigés : ") + parts.join(QStringLiteral(" ; ")) +
           QString::fromUtf8(". Soumettez de nouveau pour terminer.");
}

SaleEditService& SaleEditService::instance() {
    static SaleEditService* service = new SaleEditService();
    return *service;
}

// Gives the record as fixed by the first attempt, not the one in a later request. It has a value
// as soon as the rewrite is about to be sent, so it does not prove that the sale was stored.
std::optional<SaleTransactionModel> SaleEditService::sentRecord(const QString& editId) const {
    const Progress* p = m_saves.find(editId);
    if (!p || !p->saleSent)
        return std::nullopt;
    return p->record;
}

QCoro::Task<SaleEditOutcome> SaleEditService::submit(SaleEditRequest request) {
    SaleEditOutcome out;
    if (!isValidKey(request.editId)) {
        out.failed << SaleEditStep::Sale;
        co_return out;
    }
    // Copied because the request is moved into run below, while the handler still needs the id to
    // look up the progress.
    const QString id = request.editId;
    // Must stay in scope until the end of the coroutine: it marks the edit as running across every
    // co_await, and a second submit of the same id meanwhile gets Busy.
    const std::optional<services::KeyedSaves<Progress>::Run> running = m_saves.start(id);
    if (!running) {
        out.status = SaleEditOutcome::Status::Busy;
        co_return out;
    }
    try {
        out = co_await run(std::move(request));
    } catch (const std::exception& e) {
        qCWarning(lcSaleEdit) << "sale update stopped:" << e.what();
        // The outcome run was building is lost with the exception, so the kept progress decides.
        // If the sale was already rewritten, the answer must say so, and Stock stands in as the
        // failed step to give the message something to name.
        const bool done = m_saves.progress(id).saleDone;
        out.status = done ? SaleEditOutcome::Status::SavedWithFailures : SaleEditOutcome::Status::NotSaved;
        if (out.failed.isEmpty())
            out.failed << (done ? SaleEditStep::Stock : SaleEditStep::Sale);
    }
    co_return out;
}

QCoro::Task<SaleEditOutcome> SaleEditService::run(SaleEditRequest request) {
    const QString id = request.editId;
    // A copy, written back after each step: the table may change while a step is awaited.
    Progress p = m_saves.progress(id);
    // Stores the whole of p, so it has to follow each flag change; a flag set without it would be
    // forgotten and its step repeated on the next press.
    auto keep = [this, &id, &p] { m_saves.keep(id, p); };
    SaleEditOutcome out;

    if (!p.saleSent) {
        // Fixed from the first write on, so a retry finishes the same update.
        p.saleKey = request.saleKey;
        p.record = request.record;
        // Signed change of the debt. If the stored sale had 40 due and the edited one has 10, the
        // delta is -30 and the customer owes 30 less.
        p.dueDelta = request.record.dueAmount.value_or(0) - request.stored.dueAmount.value_or(0);
        p.corrections = stockCorrections(request.stored.productList.value_or(QList<AddToCartModel>()),
                                         request.record.productList.value_or(QList<AddToCartModel>()));
        p.stockDone = QList<bool>(p.corrections.size(), false);
        p.serialsDone = QList<bool>(p.corrections.size(), false);
        // Steps with nothing to do start as done, so the code below tests only the flags.
        p.dueDone = p.dueDelta == 0 || isWalkIn(p.record);
        // With a total of 100 in both records and the due going from 40 to 10, paid goes from 60
        // to 90 and moneyIn is 30. Lowering a fully paid 100 to 80 gives -20.
        p.moneyIn = moneyAmount(paidOf(request.record) - paidOf(request.stored));
        p.journalPosted = p.moneyIn == 0;
    }

    if (!p.saleDone) {
        // Read before saleSent is set on the next line. Only a first attempt demands a pending
        // sale: after a lost answer, the earlier write may have landed and already changed that
        // state, and the retry must not be turned away for it.
        const bool mustBePending = !p.saleSent;
        p.saleSent = true;
        // Kept before the write is awaited, so that an attempt whose answer never comes is still
        // remembered as sent, with its record and deltas.
        keep();
        // A sub-user edits only its own sales, checked against the sale as stored.
        std::optional<QString> seller;
        if (session().isSubUser)
            seller = session().subUserTitle;
        const SaleEditWrites::SaleWrite written =
            co_await SaleEditWrites::rewriteSale(p.saleKey, p.record, mustBePending, seller);
        if (!written.ok()) {
            // Only a missing answer leaves the progress in place, because the write may have
            // reached the database.
            if (written.status != SaleEditWrites::SaleWrite::Status::Failed ||
                written.result.outcome != WriteResult::Outcome::NoAnswer) {
                // Definitely not written: the next press starts from the edit as it then is.
                m_saves.forget(id);
            }
            out.failed << SaleEditStep::Sale;
            out.denied = written.status == SaleEditWrites::SaleWrite::Status::Failed && written.result.deniedByRules();
            if (written.status == SaleEditWrites::SaleWrite::Status::Gone)
                out.status = SaleEditOutcome::Status::Gone;
            else if (written.status == SaleEditWrites::SaleWrite::Status::NotPending)
                out.status = SaleEditOutcome::Status::NotPending;
            else if (written.status == SaleEditWrites::SaleWrite::Status::NotOwn)
                out.status = SaleEditOutcome::Status::NotOwn;
            co_return out;
        }
        p.saleDone = true;
        keep();
    }

    // The money taken by this update (or given back): handed once to the
    // journal, which owns it from then on, under an id made from the edit's.
    if (!p.journalPosted) {
        // No co_await separates the hand-over from keep, so the coroutine cannot be suspended with
        // the entry posted and the flag unsaved.
        postDailyTransaction(journalEntryOf(p.record, p.moneyIn), services::stepId(id, QStringLiteral("j")));
        p.journalPosted = true;
        keep();
    }

    // Stock, product by product; a failed product never stops the others.
    if (p.stockDone.contains(false) || p.serialsDone.contains(false)) {
        // One read serves all the corrections. If it fails, the loop still runs to collect the
        // names of the unsettled products, and Products is added to the failures once, after the
        // loop.
        const SaleWrites::NodeRead products = co_await SaleWrites::readNode(QStringLiteral("Products"));
        for (int i = 0; i < p.corrections.size(); ++i) {
            if (p.stockDone[i] && p.serialsDone[i])
                continue;
            const StockCorrection c = p.corrections.at(i);
            if (!products.result.ok()) {
                out.unsettledStock << c.name;
                continue;
            }
            const std::optional<QString> productKey = SaleWrites::productKeyFor(products.entries, c.code);
            if (!productKey) {
                // The product was deleted: there is no stock to correct.
                p.stockDone[i] = p.serialsDone[i] = true;
                keep();
                continue;
            }
            if (!p.stockDone[i]) {
                // No co_await inside a conditional expression: GCC 12 mishandles its temporaries.
                WriteResult moved = WriteResult::written();
                if (c.back != 0) {
                    // The id uses the correction's position, which holds across retries because
                    // the corrections list is frozen with the first write. Correction 2 uses "s2"
                    // for its quantity and "r2" for its serial numbers, so the two changes never
                    // share an id.
                    const QString step = services::stepId(id, QStringLiteral("s") + QString::number(i));
                    moved = co_await SaleEditWrites::moveStock(*productKey, c.back, step);
                }
                // BadInput settles the step as well: it is not retried and does not count as a
                // failure.
                if (moved.ok() || moved.outcome == WriteResult::Outcome::BadInput) {
                    p.stockDone[i] = true;
                    keep();
                } else {
                    qCWarning(lcSaleEdit) << "stock not corrected" << c.name << moved.status;
                    out.unsettledStock << c.name;
                    if (!out.failed.contains(SaleEditStep::Stock))
                        out.failed << SaleEditStep::Stock;
                    // The serial numbers wait until the quantity has gone through, and this also
                    // keeps the product from being named twice in the outcome.
                    continue;
                }
            }
            if (!p.serialsDone[i]) {
                WriteResult back = WriteResult::written();
                if (!c.serials.isEmpty() || !c.taken.isEmpty()) {
                    // Returned numbers can be sold again; numbers new to the sale leave the product.
                    const QString step = services::stepId(id, QStringLiteral("r") + QString::number(i));
                    back = co_await SerialWrites::moveSerials(*productKey, c.taken, c.serials, step);
                }
                if (back.ok() || back.outcome == WriteResult::Outcome::BadInput) {
                    p.serialsDone[i] = true;
                    keep();
                } else {
                    qCWarning(lcSaleEdit) << "serial numbers not moved" << c.name << back.status;
                    out.unsettledStock << c.name;
                    if (!out.failed.contains(SaleEditStep::Serials))
                        out.failed << SaleEditStep::Serials;
                }
            }
        }
        if (!products.result.ok())
            out.failed << SaleEditStep::Products;
    }

    // The customer's due, by the difference of the dues.
    if (!p.dueDone) {
        const SaleWrites::NodeRead customers = co_await SaleWrites::readNode(QStringLiteral("Customers"));
        if (!customers.result.ok()) {
            // dueDone stays false, so the next press reads the customers again.
            out.failed << SaleEditStep::Customers;
        } else if (const std::optional<QString> customerKey =
                       SaleWrites::customerKeyFor(customers.entries, p.record.customerPhone.value_or(QString()));
                   !customerKey) {
            p.dueDone = true; // not a stored party
            keep();
        } else {
            const WriteResult moved =
                co_await SaleEditWrites::moveDue(*customerKey, p.dueDelta, services::stepId(id, QStringLiteral("d")));
            if (moved.ok()) {
                p.dueDone = true;
                keep();
            } else {
                qCWarning(lcSaleEdit) << "due not corrected" << moved.status;
                out.failed << SaleEditStep::Due;
            }
        }
    }

    // Reached even when some later steps failed, since the sale itself has changed by then; a
    // refused rewrite returns earlier and refreshes nothing.
    refreshLists();
    // An empty failed list is taken as every step done, so any branch that leaves a flag false
    // must also add its step to out.failed.
    out.status = m_saves.finish(id, out.failed.isEmpty(), SaleEditOutcome::Status::Saved,
                                SaleEditOutcome::Status::SavedWithFailures);
    co_return out;
}

QCoro::Task<SaleEditOutcome> submitSaleEdit(SaleEditRequest request) {
    return SaleEditService::instance().submit(std::move(request));
}

} // namespace tindrel
