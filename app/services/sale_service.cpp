/*
 * Carries one sale through a fixed chain of writes that can be taken up again. submitSale() lets
 * one run per key through and turns an exception into an outcome; run() does the steps on a copy
 * of the key's Progress and writes the copy back as steps finish. Up to the storing of the record
 * a failure ends the run at once; after it, a failed step is only noted in the outcome and the
 * next ones still run. The list of failed steps decides the final status and the text message()
 * builds.
 */
#include "sale_service.h"

#include "core/http/db_paths.h"
#include "model/cart.h"
#include "provider/providers.h"
#include "repository/sale_writes.h"
#include "repository/serial_writes.h"
#include "services/cash_journal.h"

#include <QLoggingCategory>
#include <exception>

namespace tindrel {

namespace {

Q_LOGGING_CATEGORY(lcSale, "tindrel.sale")

void refreshLists() {
    // Run once the sale is stored, even when later steps failed, because the stored sale alone
    // already makes these lists out of date. The early returns before the storing skip it.
    allCustomerProvider().invalidate();
    transitionProvider().invalidate();
    productProvider().invalidate();
    purchaseTransitionProvider().invalidate();
    dueTransactionProvider().invalidate();
    profileDetailsProvider().invalidate();
    dailyTransactionProvider().invalidate();
}

// The cash-journal entry of a stored sale.
DailyTransactionModel journalEntryOf(const SaleTransactionModel& record) {
    // For a total of 100 with 30 still due, total is 100 and paymentIn is 70: the journal counts
    // the money received, not the price. Missing amounts count as 0, missing texts as empty.
    DailyTransactionModel e;
    e.name = record.customerName.value_or(QString());
    e.date = record.purchaseDate.value_or(QString());
    e.type = QStringLiteral("Vente");
    e.total = record.totalAmount.value_or(0);
    e.paymentIn = record.totalAmount.value_or(0) - record.dueAmount.value_or(0);
    e.paymentOut = 0;
    e.remainingBalance = e.paymentIn; // the journal replaces it with the new balance
    e.id = record.invoiceNumber.value_or(QString());
    e.saleTransactionModel = record;
    return e;
}

} // namespace

// A refused write is told before a missing invoice number, since checking the connection would not
// help there. SavedWithFailures leaves the switch and gets its text put together below.
QString SaleOutcome::message() const {
    switch (status) {
    case Status::Saved:
        return QString::fromUtf8("Ajouté avec succès");
    case Status::Busy:
        return QString::fromUtf8("La vente est en cours d'enregistrement.");
    case Status::CustomerGone:
        return QString::fromUtf8("Ce client a été supprimé entre-temps : la vente n'est pas enregistrée. "
                                 "Choisissez de nouveau le client.");
    case Status::NotSaved:
        if (denied)
            return kWriteDeniedText;
        if (failed.contains(SaleStep::Number))
            return QString::fromUtf8("Le numéro de facture n'a pas pu être attribué : la vente n'est pas "
                                     "enregistrée. Vérifiez votre connexion puis réessayez.");
        return QString::fromUtf8("La vente n'a pas été enregistrée. Vérifiez votre connexion puis réessayez.");
    case Status::SavedWithFailures:
        break;
    }
    QStringList parts;
    // Three steps share one phrase, as the user sees them all as stock. With Stock and Due failed
    // and unsoldStock holding A and B, the parts read "le stock de A, B ; le solde dû du client".
    if (failed.contains(SaleStep::Products) || failed.contains(SaleStep::Stock) || failed.contains(SaleStep::Serials)) {
        parts << (unsoldStock.isEmpty() ? QString::fromUtf8("le stock")
                                        : QString::fromUtf8("le stock de ") + unsoldStock.join(QStringLiteral(", ")));
    }
    if (failed.contains(SaleStep::Customer) || failed.contains(SaleStep::Due))
        parts << QString::fromUtf8("le solde dû du client");
    if (failed.contains(SaleStep::Proforma))
        parts << QString::fromUtf8("le statut de la proforma");
    return QString::fromUtf8("Vente enregistrée, mais non mis à jour : ") + parts.join(QStringLiteral(" ; ")) +
           QString::fromUtf8(". Validez de nouveau pour terminer.");
}

SaleService& SaleService::instance() {
    // Created on first use and never deleted, so a save still waiting for an answer keeps a valid
    // service while the application closes.
    static SaleService* service = new SaleService();
    return *service;
}

QCoro::Task<SaleOutcome> SaleService::submitSale(SaleRequest request) {
    SaleOutcome out;
    out.record = request.record;
    // Checked before the key reaches the progress table or a database path. The status stays at
    // its default, NotSaved.
    if (!isValidKey(request.key)) {
        out.failed << SaleStep::Record;
        co_return out;
    }
    // Copied because the request is moved into run() below, while the key is needed again in the
    // catch block.
    const QString key = request.key;
    const std::optional<services::KeyedSaves<Progress>::Run> running = m_saves.start(key);
    if (!running) {
        // A second press while the first runs: it stores nothing.
        out.status = SaleOutcome::Status::Busy;
        co_return out;
    }
    try {
        out = co_await run(std::move(request));
    } catch (const std::exception& e) {
        qCWarning(lcSale) << "sale save stopped:" << e.what();
        // An exception skips the assignment of run()'s result, so what was done is read from the
        // kept progress. A kept record means the sale exists, and the answer must not invite the
        // user to enter it anew.
        const bool stored = m_saves.progress(key).stored.has_value();
        out.status = stored ? SaleOutcome::Status::SavedWithFailures : SaleOutcome::Status::NotSaved;
        if (out.failed.isEmpty())
            out.failed << (stored ? SaleStep::Stock : SaleStep::Record);
    }
    co_return out;
}

QCoro::Task<SaleOutcome> SaleService::run(SaleRequest request) {
    const QString key = request.key;
    // A copy, written back after each step: the table may change while a step is awaited.
    Progress p = m_saves.progress(key);
    // Call it after each change of p that must survive: a flag set only in the copy is lost if a
    // later await throws, and the next press would repeat that step.
    auto keep = [this, &key, &p] { m_saves.keep(key, p); };
    SaleOutcome out;
    out.record = request.record;

    // Once a record is stored, later presses skip this block and work from that record, whatever
    // request.record holds by then. Until then each press checks the party again.
    if (!p.stored) {
        // The party first, before anything is stored or a number is taken. A
        // point-of-sale sale names a stored party (or the walk-in customer); a
        // confirmed proforma may name anyone, but a due needs a party to carry it.
        const SaleTransactionModel& asked = request.record;
        const bool named = asked.customerName.value_or(QString()) != kWalkInName &&
                           asked.customerPhone.value_or(QString()) != kWalkInName;
        // A named sale with a due of 50 is always looked up; with a due of 0 it is looked up only
        // when no proforma is being confirmed.
        if (named && (asked.dueAmount.value_or(0) > 0 || request.proformaKey.isEmpty())) {
            const SaleWrites::NodeRead customers = co_await SaleWrites::readNode(QStringLiteral("Customers"));
            // A failed read says nothing about the customer, so it answers NotSaved and can be
            // tried again; only a successful read without a match answers CustomerGone.
            if (!customers.result.ok()) {
                out.failed << SaleStep::Customer;
                co_return out;
            }
            const std::optional<QString> customerKey =
                SaleWrites::customerKeyFor(customers.entries, asked.customerPhone.value_or(QString()));
            if (!customerKey) {
                out.status = SaleOutcome::Status::CustomerGone;
                out.failed << SaleStep::Customer;
                co_return out;
            }
            p.customerKey = customerKey; // kept with the number: a failed take checks again
        }
        // Kept before the sale is stored, so a press after a failed storing uses the same number
        // instead of taking another.
        if (!p.number) {
            // The number first: the record is stored with the number it keeps.
            const ExactWrites::ChangeResult taken =
                co_await SaleWrites::takeInvoiceNumber(services::stepId(key, QStringLiteral("n")));
            if (!taken.ok() || !taken.note.is_number_integer()) {
                out.failed << SaleStep::Number;
                out.denied = taken.result.deniedByRules();
                co_return out;
            }
            p.number = taken.note.get<qint64>();
            keep();
        }
        SaleTransactionModel record = request.record;
        record.invoiceNumber = QString::number(*p.number);
        out.record = record;
        const WriteResult stored = co_await SaleWrites::storeSale(key, record);
        if (!stored.ok()) {
            // Nothing else is written for a sale that is not stored.
            out.failed << SaleStep::Record;
            out.denied = stored.deniedByRules();
            co_return out;
        }
        // Set after the write, so it is the remembered record, and through it the journal entry,
        // that is sure to carry the key.
        record.keyId = key;
        p.stored = record;
        // One flag per line, matched by index: three lines give three false. A record without a
        // product list gives empty lists, and the product read below is skipped.
        p.stockDone = QList<bool>(record.productList ? record.productList->size() : 0, false);
        p.serialsDone = p.stockDone;
        keep();
    }
    const SaleTransactionModel record = *p.stored;
    out.record = record;
    const QList<AddToCartModel> lines = record.productList.value_or(QList<AddToCartModel>());

    // Stock and serial numbers, line by line; a failed line never stops the other steps.
    for (int i = 0; i < lines.size(); ++i) {
        // Lines that need no write are settled first, so a sale made only of such lines never
        // reads the product list. Stock and serials are judged apart: a line without stock keeping
        // may still have serial numbers to take off.
        if (!p.stockDone.value(i) && lines[i].productContext == 1) {
            p.stockDone[i] = true; // sold without stock keeping
            keep();
        }
        if (!p.serialsDone.value(i) && lines[i].serialNumbers().isEmpty()) {
            p.serialsDone[i] = true;
            keep();
        }
    }
    if (p.stockDone.contains(false) || p.serialsDone.contains(false)) {
        const SaleWrites::NodeRead products = co_await SaleWrites::readNode(QStringLiteral("Products"));
        for (int i = 0; i < lines.size(); ++i) {
            if (p.stockDone[i] && p.serialsDone[i])
                continue;
            const AddToCartModel& line = lines[i];
            const QString name = line.productName.value_or(QString());
            // Names every unfinished line for the message; the failed step itself is added once,
            // after the loop.
            if (!products.result.ok()) {
                out.unsoldStock << name;
                continue;
            }
            const std::optional<QString> productKey =
                SaleWrites::productKeyFor(products.entries, line.productId ? textualForm(*line.productId) : QString());
            if (!productKey) {
                p.stockDone[i] = p.serialsDone[i] = true; // no such product any more: nothing to take off
                keep();
                continue;
            }
            if (!p.serialsDone[i]) {
                // The sold numbers leave the product, so no picker offers them again.
                const WriteResult taken =
                    co_await SerialWrites::moveSerials(*productKey, line.serialNumbers(), QStringList(),
                                                       services::stepId(key, QStringLiteral("t") + QString::number(i)));
                // BadInput counts as settled, since sending the same input again would keep the
                // sale unfinished for good.
                if (taken.ok() || taken.outcome == WriteResult::Outcome::BadInput) {
                    p.serialsDone[i] = true;
                    keep();
                } else {
                    qCWarning(lcSale) << "serial numbers not taken off" << name << taken.status;
                    out.unsoldStock << name;
                    if (!out.failed.contains(SaleStep::Serials))
                        out.failed << SaleStep::Serials;
                }
            }
            // Reached when only the serial numbers were left from an earlier press: the stock must
            // not be lowered again.
            if (p.stockDone[i])
                continue;
            // Nothing to take off, so the line is settled without a write.
            if (line.quantity <= 0) {
                p.stockDone[i] = true;
                keep();
                continue;
            }
            const WriteResult lowered = co_await SaleWrites::lowerStock(
                *productKey, line.quantity, services::stepId(key, QStringLiteral("s") + QString::number(i)));
            if (lowered.ok() || lowered.outcome == WriteResult::Outcome::BadInput) {
                // BadInput: the product went, or keeps no stock, between the read and the write.
                p.stockDone[i] = true;
                keep();
            } else {
                qCWarning(lcSale) << "stock not lowered" << name << lowered.status;
                // The name may be there already, from this line's serial numbers or from another
                // line of the same product.
                if (!out.unsoldStock.contains(name))
                    out.unsoldStock << name;
                if (!out.failed.contains(SaleStep::Stock))
                    out.failed << SaleStep::Stock;
            }
        }
        if (!products.result.ok())
            out.failed << SaleStep::Products;
    }

    // The cash movement: handed once to the journal, which owns it from then on.
    if (!p.journalPosted) {
        // Not awaited and no result is looked at, so the journal never adds to the failed steps.
        // It is posted even when a stock step failed, because the money was taken all the same.
        postDailyTransaction(journalEntryOf(record), services::stepId(key, QStringLiteral("j")));
        p.journalPosted = true;
        keep();
    }

    // The customer's due.
    if (!p.dueDone) {
        const double due = record.dueAmount.value_or(0);
        // Written as !(due > 0) so that zero, negative and not-a-number amounts all end here
        // without a write.
        if (record.customerName.value_or(QString()) == kWalkInName || !(due > 0)) {
            p.dueDone = true;
            keep();
        } else {
            // The party found before the sale was stored, else looked up now.
            SaleWrites::NodeRead customers;
            if (!p.customerKey)
                customers = co_await SaleWrites::readNode(QStringLiteral("Customers"));
            else
                customers.result = WriteResult::written();
            // With a key already known, the result was set to written() above, so the checks below
            // pass without a read of the customers.
            std::optional<QString> customerKey = p.customerKey;
            if (!customerKey && customers.result.ok())
                customerKey = SaleWrites::customerKeyFor(customers.entries, record.customerPhone.value_or(QString()));
            // The order matters: after a failed read the key is empty too, and testing that first
            // would mark the due as done although nobody was looked up.
            if (!customers.result.ok()) {
                out.failed << SaleStep::Customer;
            } else if (!customerKey) {
                p.dueDone = true; // not a stored party
                keep();
            } else {
                const WriteResult raised =
                    co_await SaleWrites::raiseDue(*customerKey, due, services::stepId(key, QStringLiteral("d")));
                if (raised.ok()) {
                    p.dueDone = true;
                    keep();
                } else {
                    qCWarning(lcSale) << "due not raised" << raised.status;
                    out.failed << SaleStep::Due;
                }
            }
        }
    }

    // The proforma this sale confirms, whichever way the sale was saved: left
    // open, it could be sold a second time.
    if (!p.proformaDone) {
        // Taken from the current request, not from the progress, so a resuming press must pass the
        // same proforma key: an empty one marks this step as done.
        if (request.proformaKey.isEmpty()) {
            p.proformaDone = true;
        } else {
            const WriteResult confirmed = co_await SaleWrites::confirmProforma(request.proformaKey);
            if (confirmed.ok())
                p.proformaDone = true;
            else
                out.failed << SaleStep::Proforma;
        }
        keep();
    }

    refreshLists();
    // The empty list is what tells a finished sale, so any step left undone above must add itself
    // to out.failed, or it would be reported as Saved.
    out.status =
        m_saves.finish(key, out.failed.isEmpty(), SaleOutcome::Status::Saved, SaleOutcome::Status::SavedWithFailures);
    co_return out;
}

QCoro::Task<SaleOutcome> submitSale(SaleRequest request) {
    return SaleService::instance().submitSale(std::move(request));
}

} // namespace tindrel
