/*
 * Runs article purchases on the screens made for products by translating at the edges. Articles
 * become ProductModel items on their way into the catalogue, and the finished record is turned
 * back into an article purchase for its invoice. A stored article purchase is likewise converted
 * before the shared edit screen opens it. The route's screen is built only after a permission
 * check, and the edit opener is installed during static initialisation, so the list can reach it
 * through the hook.
 */
#include "screens/purchase_article/article_purchase.h"

#include "model/article_purchase.h"
#include "provider/providers.h"
#include "screens/article/article_forms.h"
#include "screens/common/trade_kit.h"
#include "screens/invoice/purchase_invoice.h"
#include "screens/product/product_rules.h"
#include "screens/purchase/purchase_screen.h"
#include "screens/purchase/purchase_setup.h"
#include "screens/purchase_edit/purchase_edit.h"
#include "screens/purchase_hooks/purchase_hooks.h"
#include "shell/frame/nav_table.h"
#include "shell/frame/navigator.h"
#include "shell/frame/top_bar.h"
#include "shell/overlay/app_overlay.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace tindrel {

using namespace shell;

namespace {

// The title of the navigation permission that opens the screen.
const QString kEntryTitle = QStringLiteral("Achat d'articles");

// The article list as the purchase screens read it: products of the same fields.
PurchaseSetup::Catalogue asCatalogue(const AsyncValue<QList<ArticleModel>>& value) {
    // Stays empty when no list has been loaded yet, which keeps "nothing known" distinct from a
    // loaded list with no articles.
    std::optional<QList<ProductModel>> latest;
    if (const QList<ArticleModel>* articles = value.latestValue())
        latest = productsOfArticles(*articles);
    // The state is carried over as it is, and Error and Loading take the last known list along, so
    // the screen can still have items during a reload or after a failed one. Data dereferences
    // latest, so it counts on latestValue() giving a list in that state.
    switch (value.state()) {
    case AsyncValue<QList<ArticleModel>>::State::Data:
        return PurchaseSetup::Catalogue::data(std::move(*latest));
    case AsyncValue<QList<ArticleModel>>::State::Error:
        return PurchaseSetup::Catalogue::error(value.error(), value.errorMessage(), std::move(latest));
    case AsyncValue<QList<ArticleModel>>::State::Loading:
        break;
    }
    return PurchaseSetup::Catalogue::loading(std::move(latest));
}

// Words the two notices that speak of articles. The empty answer for the others makes textOf()
// fall back to the shared text, so a new CartNotice needs a case here only if its wording differs.
QString articleNotice(CartNotice notice) {
    switch (notice) {
    case CartNotice::EmptyCart:
        return QStringLiteral("Veuillez d'abord ajouter un article");
    case CartNotice::NoProducts:
        return QString::fromUtf8("Aucun article trouvé");
    default:
        return {};
    }
}

// What a role without the article purchase entry sees at its route.
QWidget* refusedPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("purchaseArticleRefused"));
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(QStringLiteral("#purchaseArticleRefused{background:#F4F6FA;}"));
    // The back action is copied into the header bar and the Escape handler; the QPointer turns
    // null once the page is deleted, so a late call does nothing.
    QPointer<QWidget> guard(page);
    ScreenHeaderBar::Options header;
    header.backLabel = QStringLiteral("Tableau de bord");
    header.title = QString::fromUtf8("Achat d'articles");
    header.icon = KitIcon::ShoppingBag;
    header.iconColor = trade::kOrange;
    header.onBack = [guard] {
        if (guard)
            navigateTo(guard, NavIndex::kDashboard);
    };
    closeOnEscape(page, header.onBack);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(new ScreenHeaderBar(header));
    // Equal stretches above and below the text keep it in the vertical middle of the space under
    // the header.
    v->addStretch(1);
    auto* text = trade::label(kAccessRefusedText, 16, 700, trade::kRed);
    text->setObjectName(QStringLiteral("refusedText"));
    text->setAlignment(Qt::AlignCenter);
    v->addWidget(text);
    v->addStretch(1);
    return page;
}

} // namespace

PurchaseSetup PurchaseSetup::articles() {
    PurchaseSetup s;
    s.book = PurchaseBook::articles();
    s.title = QString::fromUtf8("Achat d'articles");
    s.route = QStringLiteral("/purchase_article");
    s.navIndex = NavIndex::kPurchase; // the add-supplier form's active entry
    // The conversion is needed twice: on the value watch() returns at once, and inside the
    // callback for each later change. Without either one the screen would receive articles where
    // it expects products.
    s.watchCatalogue = [](QObject* watcher, std::function<void(const Catalogue&)> onChange) {
        return asCatalogue(articleProvider().watch(
            watcher,
            [onChange = std::move(onChange)](const AsyncValue<QList<ArticleModel>>& v) { onChange(asCatalogue(v)); }));
    };
    s.catalogueProvider = []() -> ProviderBase& { return articleProvider(); };
    s.nextInvoiceNumber = [](const PersonalInformationModel& profile) { return profile.purchaseArticleInvoiceCounter; };
    // The names and codes passed in by the screen survive only when no article list has been
    // loaded; otherwise both are replaced.
    s.openAddItem = [](QWidget* context, QStringList takenNames, QStringList takenCodes) {
        // Taken by the articles' own rule, over every loaded article.
        if (const QList<ArticleModel>* articles = articleProvider().read().latestValue()) {
            takenNames = product::takenNames(*articles);
            takenCodes = product::takenCodes(*articles);
        }
        openAddArticle(context, std::move(takenNames), std::move(takenCodes), 3);
    };
    s.invoicePage = [](const PurchaseTransactionModel& record, const PersonalInformationModel& profile) -> QWidget* {
        // The shared save works with PurchaseTransactionModel, while this invoice takes the
        // article form of the record.
        return new PurchaseArticleInvoice(articlePurchaseOf(record), profile, true);
    };
    s.headerIcon = KitIcon::ShoppingBag;
    s.kindCard = QString();
    s.cartNameTitle = QStringLiteral("Nom du article");
    s.emptyGridAddText = QStringLiteral("Ajouter l'article");
    s.searchesNames = false;
    s.cutsLongSupplierNames = false;
    // The add-article form's save needs the article flag.
    s.addItemPermission = &UserRoleModel::articlePermission;
    s.noticeText = &articleNotice;
    s.paymentTitle = QString::fromUtf8("Achat d'articles");
    s.receivedAtOpening = QStringLiteral("0");
    s.walkInPaysInFull = true;
    s.editBackLabel = QString::fromUtf8("Achats d'articles");
    s.editTitle = QString::fromUtf8("Modifier l'achat d'articles");
    s.editQuantityAsWritten = false;
    s.editKeepsGoneLines = true;
    return s;
}

// The caller needs a widget in both cases, so a refusal shows the error and still answers a page,
// one with a way back to the dashboard. Purchase is not constructed then, so none of its loading
// starts.
QWidget* makePurchaseArticleScreen() {
    if (!checkPermission(kEntryTitle)) {
        AppOverlay::showError(kAccessRefusedText);
        return refusedPage();
    }
    return new Purchase(PurchaseSetup::articles());
}

void openPurchaseArticleEditScreen(QWidget* context, QString purchaseKey, PurchaseArticleTransactionModel purchase) {
    openPurchaseEditScreen(context, PurchaseSetup::articles(), std::move(purchaseKey),
                           purchaseOfArticlePurchase(purchase));
}

} // namespace tindrel

namespace {

// The article purchase list opens the edit screen through its hook.
const bool kEditInstalled = [] {
    // The constant exists for the side effect of its initialiser. The order of such initialisers
    // across source files is not fixed, so the setter must not depend on another file's global
    // being ready.
    tindrel::purchases::setPurchaseArticleEditOpener(&tindrel::openPurchaseArticleEditScreen);
    return true;
}();

} // namespace
