#include "services/due_collection.h"

#include "core/session.h"
#include "core/util/dates.h"
#include "core/util/numbers.h"
#include "model/journal_models.h"
#include "model/party_rules.h"
#include "repository/database_write.h"
#include "repository/exact_writes.h"
#include "repository/party_writes.h"
#include "services/cash_journal.h"
#include "services/keyed_saves.h"

#include <cmath>

namespace tindrel {

namespace {

// Built outside the coroutine: GCC 12 mishandles an initializer list inside a co_await expression.
QStringList pathOf(const QString& node, const QString& key = {}) {
    QStringList path(node);
    if (!key.isNull())
        path.append(key);
    return path;
}

const QString kSupplierType = QString::fromUtf8("Fournisseur");

// Moves a stored amount by exactly what the journal books for the payment, its
// decimals kept (a due of 1 000,05 paid in full ends at 0, not at 0,05). An
// invoice's due that does not read moves nothing; a party's due or balance
// reads as every list reads it (no number counts as 0), and what is left of
// the opening balance never goes below 0.
enum class Reading { Invoice, PartyDue, OpeningLeft };
ExactWrites::Compute amountMove(double delta, Reading reading = Reading::Invoice) {
    return [delta, reading](const Json& current) -> std::optional<ExactWrites::Step> {
        std::optional<double> now = readStoredAmount(current);
        if (!now && reading != Reading::Invoice)
            now = toNum(current);
        if (!now)
            return std::nullopt;
        double next = moneyAmount(*now + delta);
        if (reading == Reading::OpeningLeft && next < 0)
            next = 0;
        return ExactWrites::Step{jsonString(ExactWrites::amountText(next)), Json(next)};
    };
}

} // namespace

DueCollection::DueCollection(DueCollectionInput input)
    : m_input(std::move(input))
    , m_key(ExactWrites::newKey()) {}

QCoro::Task<DueCollection::Outcome> DueCollection::run(std::shared_ptr<DueCollection> collection) {
    if (collection->m_running) {
        Outcome busy;
        busy.busy = true;
        busy.failedAt = Step::Permission;
        co_return busy;
    }
    collection->m_running = true;
    Outcome out = co_await collection->resume();
    collection->m_running = false;
    co_return out;
}

DueCollection::Outcome DueCollection::failure(Step step, WriteResult write) const {
    Outcome out;
    out.failedAt = step;
    out.write = write;
    out.record = m_record;
    return out;
}

QCoro::Task<DueCollection::Outcome> DueCollection::resume() {
    if (m_done) {
        Outcome out;
        out.ok = true;
        out.partyFound = m_partyKey && !m_partyKey->isEmpty();
        out.record = m_record;
        co_return out;
    }
    // The page is reached from the due list: its flag is the one that counts (the owner holds every flag).
    if (!session().finalUserRoleModel.dueListPermission)
        co_return failure(Step::Permission, WriteResult::badInput());
    // Nothing to settle, or nothing received: no record, no movement.
    if (!(m_input.totalDue > 0) || !(m_input.received > 0) || !std::isfinite(m_input.totalDue) ||
        !std::isfinite(m_input.received))
        co_return failure(Step::Input, WriteResult::badInput());
    m_started = true;
    const bool supplier = m_input.party.type == kSupplierType;
    const DueFigures figures = dueFigures(m_input.totalDue, m_input.received);

    // The receipt number: taken, not read, so two tills never print the same one.
    if (!m_number) {
        const ExactWrites::ChangeResult taken = co_await ExactWrites::takeNumber(
            QString::fromUtf8("dueInvoiceCounter"), services::stepId(m_key, QString::fromUtf8("-n")));
        if (!taken.ok() || !taken.note.is_number_integer())
            co_return failure(Step::Number, taken.ok() ? WriteResult::badInput() : taken.result);
        m_number = taken.note.get<qint64>();
        DueTransactionModel& r = m_record;
        r.customerName = m_input.party.customerName;
        r.customerPhone = m_input.party.phoneNumber;
        r.customerType = m_input.party.type;
        r.invoiceNumber = QString::number(*m_number);
        if (!m_input.invoiceKey.isEmpty() && !m_input.invoiceNumber.isEmpty())
            r.saleInvoiceNumber = m_input.invoiceNumber;
        r.purchaseDate = storedDateTextNow();
        r.totalDue = m_input.totalDue;
        r.amountReceipt = m_input.received;
        r.returnAmount = figures.returnAmount;
        r.sellerName = sellerName();
        r.dueAmountAfterPay = figures.dueAmountAfterPay;
        r.payDueAmount = figures.payDueAmount;
        r.isPaid = figures.isPaid;
        r.paymentType = m_input.paymentType;
        m_recordJson = r.toJson(); // stamped once: every attempt stores the same record
    }

    if (!m_recordStored) {
        const WriteResult stored =
            co_await ExactWrites::create(pathOf(QString::fromUtf8("Due Transaction")), m_key, m_recordJson);
        if (!stored.ok())
            co_return failure(Step::Record, stored);
        m_recordStored = true;
    }

    // The cash movement right after the record: a collection stored is never
    // left without its money in the journal, whatever fails next.
    if (!m_journalQueued) {
        DailyTransactionModel entry;
        entry.name = m_record.customerName;
        entry.date = m_record.purchaseDate;
        entry.total = m_record.totalDue;
        entry.id = m_record.invoiceNumber;
        entry.dueTransactionModel = m_record;
        const double moved = m_record.totalDue - m_record.dueAmountAfterPay;
        if (supplier) {
            entry.type = QString::fromUtf8("Paiement dû");
            entry.paymentOut = moved;
        } else {
            entry.type = QString::fromUtf8("Encaissement");
            entry.paymentIn = moved;
        }
        // The journal keeps and retries a movement it cannot store yet: queued once is
        // booked once, and its key finds an attempt whose answer was lost.
        CashJournal::instance().postDailyTransaction(std::move(entry),
                                                     services::stepId(m_key, QString::fromUtf8("-j")));
        m_journalQueued = true;
    }

    if (!m_input.invoiceKey.isEmpty() && !m_invoiceMoved) {
        const QString node =
            supplier ? QString::fromUtf8("Purchase Transition") : QString::fromUtf8("Sales Transition");
        const ExactWrites::ChangeResult moved = co_await ExactWrites::change(
            pathOf(node, m_input.invoiceKey), QString::fromUtf8("dueAmount"),
            services::stepId(m_key, QString::fromUtf8("-i")), amountMove(-figures.payDueAmount));
        if (!moved.ok())
            co_return failure(Step::InvoiceDue, moved.result);
        m_invoiceMoved = true;
        // Settled: the invoice shows paid wherever it is listed, and a sale on hold is no longer waiting.
        m_invoiceSettled = !(moved.note.is_number() && moved.note.get<double>() > 0);
    }
    if (m_invoiceSettled && !m_settledMarked) {
        const QString node =
            supplier ? QString::fromUtf8("Purchase Transition") : QString::fromUtf8("Sales Transition");
        Json flags{{"isPaid", true}};
        if (!supplier)
            flags["pending"] = false;
        const WriteResult marked =
            co_await DatabaseWrite::patch(DatabaseWrite::Base::Shop, pathOf(node, m_input.invoiceKey), flags);
        if (!marked.ok())
            co_return failure(Step::InvoiceDue, marked);
        m_settledMarked = true;
    }

    if (!m_partyKey) {
        const PartyWrites::PartyLookup found = co_await PartyWrites::findParty(m_input.party.phoneNumber);
        if (found.outcome == PartyWrites::PartyLookup::Outcome::Failed)
            co_return failure(Step::FindParty,
                              found.status ? WriteResult::refused(found.status) : WriteResult::noAnswer());
        m_partyKey = found.key; // empty when no entry has the phone: the party is left as it is
    }

    if (!m_partyKey->isEmpty()) {
        if (!m_dueMoved) {
            const ExactWrites::ChangeResult moved = co_await ExactWrites::change(
                pathOf(QString::fromUtf8("Customers"), *m_partyKey), QString::fromUtf8("due"),
                services::stepId(m_key, QString::fromUtf8("-d")), amountMove(-figures.payDueAmount, Reading::PartyDue));
            if (!moved.ok())
                co_return failure(Step::PartyDue, moved.result);
            m_dueMoved = true;
        }
        if (m_input.invoiceKey.isEmpty() && !m_balanceMoved) {
            const ExactWrites::ChangeResult moved = co_await ExactWrites::change(
                pathOf(QString::fromUtf8("Customers"), *m_partyKey), QString::fromUtf8("remainedBalance"),
                services::stepId(m_key, QString::fromUtf8("-r")),
                amountMove(-figures.payDueAmount, Reading::OpeningLeft));
            if (!moved.ok())
                co_return failure(Step::RemainedBalance, moved.result);
            m_balanceMoved = true;
        }
    }

    m_done = true;
    Outcome out;
    out.ok = true;
    out.partyFound = !m_partyKey->isEmpty();
    out.record = m_record;
    co_return out;
}

QString DueCollection::Outcome::message() const {
    return ok ? QString() : dueCollectionFailureText(*this);
}

QString dueCollectionFailureText(const DueCollection::Outcome& outcome) {
    using Step = DueCollection::Step;
    if (outcome.busy)
        return QString::fromUtf8("Le paiement est déjà en cours d'enregistrement.");
    if (outcome.failedAt == Step::Permission)
        return QString::fromUtf8("Accès non autorisé !");
    if (outcome.failedAt == Step::Input)
        return QString::fromUtf8("Veuillez entrer le montant");
    if (outcome.write.outcome == WriteResult::Outcome::NoAnswer)
        return QString::fromUtf8("Vérifiez votre connexion internet.");
    if (outcome.write.deniedByRules())
        return kWriteDeniedText;
    const bool unreadable = outcome.write.outcome == WriteResult::Outcome::BadInput;
    switch (outcome.failedAt) {
    case Step::Number:
        return QString::fromUtf8("Le numéro de reçu n'a pas pu être attribué. Réessayez.");
    case Step::Record:
        return QString::fromUtf8("Le paiement n'a pas pu être enregistré. Réessayez.");
    case Step::InvoiceDue:
        return unreadable ? QString::fromUtf8("La facture choisie est introuvable ou son solde est illisible : "
                                              "elle n'a pas été modifiée.")
                          : QString::fromUtf8("Le solde de la facture n'a pas pu être mis à jour. Réessayez.");
    case Step::FindParty:
        return QString::fromUtf8("La fiche du client n'a pas pu être lue. Réessayez.");
    case Step::PartyDue:
    case Step::RemainedBalance:
        return unreadable ? QString::fromUtf8("Le solde dû enregistré est illisible : il n'a pas été modifié.")
                          : QString::fromUtf8("Le solde dû n'a pas pu être mis à jour. Réessayez.");
    default:
        return QString::fromUtf8("Oups, erreur");
    }
}

} // namespace tindrel
