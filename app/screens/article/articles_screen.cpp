#include "articles_screen.h"

#include "core/connectivity.h"
#include "core/write_result.h"
#include "provider/providers.h"
#include "repository/catalogue_writes.h"
#include "screens/article/article_forms.h"
#include "screens/common/node_load_notice.h"
#include "screens/product/product_form_kit.h"
#include "screens/product/product_rules.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/nav_table.h"
#include "shell/frame/navigator.h"
#include "shell/kit/buttons.h"
#include "shell/kit/figure_kit.h"
#include "shell/kit/icons.h"
#include "shell/kit/load_progress_notice.h"
#include "shell/kit/placeholders.h"
#include "shell/kit/table_kit.h"
#include "shell/kit/text_block.h"
#include "shell/overlay/app_overlay.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tindrel {

using namespace shell;

namespace {

constexpr QRgb kGreen = 0xFF16A34A;
constexpr QRgb kRed = 0xFFDC2626;

const QString kDeletedText = QString::fromUtf8("Suppression effectuée.");
const QString kDeleteFailedText = QString::fromUtf8("Échec de la suppression de l'article.");

// The row number, the name, the category, then the stock and the three
// prices, fitted to their content so that a number is never cut.
QList<ListColumn> tableColumns() {
    return {
        {QString(), 1, Qt::AlignLeft, 50.0},
        {QStringLiteral("Description"), 5, Qt::AlignLeft, std::nullopt, false, 0, 180},
        {QString::fromUtf8("Catégorie"), 3, Qt::AlignLeft, std::nullopt, false, 1, 110},
        {QStringLiteral("Qte"), 1, Qt::AlignRight, std::nullopt, true},
        {QString::fromUtf8("Détaillant"), 2, Qt::AlignRight, std::nullopt, true},
        {QStringLiteral("Marchand"), 2, Qt::AlignRight, std::nullopt, true},
        {QStringLiteral("Grossiste"), 2, Qt::AlignRight, std::nullopt, true},
        {QString(), 1, Qt::AlignLeft, 44.0},
    };
}

CellText stored(const QString& text, bool bold = false) {
    return CellText{text, bold, std::nullopt, Qt::AlignLeft, {}};
}

} // namespace

Articles::Articles(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("Articles"));
    auto* content = new QWidget();
    m_stack = new QStackedLayout(content);

    m_loadingView = new QWidget(content);
    auto* loading = new QVBoxLayout(m_loadingView);
    loading->setContentsMargins(24, 20, 24, 24);
    // Counts the articles read when the list takes longer than a moment to come.
    m_loadProgress = makeNodeLoadNotice(QString::fromUtf8("article chargé"), QString::fromUtf8("articles chargés"),
                                        QStringLiteral("Articles"), m_loadingView);
    loading->addWidget(m_loadProgress, 0, Qt::AlignLeft | Qt::AlignTop);
    loading->addStretch(1);
    loading->addWidget(new CardLoaderLottie(80, m_loadingView), 0, Qt::AlignCenter);
    loading->addStretch(1);
    m_stack->addWidget(m_loadingView);

    m_failureView = new QWidget(content);
    auto* failure = new QVBoxLayout(m_failureView);
    failure->addWidget(
        plainLabel(QStringLiteral("Oups, erreur"), QStringLiteral("font-size:16px;color:#0F172A;"), m_failureView), 0,
        Qt::AlignCenter);
    m_stack->addWidget(m_failureView);

    m_loadedView = new QWidget(content);
    auto* column = new QVBoxLayout(m_loadedView);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(12);
    auto* header = new QWidget(m_loadedView);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(plainLabel(QStringLiteral("Liste des articles"),
                              QStringLiteral("font-size:22px;font-weight:800;color:#0F172A;"), header));
    row->addStretch(1);
    m_add = makeFilledButton(QStringLiteral("Ajouter l'article"), kGreen, header);
    m_add->setObjectName(QStringLiteral("addArticleButton"));
    connect(m_add, &QPushButton::clicked, this, [this] { add(); });
    row->addWidget(m_add);
    column->addWidget(header);
    auto* divider = new QFrame(m_loadedView);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:#E5E7EB;border:none;"));
    column->addWidget(divider);

    auto* card = new QFrame(m_loadedView);
    card->setObjectName(QStringLiteral("articleTableCard"));
    card->setStyleSheet(
        QStringLiteral("#articleTableCard{background:white;border:1px solid #E5E7EB;border-radius:16px;}"));
    m_tableStack = new QStackedLayout(card);
    m_empty = new QWidget(card);
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(noDataFoundImage(QString::fromUtf8("Aucun article trouvé"), m_empty), 0, Qt::AlignCenter);
    emptyColumn->addStretch(1);
    m_tableStack->addWidget(m_empty);
    m_table = new ModernTable(tableColumns(), card);
    m_table->setActions([](int) { return rowActions(); },
                        [this](int row, const QString& value) {
                            if (row >= 0 && row < m_articles.size())
                                chooseAction(m_articles.at(row), value);
                        });
    m_tableStack->addWidget(m_table);
    column->addWidget(card, 1);
    m_stack->addWidget(m_loadedView);

    TopBar::Options bar;
    bar.showSearch = true;
    bar.showRefresh = true;
    bar.refreshProfile = false;
    bar.onSearch = [this](const QString& text) { setSearchText(text); };
    bar.onRefresh = [] { articleProvider().invalidate(); };
    m_frame = fillWithFrame(this, NavIndex::kCustomers, bar, content);

    showValue(articleProvider().watch(this, [this](const AsyncValue<QList<ArticleModel>>& v) { showValue(v); }));
}

Articles::~Articles() = default;

void Articles::showValue(const AsyncValue<QList<ArticleModel>>& value) {
    // A reload keeps the list shown until the new one is read.
    const QList<ArticleModel>* list =
        value.hasData() ? value.value() : (m_loaded && value.isRefreshing() ? value.latestValue() : nullptr);
    if (list) {
        m_loadProgress->finish();
        prepare(*list);
        m_loaded = true;
        m_stack->setCurrentWidget(m_loadedView);
        rebuild();
        return;
    }
    m_loaded = false;
    if (value.hasError()) {
        m_loadProgress->finish();
        m_stack->setCurrentWidget(m_failureView);
        return;
    }
    if (!m_loadProgress->isRunning())
        m_loadProgress->start();
    m_stack->setCurrentWidget(m_loadingView);
}

void Articles::prepare(const QList<ArticleModel>& articles) {
    m_articles = articles;
    QList<ArticleRow> rows;
    rows.reserve(articles.size());
    for (const ArticleModel& a : articles)
        rows << articleRow(a);
    m_filter.setRows(std::move(rows));
    m_table->setRows(int(m_articles.size()), [this](int row) { return rowCells(row); });
}

QList<TableCell> Articles::rowCells(int row) const {
    const ArticleModel& a = m_articles.at(row);
    // The stored texts, unformatted.
    return {TableCell::position(),
            TableCell(stored(a.productName, true)),
            TableCell(stored(a.productCategory)),
            TableCell(stored(a.productStock)),
            TableCell(stored(a.productSalePrice)),
            TableCell(stored(a.productDealerPrice)),
            TableCell(stored(a.productWholeSalePrice)),
            TableCell::actions()};
}

void Articles::rebuild() {
    if (!m_loaded)
        return;
    // Typing on narrows the last result: only the rows shown already are tried.
    m_shown = m_filter.apply(ArticleFilter::of(m_searchText));
    m_table->showPassingRows(m_shown);
    m_tableStack->setCurrentWidget(m_shown.isEmpty() ? m_empty : static_cast<QWidget*>(m_table));
}

bool Articles::showsTable() const {
    return m_stack->currentWidget() == m_loadedView && m_tableStack->currentWidget() == m_table;
}

bool Articles::showsEmpty() const {
    return m_stack->currentWidget() == m_loadedView && m_tableStack->currentWidget() == m_empty;
}

bool Articles::showsFailure() const {
    return m_stack->currentWidget() == m_failureView;
}

QList<ArticleModel> Articles::shownArticles() const {
    QList<ArticleModel> list;
    list.reserve(m_shown.size());
    for (int row : m_shown)
        list << m_articles.at(row);
    return list;
}

QStringList Articles::takenNames() const {
    return product::takenNames(m_articles);
}

QStringList Articles::takenCodes() const {
    return product::takenCodes(m_articles);
}

QList<ActionItem> Articles::rowActions() {
    return {actionItem(QStringLiteral("edit"), KitIcon::Edit, QStringLiteral("Modifier")),
            actionItem(QStringLiteral("delete"), KitIcon::Delete, QStringLiteral("Supprimer"), kRed)};
}

void Articles::setSearchText(const QString& text) {
    m_searchText = text;
    rebuild();
}

void Articles::add() {
    openAddArticle(this, takenNames(), takenCodes(), NavIndex::kCustomers);
}

void Articles::edit(const ArticleModel& article) {
    if (!checkPermission(product::kArticlesPermission)) {
        AppOverlay::showError(product::kNoPermissionText);
        return;
    }
    pushPage(this, new EditArticle(article, takenNames()));
}

void Articles::chooseRowAction(int shownRow, const QString& value) {
    if (shownRow >= 0 && shownRow < m_shown.size())
        chooseAction(m_articles.at(m_shown.at(shownRow)), value);
}

void Articles::chooseAction(const ArticleModel& article, const QString& value) {
    const ArticleModel chosen = article;
    if (value == QLatin1String("edit"))
        edit(chosen);
    else if (value == QLatin1String("delete"))
        deleteArticle(chosen);
}

QCoro::Task<> Articles::deleteArticle(ArticleModel article) {
    // The role is read at the press: the route's guard alone would trust a role since changed.
    if (!checkPermission(product::kArticlesPermission)) {
        AppOverlay::showError(product::kNoPermissionText);
        co_return;
    }
    QCoro::Task<WriteResult> remove = CatalogueWrites::deleteArticle(article.keyId.value_or(QString()));
    const WriteResult result = co_await std::move(remove);
    if (result.ok()) {
        AppOverlay::showSuccess(kDeletedText, 500);
    } else if (result.outcome == WriteResult::Outcome::NoAnswer) {
        AppOverlay::showError(kOfflineText);
        co_return;
    } else {
        AppOverlay::showError(result.deniedByRules() ? kWriteDeniedText : kDeleteFailedText);
    }
    // The list is read again: it shows what the database kept.
    articleProvider().invalidate();
}

QWidget* articlesRoutePage() {
    if (checkPermission(product::kArticlesPermission))
        return new Articles;
    auto* refused = new QWidget;
    refused->setObjectName(QStringLiteral("articlesRefused"));
    auto* state = new EmptyState(kAccessRefusedText, KitIcon::Error);
    TopBar::Options bar;
    fillWithFrame(refused, NavIndex::kCustomers, bar, state);
    return refused;
}

} // namespace tindrel
