#include "providers.h"

#include "repository/article_repo.h"
#include "repository/customer_repo.h"
#include "repository/finance_repos.h"
#include "repository/product_repo.h"
#include "repository/profile_repo.h"
#include "repository/transaction_repos.h"
#include "repository/user_role_repo.h"

namespace tindrel {

namespace {
constexpr auto kAuto = ProviderBase::Disposal::AutoDispose;
constexpr auto kKeep = ProviderBase::Disposal::KeepAlive;
} // namespace

#define TINDREL_LIST_PROVIDER(fn, Record, disposal, call)                                                              \
    ListProvider<Record>& fn() {                                                                                       \
        static ListProvider<Record> provider(QStringLiteral(#fn), disposal, [] { return call; });                      \
        return provider;                                                                                               \
    }

namespace {

// The lists a sale is rung up from: a read the cloud cut off is a failure
// (shown as such, and read again once the cloud answers), never a shorter
// or empty list. A refusal or an empty node keeps the repository's rule.
template <typename Record, typename Read> QCoro::Task<QList<Record>> wholeUnlessUnreachable(Read read) {
    const auto failure = std::make_shared<std::exception_ptr>();
    QList<Record> records = co_await read(failure);
    if (*failure && ProviderBase::isUnreachable(*failure))
        std::rethrow_exception(*failure);
    co_return records;
}

} // namespace

ListProvider<ProductModel>& productProvider() {
    static ListProvider<ProductModel> provider(QStringLiteral("productProvider"), kAuto, [] {
        const auto read = [](std::shared_ptr<std::exception_ptr> failure) {
            return productRepo().getAllProduct(failure);
        };
        return wholeUnlessUnreachable<ProductModel>(read);
    });
    return provider;
}

ListProvider<CategoryModel>& categoryProvider() {
    static ListProvider<CategoryModel> provider(QStringLiteral("categoryProvider"), kAuto, [] {
        const auto read = [](std::shared_ptr<std::exception_ptr> failure) {
            return productRepo().getAllCategory(failure);
        };
        return wholeUnlessUnreachable<CategoryModel>(read);
    });
    return provider;
}

TINDREL_LIST_PROVIDER(brandProvider, BrandsModel, kAuto, productRepo().getAllBrands())
TINDREL_LIST_PROVIDER(unitProvider, UnitModel, kAuto, productRepo().getAllUnits())
TINDREL_LIST_PROVIDER(articleProvider, ArticleModel, kAuto, articleRepo().getAllArticle())
ListProvider<CustomerModel>& allCustomerProvider() {
    static ListProvider<CustomerModel> provider(QStringLiteral("allCustomerProvider"), kAuto, [] {
        const auto read = [](std::shared_ptr<std::exception_ptr> failure) {
            return customerRepo().getAllCustomer(failure);
        };
        return wholeUnlessUnreachable<CustomerModel>(read);
    });
    return provider;
}
TINDREL_LIST_PROVIDER(buyerCustomerProvider, CustomerModel, kAuto, customerRepo().getAllBuyer())
TINDREL_LIST_PROVIDER(supplierProvider, CustomerModel, kAuto, customerRepo().getAllSupplier())
namespace {
// The outcome of the newest sales load: the provider keeps only the value of
// the load it started last, so an older load finishing late must not set it.
quint64 g_salesLoads = 0;
bool g_salesComplete = true;
std::exception_ptr g_salesFailure;
} // namespace

ListProvider<SaleTransactionModel>& transitionProvider() {
    static ListProvider<SaleTransactionModel> provider(
        QStringLiteral("transitionProvider"), kAuto, []() -> QCoro::Task<QList<SaleTransactionModel>> {
            const quint64 load = ++g_salesLoads;
            SalesRead read = co_await transitionRepo().readAllTransition();
            if (load == g_salesLoads) {
                g_salesComplete = read.complete();
                g_salesFailure = read.failure;
            }
            co_return std::move(read.sales);
        });
    return provider;
}

bool transitionReadComplete() {
    return g_salesComplete;
}

std::exception_ptr transitionReadFailure() {
    return g_salesFailure;
}
TINDREL_LIST_PROVIDER(purchaseTransitionProvider, PurchaseTransactionModel, kAuto,
                      purchaseTransitionRepo().getAllTransition())
TINDREL_LIST_PROVIDER(purchaseArticleTransitionProvider, PurchaseArticleTransactionModel, kAuto,
                      purchaseArticleTransitionRepo().getAllTransition())
TINDREL_LIST_PROVIDER(dueTransactionProvider, DueTransactionModel, kKeep, dueTransitionRepo().getAllTransition())
TINDREL_LIST_PROVIDER(dailyTransactionProvider, DailyTransactionModel, kAuto,
                      dailyTransactionRepo().getAllDailyTransition())
TINDREL_LIST_PROVIDER(expenseProvider, ExpenseModel, kAuto, expenseRepo().getAllExpense())
TINDREL_LIST_PROVIDER(incomeProvider, IncomeModel, kAuto, incomeRepo().getAllIncome())
TINDREL_LIST_PROVIDER(expenseCategoryProvider, ExpenseCategoryModel, kAuto,
                      expenseCategoryRepo().getAllExpenseCategory())
TINDREL_LIST_PROVIDER(incomeCategoryProvider, IncomeCategoryModel, kAuto, incomeCategoryRepo().getAllIncomeCategory())
TINDREL_LIST_PROVIDER(userRoleProvider, UserRoleModel, kAuto, userRoleRepo().getAllUserRole())

#undef TINDREL_LIST_PROVIDER

Provider<PersonalInformationModel>& profileDetailsProvider() {
    static Provider<PersonalInformationModel> provider(QStringLiteral("profileDetailsProvider"), kAuto,
                                                       [] { return profileRepo().getDetails(); });
    return provider;
}

QList<ProviderBase*> shopProviders() {
    return {&productProvider(),
            &categoryProvider(),
            &brandProvider(),
            &unitProvider(),
            &articleProvider(),
            &allCustomerProvider(),
            &buyerCustomerProvider(),
            &supplierProvider(),
            &transitionProvider(),
            &purchaseTransitionProvider(),
            &purchaseArticleTransitionProvider(),
            &dueTransactionProvider(),
            &dailyTransactionProvider(),
            &expenseProvider(),
            &incomeProvider(),
            &expenseCategoryProvider(),
            &incomeCategoryProvider(),
            &userRoleProvider(),
            &profileDetailsProvider()};
}

void invalidateShopLists() {
    profileDetailsProvider().invalidate();
    userRoleProvider().invalidate();
    allCustomerProvider().invalidate();
    articleProvider().invalidate();
    transitionProvider().invalidate();
    purchaseTransitionProvider().invalidate();
    purchaseArticleTransitionProvider().invalidate();
    dueTransactionProvider().invalidate();
    buyerCustomerProvider().invalidate();
    productProvider().invalidate();
    categoryProvider().invalidate();
    brandProvider().invalidate();
    unitProvider().invalidate();
}

} // namespace tindrel
