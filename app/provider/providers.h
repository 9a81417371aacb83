#pragma once

// The shop's lists, one provider per node, each created at first use and
// living for the whole run. All drop their value when no screen watches them,
// except dueTransactionProvider, which keeps it until invalidated.
//
// Failure rules (what a watcher sees when a read goes wrong): every provider
// skips an entry it cannot read and keeps the rest. Beyond that,
// supplierProvider, purchaseTransitionProvider,
// purchaseArticleTransitionProvider, dueTransactionProvider,
// incomeCategoryProvider and profileDetailsProvider go into their error state
// when the request fails or the answer cannot be read; productProvider,
// categoryProvider and allCustomerProvider go into it when the cloud cannot
// be reached (and load again by themselves once it answers, see
// ProviderBase::waitsForTheCloud); expenseProvider then holds an empty list;
// all others hold the records read before the failure.

#include "model/finance_models.h"
#include "model/journal_models.h"
#include "model/party_models.h"
#include "model/product_models.h"
#include "model/shop_models.h"
#include "model/trade_models.h"
#include "provider/provider.h"
#include "provider/provider_container.h"

#include <QList>
#include <exception>

namespace tindrel {

template <typename Record> using ListProvider = Provider<QList<Record>>;

ListProvider<ProductModel>& productProvider();
ListProvider<CategoryModel>& categoryProvider();
ListProvider<BrandsModel>& brandProvider();
ListProvider<UnitModel>& unitProvider();
ListProvider<ArticleModel>& articleProvider();
ListProvider<CustomerModel>& allCustomerProvider();
ListProvider<CustomerModel>& buyerCustomerProvider(); // parties not of type "Fournisseur"
ListProvider<CustomerModel>& supplierProvider();      // parties of type "Fournisseur"
ListProvider<SaleTransactionModel>& transitionProvider();
// False when the sales of transitionProvider's last load stop at a read
// that failed part-way: the provider still holds the sales read before the
// failure, which the totals screens show, but a list must not pass them off
// as all the sales.
bool transitionReadComplete();
// What stopped the newest sales read when it was cut short (null when none is known).
std::exception_ptr transitionReadFailure();
ListProvider<PurchaseTransactionModel>& purchaseTransitionProvider();
ListProvider<PurchaseArticleTransactionModel>& purchaseArticleTransitionProvider();
ListProvider<DueTransactionModel>& dueTransactionProvider(); // kept alive
ListProvider<DailyTransactionModel>& dailyTransactionProvider();
ListProvider<ExpenseModel>& expenseProvider();
ListProvider<IncomeModel>& incomeProvider();
ListProvider<ExpenseCategoryModel>& expenseCategoryProvider();
ListProvider<IncomeCategoryModel>& incomeCategoryProvider();
ListProvider<UserRoleModel>& userRoleProvider();
Provider<PersonalInformationModel>& profileDetailsProvider();

// Every provider above, created if need be, in the order listed.
QList<ProviderBase*> shopProviders();

// Invalidates the thirteen lists that a new shop key must load afresh (after a
// sign-in or a shop set-up), in this order: profile, roles, parties, articles,
// sales, purchases, article purchases, dues, buyers, products, categories,
// brands, units.
void invalidateShopLists();

} // namespace tindrel
