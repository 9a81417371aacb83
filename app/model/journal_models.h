#pragma once

// One cash-journal entry (node "Daily Transaction"), with at most one
// embedded source record. Written only by the cash-journal write.

#include "core/util/json.h"
#include "model/finance_models.h"
#include "model/party_models.h"
#include "model/trade_models.h"

#include <QString>
#include <optional>

namespace tindrel {

class Members;

struct DailyTransactionModel {
    QString name; // party or entry name
    QString date; // local date-time text
    QString type; // "Vente", "Encaissement", "Revenu" (in); "Achat", "Article", "Paiement dû", "Dépense" (out)
    QString id;   // the source's invoice number, or for expenses and income its date
    double total = 0;
    double paymentIn = 0;
    double paymentOut = 0;
    double remainingBalance = 0; // the shop's cash balance after this movement
    std::optional<qint64> time;  // when the entry was written, ms since the epoch, as read
    std::optional<SaleTransactionModel> saleTransactionModel;
    std::optional<PurchaseTransactionModel> purchaseTransactionModel;
    std::optional<PurchaseArticleTransactionModel> purchaseArticleTransactionModel;
    std::optional<DueTransactionModel> dueTransactionModel;
    std::optional<IncomeModel> incomeModel;
    std::optional<ExpenseModel> expenseModel;

    static DailyTransactionModel fromJson(const Json& json);
    static DailyTransactionModel read(const Members& members);
    Json toJson() const;
};

} // namespace tindrel
