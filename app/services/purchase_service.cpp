/*
 * Stores a new purchase and then carries out what follows from it: stock, prices and serial
 * numbers per line, the cash journal entry and the supplier's due. submitPurchase passes the
 * request to the single PurchaseService, which admits one run per purchase key and reports an
 * exception as an outcome. Until the record is stored, a failure ends the run; afterwards a failed
 * step is noted and the others go on. Progress is kept in m_saves under the purchase key, so a
 * repeated press resumes from the stored record. The list refresh and the text for vanished items
 * are shared with the purchase edit.
 */
#include "purchase_service.h"

#include "core/http/db_paths.h"
#include "core/util/numbers.h"
#include "model/article_purchase.h"
#include "provider/providers.h"
#include "repository/sale_writes.h"
#include "services/cash_journal.h"

#include <QLoggingCategory>
#include <cmath>
#include <exception>

namespace tindrel {

namespace {

Q_LOGGING_CATEGORY(lcPurchase, "tindrel.purchase")

} // namespace

// Drops the cached lists a purchase can change, so they are read again. The articles book adds its
// own purchase and catalogue lists; the rest are invalidated for every book. It is called after
// the writes, as an earlier call could let a list reload the old values.
void refreshPurchaseLists(const PurchaseBook& book) {
    allCustomerProvider().invalidate();
    buyerCustomerProvider().invalidate();
    if (book.node == PurchaseBook::articles().node) {
        purchaseArticleTransitionProvider().invalidate();
        articleProvider().invalidate();
    }
    transitionProvider().invalidate();
    productProvider().invalidate();
    purchaseTransitionProvider().invalidate();
    dueTransactionProvider().invalidate();
    profileDetailsProvider().invalidate();
    dailyTransactionProvider().invalidate();
}

namespace {

QString lineName(const ProductModel& line) {
    return line.productName;
}

// The record without the moments it and its lines were written.
Json withoutTimes(const Json& value) {
    // Recurses through arrays and objects, so a time inside a product line goes as well as the one
    // on the record. Array order is kept, which means that two records with the same lines in
    // another order differ.
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& item : value)
            out.push_back(withoutTimes(item));
        return out;
    }
    if (!value.is_object())
        return value;
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
        // Only the exact key is left out; other dates stay, so a changed purchase date makes a
        // different record.
        if (it.key() != "time")
            out[it.key()] = withoutTimes(it.value());
    }
    return out;
}

// Whether two records sent are the same but for the moments they were written.
bool sameButTime(const Json& a, const Json& b) {
    return withoutTimes(a) == withoutTimes(b);
}

} // namespace

// Builds the cash journal's entry from the stored record, with the purchase itself attached in the
// form its book uses. Absent amounts count as 0 and absent texts as empty.
DailyTransactionModel purchaseJournalEntry(const PurchaseBook& book, const PurchaseTransactionModel& record) {
    DailyTransactionModel e;
    e.name = record.customerName.value_or(QString());
    e.date = record.purchaseDate.value_or(QString());
    e.type = book.journalType;
    e.total = record.totalAmount.value_or(0);
    e.paymentIn = 0;
    // Only the money handed over leaves the cash: a total of 500 with 200 due gives a payment out
    // of 300, while total stays at 500.
    e.paymentOut = record.totalAmount.value_or(0) - record.dueAmount.value_or(0);
    e.remainingBalance = e.paymentOut; // the journal replaces it with the new balance
    e.id = record.invoiceNumber.value_or(QString());
    // The journal opens the purchase's invoice from the record it keeps.
    if (book.node == PurchaseBook::products().node)
        e.purchaseTransactionModel = record;
    else if (book.node == PurchaseBook::articles().node)
        e.purchaseArticleTransactionModel = articlePurchaseOf(record);
    return e;
}

// Chooses the text from the status; only SavedWithFailures leaves the switch, to list the steps
// that are still open. Items gone from the catalogue after the purchase was stored are not part of
// it: goneText gives those.
QString PurchaseOutcome::message() const {
    switch (status) {
    case Status::Saved:
        return QString::fromUtf8("Ajouté avec succès");
    case Status::Busy:
        return QString::fromUtf8("L'achat est en cours d'enregistrement.");
    case Status::LinesRefused: {
        // run refuses lines only when at least one of the two lists has a name, so the sentence is
        // not left without a reason.
        QStringList parts;
        if (!goneItems.isEmpty())
            parts << QString::fromUtf8("supprimé du catalogue : ") + goneItems.join(QStringLiteral(", "));
        if (!unreadableStock.isEmpty())
            parts << QString::fromUtf8("stock illisible : ") + unreadableStock.join(QStringLiteral(", "));
        return QString::fromUtf8("L'achat n'est pas enregistré, ") + parts.join(QStringLiteral(" ; ")) +
               QString::fromUtf8(". Corrigez le panier puis réessayez.");
    }
    case Status::SupplierGone:
        return QString::fromUtf8("Ce fournisseur a été supprimé entre-temps : l'achat n'est pas enregistré. "
                                 "Choisissez de nouveau le fournisseur.");
    case Status::NotSaved:
        // A refusal by the rules is told first, since checking the connection and trying again
        // would not help there.
        if (denied)
            return kWriteDeniedText;
        if (failed.contains(PurchaseStep::Number))
            return QString::fromUtf8("Le numéro de facture n'a pas pu être attribué : l'achat n'est pas "
                                     "enregistré. Vérifiez votre connexion puis réessayez.");
        return QString::fromUtf8("L'achat n'a pas été enregistré. Vérifiez votre connexion puis réessayez.");
    case Status::SavedWithFailures:
        break;
    }
    QStringList parts;
    // Three steps share one phrase, because to the user each means that the stock of an item is
    // not settled. With Stock and Due failed for items A and B, the parts read "le stock de A, B"
    // and "le solde dû au fournisseur".
    if (failed.contains(PurchaseStep::Catalogue) || failed.contains(PurchaseStep::Stock) ||
        failed.contains(PurchaseStep::Serials)) {
        // Without names when an exception ended the run, as the item is then unknown.
        parts << (unraisedStock.isEmpty()
                      ? QString::fromUtf8("le stock")
                      : QString::fromUtf8("le stock de ") + unraisedStock.join(QStringLiteral(", ")));
    }
    if (failed.contains(PurchaseStep::Supplier) || failed.contains(PurchaseStep::Due))
        parts << QString::fromUtf8("le solde dû au fournisseur");
    return QString::fromUtf8("Achat enregistré, mais non mis à jour : ") + parts.join(QStringLiteral(" ; ")) +
           QString::fromUtf8(". Validez de nouveau pour terminer.");
}

// Tells whether a stored stock can be read as a number to add to. An absent, null or blank stock
// passes, so an item that has had no stock yet can still be bought.
bool stockReadable(const Json* stock) {
    if (!stock || stock->is_null())
        return true;
    if (stock->is_number())
        return std::isfinite(stock->get<double>());
    // Booleans, arrays and objects end here as unreadable.
    if (!stock->is_string())
        return false;
    QString text = textualForm(*stock).trimmed();
    if (text.isEmpty() || text == QLatin1String("null") || text == QLatin1String("Null"))
        return true;
    // As the lists read it: blanks out, a comma for the point.
    text.remove(QLatin1Char(' '));
    // For example "1 250,5" becomes "1250.5" before it is parsed, while a text with letters such
    // as "12 pcs" is left for readDecimal to judge.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    const std::optional<double> n = readDecimal(text);
    // Parsing is not enough: an infinite or NaN value could not be raised by a quantity.
    return n && std::isfinite(*n);
}

QString goneItemsText(const QStringList& names) {
    // An empty text lets callers append or show the result without checking the list first.
    if (names.isEmpty())
        return {};
    return QString::fromUtf8("Supprimé du catalogue entre-temps, stock non mis à jour : ") +
           names.join(QStringLiteral(", ")) + QLatin1Char('.');
}

QString PurchaseOutcome::goneText() const {
    return goneItemsText(goneItems);
}

PurchaseService& PurchaseService::instance() {
    // Never deleted, so m_saves is not destroyed at exit under a run that is still suspended.
    static PurchaseService* service = new PurchaseService();
    return *service;
}

QCoro::Task<PurchaseOutcome> PurchaseService::submitPurchase(PurchaseRequest request) {
    PurchaseOutcome out;
    // Copied before the request is moved, so the outcomes made here, Busy and a caught exception
    // among them, carry the record as it was submitted.
    out.record = request.record;
    // The key names the stored purchase and is the root of its step ids, so nothing starts without
    // a valid one.
    if (!isValidKey(request.key)) {
        out.failed << PurchaseStep::Record;
        co_return out;
    }
    const QString key = request.key;
    const std::optional<services::KeyedSaves<Progress>::Run> running = m_saves.start(key);
    if (!running) {
        // A second press while the first runs: it stores nothing.
        out.status = PurchaseOutcome::Status::Busy;
        co_return out;
    }
    try {
        out = co_await run(std::move(request));
    } catch (const std::exception& e) {
        qCWarning(lcPurchase) << "purchase save stopped:" << e.what();
        // The last progress kept decides: once the record is stored, a new press only finishes the
        // follow-up steps. Stock is reported then because the step that threw is not known.
        const bool stored = m_saves.progress(key).stored.has_value();
        out.status = stored ? PurchaseOutcome::Status::SavedWithFailures : PurchaseOutcome::Status::NotSaved;
        if (out.failed.isEmpty())
            out.failed << (stored ? PurchaseStep::Stock : PurchaseStep::Record);
    }
    co_return out;
}

// Runs the steps in a fixed order: check the lines, find the supplier, take the number, store the
// record, then stock and serials, journal and due. Each finished step is marked in p and kept,
// which is what lets a later press pass over it.
QCoro::Task<PurchaseOutcome> PurchaseService::run(PurchaseRequest request) {
    const QString key = request.key;
    const PurchaseBook book = request.book;
    // A copy, written back after each step: the table may change while a step is awaited.
    Progress p = m_saves.progress(key);
    // Refers to key and p in the coroutine frame, which outlives each await.
    auto keep = [this, &key, &p] { m_saves.keep(key, p); };
    PurchaseOutcome out;
    out.record = request.record;

    // The catalogue as read to check the lines before storing, used again for the stock.
    std::optional<SaleWrites::NodeRead> checkedItems;
    // Only before storing: once the purchase is stored, its lines can no longer be refused, and
    // items that vanish are handled one by one further down.
    if (!p.stored && book.linesCheckedFirst) {
        const SaleWrites::NodeRead items = co_await SaleWrites::readNode(book.catalogue);
        if (!items.result.ok()) {
            out.failed << PurchaseStep::Catalogue;
            out.denied = items.result.deniedByRules();
            co_return out;
        }
        // All lines are looked at before refusing, so one message names every item to put right in
        // the basket.
        for (const ProductModel& line : request.record.productList.value_or(QList<ProductModel>())) {
            const std::optional<QString> itemKey = SaleWrites::productKeyFor(items.entries, line.productCode);
            const Json* item = itemKey ? findMember(items.entries, itemKey->toStdString()) : nullptr;
            if (!item) {
                // The same item may stand on several lines; its name is given once.
                if (!out.goneItems.contains(lineName(line)))
                    out.goneItems << lineName(line);
            } else if (!stockReadable(findMember(*item, "productStock"))) {
                // A stock that does not read would leave the purchase stored with a raise that
                // cannot be worked out, so the line is refused now.
                if (!out.unreadableStock.contains(lineName(line)))
                    out.unreadableStock << lineName(line);
            }
        }
        if (!out.goneItems.isEmpty() || !out.unreadableStock.isEmpty()) {
            out.status = PurchaseOutcome::Status::LinesRefused;
            out.failed << PurchaseStep::Stock;
            co_return out;
        }
        // Saves a second read of the catalogue for the stock step of this same run. A resumed
        // press has no such copy and reads it afresh.
        checkedItems = items;
    }

    if (!p.stored) {
        // A due needs a stored supplier to carry it: checked before anything is
        // stored or a number is taken.
        if (request.record.dueAmount.value_or(0) > 0 && !p.supplierKey) {
            const SaleWrites::NodeRead parties = co_await SaleWrites::readNode(QStringLiteral("Customers"));
            if (!parties.result.ok()) {
                out.failed << PurchaseStep::Supplier;
                out.denied = parties.result.deniedByRules();
                co_return out;
            }
            const std::optional<QString> supplierKey =
                SaleWrites::customerKeyFor(parties.entries, request.record.customerPhone.value_or(QString()));
            if (!supplierKey) {
                out.status = PurchaseOutcome::Status::SupplierGone;
                out.failed << PurchaseStep::Supplier;
                co_return out;
            }
            // The due step uses this key later, so the amount goes to the supplier found before
            // the purchase was stored.
            p.supplierKey = supplierKey;
        }
        if (!p.number) {
            // The number first: the record is stored with the number it keeps.
            const ExactWrites::ChangeResult taken =
                co_await PurchaseWrites::takeInvoiceNumber(book, services::stepId(key, QStringLiteral("n")));
            // The number comes back in the change's note. A success without a whole number there
            // cannot be used, so it counts as a failed step.
            if (!taken.ok() || !taken.note.is_number_integer()) {
                out.failed << PurchaseStep::Number;
                out.denied = taken.result.deniedByRules();
                co_return out;
            }
            // Kept before the record is sent: if storing fails, the next press with this key uses
            // the same number and does not take another.
            p.number = taken.note.get<qint64>();
            keep();
        }
        PurchaseTransactionModel record = request.record;
        record.invoiceNumber = QString::number(*p.number);
        // Cleared before the body is made and set again only once stored, so a record carrying a
        // key id in p.stored is one that was written.
        record.keyId.reset();
        out.record = record;
        Json body = record.toJson();
        // Building the body again would give new write times. If nothing else changed, the body
        // sent before is sent again unchanged, so a repeat after a lost answer matches it exactly;
        // a changed purchase goes out as a new body.
        if (p.sent && sameButTime(*p.sent, body))
            body = *p.sent;
        // Kept before the await, because it is most needed when the answer never comes.
        p.sent = body;
        keep();
        const WriteResult stored = co_await PurchaseWrites::storePurchase(book, key, body);
        if (!stored.ok()) {
            // Refused or unanswered: nothing else is written for a purchase not stored.
            out.failed << PurchaseStep::Record;
            out.denied = stored.deniedByRules();
            co_return out;
        }
        record.keyId = key;
        // From here on the purchase counts as stored: later presses skip everything above and work
        // from this record.
        p.stored = record;
        const qsizetype count = record.productList ? record.productList->size() : 0;
        // One flag per stored line, in line order. The loops below index both lists with the line
        // number, so their sizes have to match the record's lines.
        p.stockDone = QList<bool>(count, false);
        p.serialsDone = QList<bool>(count, false);
        keep();
    }
    // Taken from the progress and not from the request, so a press with an altered basket still
    // finishes the purchase that was stored.
    const PurchaseTransactionModel record = *p.stored;
    out.record = record;
    const QList<ProductModel> lines = record.productList.value_or(QList<ProductModel>());

    // Stock, prices and serial numbers, line by line; a failed line never stops the other steps.
    for (int i = 0; i < lines.size(); ++i) {
        // Lines with no serial number to add are closed first; otherwise they would cause a
        // catalogue read and an empty write.
        if (!p.serialsDone.value(i) && PurchaseWrites::serialsToAdd(lines[i].serialNumber).isEmpty()) {
            p.serialsDone[i] = true;
            keep();
        }
    }
    if (p.stockDone.contains(false) || p.serialsDone.contains(false)) {
        SaleWrites::NodeRead items;
        if (checkedItems)
            items = *checkedItems;
        else
            items = co_await SaleWrites::readNode(book.catalogue);
        for (int i = 0; i < lines.size(); ++i) {
            // Stock and serials are tracked apart: a line whose stock was raised but whose serials
            // failed comes back for the serials alone.
            if (p.stockDone[i] && p.serialsDone[i])
                continue;
            const ProductModel& line = lines[i];
            const QString name = lineName(line);
            if (!items.result.ok()) {
                // Both flags stay as they are, so the line is tried again on the next press.
                out.unraisedStock << name;
                continue;
            }
            const std::optional<QString> itemKey = SaleWrites::productKeyFor(items.entries, line.productCode);
            if (!itemKey) {
                // Deleted meanwhile: never brought back by a purchase.
                p.stockDone[i] = p.serialsDone[i] = true;
                p.gone << name;
                keep();
                continue;
            }
            if (!p.stockDone[i]) {
                PurchaseWrites::LineRaise raise;
                // On a purchase line, productStock holds the quantity bought, not what the shop
                // has; raiseLine adds it to the item's stock.
                raise.quantity = readWholeNumber(line.productStock);
                raise.purchasePrice = line.productPurchasePrice;
                raise.salePrice = line.productSalePrice;
                raise.dealerPrice = line.productDealerPrice;
                raise.wholesalePrice = line.productWholeSalePrice;
                const WriteResult raised = co_await PurchaseWrites::raiseLine(
                    book, *itemKey, raise, services::stepId(key, QStringLiteral("s") + QString::number(i)));
                if (raised.ok()) {
                    p.stockDone[i] = true;
                    // Kept at once, before the serials are tried, so a failure there does not
                    // reopen the stock.
                    keep();
                } else if (raised.outcome == WriteResult::Outcome::BadInput) {
                    // The item went between the read and the write.
                    p.stockDone[i] = p.serialsDone[i] = true;
                    // With both flags set, the check below skips the serials, as there is no item
                    // left to receive them.
                    p.gone << name;
                    keep();
                } else {
                    qCWarning(lcPurchase) << "stock not raised" << name << raised.status;
                    // A failed raise does not leave the loop; the serials of the same line are
                    // still tried below.
                    out.unraisedStock << name;
                    out.denied = out.denied || raised.deniedByRules();
                    if (!out.failed.contains(PurchaseStep::Stock))
                        out.failed << PurchaseStep::Stock;
                }
            }
            if (p.serialsDone[i])
                continue;
            const WriteResult added = co_await PurchaseWrites::addSerials(
                book, *itemKey, line.serialNumber, services::stepId(key, QStringLiteral("r") + QString::number(i)));
            if (added.ok() || added.outcome == WriteResult::Outcome::BadInput) {
                p.serialsDone[i] = true;
                keep();
            } else {
                qCWarning(lcPurchase) << "serial numbers not added" << name << added.status;
                // The name may be there already from the stock step of this line.
                if (!out.unraisedStock.contains(name))
                    out.unraisedStock << name;
                out.denied = out.denied || added.deniedByRules();
                if (!out.failed.contains(PurchaseStep::Serials))
                    out.failed << PurchaseStep::Serials;
            }
        }
        // Added after the loop so the step appears once, however many lines were waiting on the
        // catalogue.
        if (!items.result.ok())
            out.failed << PurchaseStep::Catalogue;
    }
    out.goneItems = p.gone;

    // The cash movement: handed once to the journal, which owns it from then on.
    if (!p.journalPosted) {
        // Reached even when stock steps failed, because the money was paid for a stored purchase
        // either way. The call is not awaited and gives no result here, so the journal never adds
        // to failed.
        postDailyTransaction(purchaseJournalEntry(book, record), services::stepId(key, QStringLiteral("j")));
        p.journalPosted = true;
        keep();
    }

    // The supplier's due: what is left to pay for this purchase.
    if (!p.dueDone) {
        const double due = record.dueAmount.value_or(0);
        // Written as a negation so that zero, a negative due and NaN all close the step without a
        // write.
        if (!(due > 0)) {
            p.dueDone = true;
            keep();
        } else {
            // The supplier found before storing is used as it is, without a new search by phone.
            std::optional<QString> supplierKey = p.supplierKey;
            bool listed = true;
            if (!supplierKey) {
                const SaleWrites::NodeRead parties = co_await SaleWrites::readNode(QStringLiteral("Customers"));
                listed = parties.result.ok();
                if (listed)
                    supplierKey = SaleWrites::customerKeyFor(parties.entries, record.customerPhone.value_or(QString()));
            }
            if (!listed) {
                out.failed << PurchaseStep::Supplier;
            } else if (!supplierKey) {
                p.dueDone = true; // not a stored party
                keep();
            } else {
                // Raises by this purchase's due, not to it: a supplier owed 100 who is left 200
                // unpaid here ends at 300. The d step id marks the raise as one change across
                // presses.
                const WriteResult raised = co_await PurchaseWrites::raiseSupplierDue(
                    *supplierKey, due, services::stepId(key, QStringLiteral("d")));
                if (raised.ok() || raised.outcome == WriteResult::Outcome::BadInput) {
                    // BadInput: the supplier was deleted after the purchase was stored.
                    p.dueDone = true;
                    keep();
                } else {
                    qCWarning(lcPurchase) << "supplier due not raised" << raised.status;
                    out.denied = out.denied || raised.deniedByRules();
                    // dueDone stays false, so the next press sends the same raise under the same
                    // id.
                    out.failed << PurchaseStep::Due;
                }
            }
        }
    }

    // Runs after a partial save too, since the purchase and perhaps some stock have changed. Runs
    // that ended before storing never get here.
    refreshPurchaseLists(book);
    // Saved needs failed to be empty. Vanished items are reported through goneItems only and do
    // not hold the purchase open.
    out.status = m_saves.finish(key, out.failed.isEmpty(), PurchaseOutcome::Status::Saved,
                                PurchaseOutcome::Status::SavedWithFailures);
    co_return out;
}

QCoro::Task<PurchaseOutcome> submitPurchase(PurchaseRequest request) {
    return PurchaseService::instance().submitPurchase(std::move(request));
}

} // namespace tindrel
