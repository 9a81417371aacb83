#include "sale_cancel_service.h"

#include "core/session.h"
#include "core/util/dates.h"
#include "core/util/numbers.h"
#include "model/cart.h"
#include "provider/providers.h"
#include "repository/sale_cancel_writes.h"
#include "repository/sale_writes.h"
#include "repository/serial_writes.h"
#include "services/cash_journal.h"

#include <QLoggingCategory>
#include <cmath>
#include <exception>
#include <optional>

namespace tindrel {

namespace {

Q_LOGGING_CATEGORY(lcCancel, "tindrel.sale.cancel")

using Status = SaleActionOutcome::Status;

SaleActionOutcome failure(SaleActionOutcome out, const WriteResult& r) {
    out.status = Status::Failed;
    out.httpStatus = r.outcome == WriteResult::Outcome::Refused ? r.status : 0;
    return out;
}

// The id of one step of the cancel of `saleKey`: distinct from the ids of the save.
QString cancelStepId(const QString& saleKey, const QString& step) {
    return services::stepId(saleKey, SaleCancelWrites::stepId(step));
}

// The due step's name on the stored sale.
const QString kDueStep = QStringLiteral("d");
// The money step's name on the stored sale.
const QString kJournalStep = QStringLiteral("j");

// The reversal of what the customer paid for the sale: a "Vente" taking the
// money back out, dated now.
DailyTransactionModel reversalOf(const Json& sale, double paid) {
    DailyTransactionModel e;
    e.name = textualForm(findMember(sale, "customerName"));
    e.date = storedDateTextNow();
    e.type = QStringLiteral("Vente");
    e.total = toNum(findMember(sale, "totalAmount"));
    e.paymentIn = -paid;
    e.paymentOut = 0;
    e.remainingBalance = -paid; // the journal replaces it with the new balance
    e.id = textualForm(findMember(sale, "invoiceNumber"));
    try {
        e.saleTransactionModel = SaleTransactionModel::fromJson(sale);
    } catch (const std::exception&) {
        // An old record the reader refuses: the entry goes without its copy.
    }
    return e;
}

// What a cancel needs of a stored line.
struct StockLine {
    QString code;
    qint64 quantity = 0;
    bool keepsStock = true;
    QStringList serials; // sold with the line: back to the product
};

// The step name of a line's serial numbers on the stored sale.
QString serialStep(int line) {
    return QStringLiteral("r") + QString::number(line);
}

// The stored lines, read for what the cancel needs only: a line written by an
// older version, missing fields the cart now adds, still puts its stock back.
// None when a line cannot be read at all: cancelling would then mark the sale
// cancelled with stock never returned.
std::optional<QList<StockLine>> stockLines(const Json& sale) {
    QList<StockLine> out;
    const Json* list = findMember(sale, "productList");
    if (!list || list->is_null())
        return out;
    if (!list->is_array())
        return std::nullopt;
    for (const Json& item : *list) {
        std::optional<Json> parsed;
        if (item.is_string()) {
            const std::string& text = item.get_ref<const std::string&>();
            parsed = parseJson(QByteArrayView(text.data(), qsizetype(text.size())));
        } else {
            parsed = item;
        }
        if (!parsed || !parsed->is_object())
            return std::nullopt;
        StockLine line;
        const Json* code = findMember(*parsed, "product_id");
        line.code = code && !code->is_null() ? textualForm(*code) : QString();
        const double quantity = toNum(findMember(*parsed, "quantity"));
        line.quantity = std::isfinite(quantity) ? qint64(quantity) : 0;
        const Json* context = findMember(*parsed, "productContext");
        line.keepsStock = !(context && toNum(context) == 1);
        if (const Json* serials = findMember(*parsed, "serialNumber"); serials && serials->is_array()) {
            for (const Json& number : *serials) {
                if (!number.is_null())
                    line.serials << textualForm(number);
            }
        }
        out << line;
    }
    return out;
}

} // namespace

QString SaleActionOutcome::message() const {
    const bool cancel = action == Action::Cancel;
    switch (status) {
    case Status::Done:
        return cancel ? QString::fromUtf8("Vente annulée") : QString::fromUtf8("Vente supprimée");
    case Status::AlreadyCancelled:
        return QString::fromUtf8("Cette vente est déjà annulée.");
    case Status::NotFound:
        return QString::fromUtf8("Cette vente n'existe plus : la liste est actualisée.");
    case Status::NotAllowed:
        return cancel ? QString::fromUtf8("Seul l'administrateur peut annuler une vente.")
                      : QString::fromUtf8("Seul l'administrateur peut supprimer une vente.");
    case Status::Busy:
        return cancel ? QString::fromUtf8("L'annulation de cette vente est déjà en cours.")
                      : QString::fromUtf8("La suppression de cette vente est déjà en cours.");
    case Status::UnreadableLines:
        return QString::fromUtf8("Les articles de cette vente sont illisibles : elle ne peut pas être annulée.");
    case Status::Failed:
        break;
    }
    if (httpStatus == 0)
        return QString::fromUtf8("Vérifiez votre connexion internet.");
    if (cancel)
        return QString::fromUtf8("L'annulation a été refusée (code %1). Réessayez : rien ne sera remis en stock "
                                 "deux fois.")
            .arg(httpStatus);
    return QString::fromUtf8("La suppression a été refusée (code %1).").arg(httpStatus);
}

SaleCancelService& SaleCancelService::instance() {
    static SaleCancelService* service = new SaleCancelService();
    return *service;
}

QCoro::Task<SaleActionOutcome> SaleCancelService::cancelSale(QString saleKey) {
    SaleActionOutcome out;
    out.action = SaleActionOutcome::Action::Cancel;
    // Checked here too, whatever the screen offered.
    if (session().isSubUser) {
        out.status = Status::NotAllowed;
        co_return out;
    }
    const std::optional<services::KeyedSaves<Progress>::Run> running = m_saves.start(saleKey);
    if (!running) {
        out.status = Status::Busy;
        co_return out;
    }
    try {
        out = co_await runCancel(saleKey);
    } catch (const std::exception& e) {
        qCWarning(lcCancel) << "cancel stopped:" << e.what();
        out.status = Status::Failed;
    }
    co_return out;
}

QCoro::Task<SaleActionOutcome> SaleCancelService::runCancel(QString saleKey) {
    SaleActionOutcome out;
    out.action = SaleActionOutcome::Action::Cancel;

    // The stored sale, not the list's copy: it tells whether it is cancelled
    // already and which steps an earlier attempt finished.
    const SaleCancelWrites::SaleRead stored = co_await SaleCancelWrites::readSale(saleKey);
    if (stored.result.outcome == WriteResult::Outcome::BadInput) {
        out.status = Status::NotFound;
        co_return out;
    }
    if (!stored.result.ok())
        co_return failure(out, stored.result);
    if (!stored.exists) {
        out.status = Status::NotFound;
        transitionProvider().invalidate();
        co_return out;
    }
    const Json& raw = stored.record;
    if (const Json* c = findMember(raw, "canceled"); c && c->is_boolean() && c->get<bool>()) {
        out.status = Status::AlreadyCancelled;
        transitionProvider().invalidate();
        co_return out;
    }
    const std::optional<QList<StockLine>> read = stockLines(raw);
    if (!read) {
        out.status = Status::UnreadableLines;
        co_return out;
    }
    const QList<StockLine>& lines = *read;

    // Stock, line by line, in the lines' order.
    QList<int> toRestock;
    QList<int> serialsBack;
    for (int i = 0; i < lines.size(); ++i) {
        const StockLine& line = lines[i];
        if (!line.serials.isEmpty() && !SaleCancelWrites::stepMarked(raw, serialStep(i)))
            serialsBack << i; // the sold serial numbers can be sold again
        if (!line.keepsStock || line.quantity <= 0)
            continue; // sold without stock keeping, or nothing to put back
        if (SaleCancelWrites::stepMarked(raw, QString::number(i)))
            continue; // put back by an earlier attempt
        toRestock << i;
    }
    if (!toRestock.isEmpty() || !serialsBack.isEmpty()) {
        const SaleWrites::NodeRead products = co_await SaleWrites::readNode(QStringLiteral("Products"));
        if (!products.result.ok())
            co_return failure(out, products.result);
        for (int i : toRestock) {
            const StockLine& line = lines[i];
            const QString step = QString::number(i);
            const std::optional<QString> productKey = SaleWrites::productKeyFor(products.entries, line.code);
            if (!productKey)
                continue; // the product is gone: no stock to put back
            const WriteResult put =
                co_await SaleCancelWrites::restock(*productKey, line.quantity, cancelStepId(saleKey, step));
            if (put.outcome == WriteResult::Outcome::BadInput)
                continue; // deleted between the read and the write
            if (!put.ok()) {
                qCWarning(lcCancel) << "stock not put back, line" << i << put.status;
                co_return failure(out, put);
            }
            ++out.restocked;
            // A lost mark is harmless: the change id finds the restock again.
            const WriteResult marked = co_await SaleCancelWrites::markStep(saleKey, step);
            if (!marked.ok())
                co_return failure(out, marked);
        }
        for (int i : serialsBack) {
            const StockLine& line = lines[i];
            const QString step = serialStep(i);
            const std::optional<QString> productKey = SaleWrites::productKeyFor(products.entries, line.code);
            if (!productKey)
                continue; // the product is gone: nowhere to put them back
            const WriteResult back = co_await SerialWrites::moveSerials(*productKey, QStringList(), line.serials,
                                                                        cancelStepId(saleKey, step));
            if (back.outcome == WriteResult::Outcome::BadInput)
                continue;
            if (!back.ok()) {
                qCWarning(lcCancel) << "serial numbers not put back, line" << i << back.status;
                co_return failure(out, back);
            }
            const WriteResult marked = co_await SaleCancelWrites::markStep(saleKey, step);
            if (!marked.ok())
                co_return failure(out, marked);
        }
    }

    // The customer's due: the save raised it by the sale's due.
    const double due = toNum(findMember(raw, "dueAmount"));
    const QString customerName = textualForm(findMember(raw, "customerName"));
    const QString customerPhone = textualForm(findMember(raw, "customerPhone"));
    const bool named = customerName != kWalkInName;
    if (named && due > 0 && !SaleCancelWrites::stepMarked(raw, kDueStep)) {
        const SaleWrites::NodeRead customers = co_await SaleWrites::readNode(QStringLiteral("Customers"));
        if (!customers.result.ok())
            co_return failure(out, customers.result);
        if (const std::optional<QString> customerKey = SaleWrites::customerKeyFor(customers.entries, customerPhone)) {
            const WriteResult lowered =
                co_await SaleCancelWrites::lowerDue(*customerKey, due, cancelStepId(saleKey, kDueStep));
            if (!lowered.ok() && lowered.outcome != WriteResult::Outcome::BadInput) {
                qCWarning(lcCancel) << "due not lowered" << lowered.status;
                co_return failure(out, lowered);
            }
            const WriteResult marked = co_await SaleCancelWrites::markStep(saleKey, kDueStep);
            if (!marked.ok())
                co_return failure(out, marked);
        }
    }

    // The money paid for the sale goes back out, once: handed to the journal
    // under an id made from the sale's key, then marked done on the sale. (A
    // record owing more than its total is damaged: nothing was paid to give back.)
    const double paid = moneyAmount(toNum(findMember(raw, "totalAmount")) - due);
    if (paid > 0 && !SaleCancelWrites::stepMarked(raw, kJournalStep)) {
        if (!m_saves.progress(saleKey).reversed) {
            postDailyTransaction(reversalOf(raw, paid), cancelStepId(saleKey, kJournalStep));
            m_saves.keep(saleKey, Progress{true});
        }
        const WriteResult marked = co_await SaleCancelWrites::markStep(saleKey, kJournalStep);
        if (!marked.ok())
            co_return failure(out, marked);
        m_saves.forget(saleKey);
    }

    const WriteResult flagged = co_await SaleCancelWrites::markCancelled(saleKey);
    if (!flagged.ok())
        co_return failure(out, flagged);
    transitionProvider().invalidate();
    productProvider().invalidate();
    allCustomerProvider().invalidate();
    profileDetailsProvider().invalidate();
    dailyTransactionProvider().invalidate();
    m_saves.forget(saleKey);
    out.status = Status::Done;
    co_return out;
}

QCoro::Task<SaleActionOutcome> SaleCancelService::deleteSale(QString saleKey) {
    SaleActionOutcome out;
    out.action = SaleActionOutcome::Action::Delete;
    if (session().isSubUser) {
        out.status = Status::NotAllowed;
        co_return out;
    }
    std::optional<services::KeyedSaves<Progress>::Run> running = m_saves.start(saleKey);
    if (!running) {
        out.status = Status::Busy;
        co_return out;
    }
    const WriteResult removed = co_await SaleCancelWrites::deleteSale(saleKey);
    running.reset();
    if (removed.outcome == WriteResult::Outcome::BadInput) {
        out.status = Status::NotFound;
        co_return out;
    }
    if (!removed.ok())
        co_return failure(out, removed);
    transitionProvider().invalidate();
    productProvider().invalidate();
    out.status = Status::Done;
    co_return out;
}

QCoro::Task<SaleActionOutcome> cancelSale(QString saleKey) {
    return SaleCancelService::instance().cancelSale(std::move(saleKey));
}

QCoro::Task<SaleActionOutcome> deleteSale(QString saleKey) {
    return SaleCancelService::instance().deleteSale(std::move(saleKey));
}

} // namespace tindrel
