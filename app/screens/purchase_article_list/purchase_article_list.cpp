/*
 * Shows the stored article purchases in a table and offers print, edit and delete on each row. The
 * constructor builds a loading, a failure and a table page, then watches the purchase provider;
 * onPurchases() receives each value and alone decides which page and rows appear. The refresh
 * buttons only invalidate the provider, and the result comes back by that same path. Row numbers
 * are positions in the shown order, which purchaseAt() turns into positions in m_purchases for
 * both the cells and the menu actions. The outer widget adds sideways scrolling for narrow
 * windows.
 */
#include "screens/purchase_article_list/purchase_article_list.h"

#include "core/session.h"
#include "provider/providers.h"
#include "repository/load_progress.h"
#include "repository/purchase_writes.h"
#include "screens/invoice/purchase_invoice.h"
#include "screens/purchase_hooks/purchase_hooks.h"
#include "screens/purchase_list/purchase_actions.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/nav_table.h"
#include "shell/frame/navigator.h"
#include "shell/frame/top_bar.h"
#include "shell/kit/icons.h"
#include "shell/kit/kit_font.h"
#include "shell/kit/load_progress_notice.h"
#include "shell/kit/placeholders.h"
#include "shell/kit/table_kit.h"
#include "shell/kit/text_block.h"
#include "shell/overlay/app_overlay.h"
#include "shell/theme/colors.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tindrel {

using namespace shell;

namespace {

constexpr QRgb kGrey = 0xFF64748B;
constexpr QRgb kGreen = 0xFF16A34A;
constexpr QRgb kAmber = 0xFFF59E0B;
constexpr QRgb kRed = 0xFFDC2626;
constexpr int kSideBarWidth = 240;
constexpr int kNarrowContent = 840;

const QString kNoPermission = QString::fromUtf8("Vous n'avez pas cette permission.");

} // namespace

PurchaseArticleListView::PurchaseArticleListView(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("PurchaseArticleListView"));
    m_stack = new QStackedWidget;

    m_loading = new QWidget;
    auto* loadingColumn = new QVBoxLayout(m_loading);
    loadingColumn->setContentsMargins(20, 20, 20, 20);
    // Counts the purchases read when a big shop's list takes longer than a moment.
    m_loadProgress = new LoadProgressNotice(QString::fromUtf8("achat chargé"), QString::fromUtf8("achats chargés"),
                                            PurchaseBook::articles().node, m_loading);
    // LoadProgress is a shared instance, so the notice itself is the receiver: Qt drops both
    // connections when the notice is destroyed with the view.
    connect(&repository::LoadProgress::instance(), &repository::LoadProgress::recordsRead, m_loadProgress,
            &LoadProgressNotice::recordsRead);
    connect(&repository::LoadProgress::instance(), &repository::LoadProgress::finished, m_loadProgress,
            &LoadProgressNotice::finished);
    loadingColumn->addWidget(m_loadProgress, 0, Qt::AlignLeft | Qt::AlignTop);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new CardLoaderLottie(80), 0, Qt::AlignCenter);
    loadingColumn->addStretch(1);

    m_failure = buildFailure();
    // The order matters: loading is page 0, failure page 1 and the body page 2. onPurchases()
    // selects the body by the number 2, because the scroll area around it is not kept in a member;
    // a page inserted before it would shift that number.
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_failure);
    m_stack->addWidget(bodyScroll(buildBody()));

    TopBar::Options bar;
    bar.showRefresh = true;
    // The top bar has tested the connection; the profile is not read again.
    bar.onRefresh = [] { purchaseArticleTransitionProvider().invalidate(); };
    // The list has no sidebar entry of its own: the entry at position 10 is drawn active.
    m_topBar = fillWithFrame(this, NavIndex::kLossProfit, bar, m_stack)->topBar();

    // The profile is what print and edit need; held while the list is open.
    profileDetailsProvider().watch(this, [](const auto&) {});
    // The value held now goes through the same handler as later changes, so the right page is
    // chosen before the constructor ends. This must stay after the pages are built, since the
    // handler uses the stack, the table and the progress notice.
    onPurchases(purchaseArticleTransitionProvider().watch(this, [this](const auto& v) { onPurchases(v); }));
}

PurchaseArticleListView::~PurchaseArticleListView() = default;

QWidget* PurchaseArticleListView::buildFailure() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("purchaseArticleListFailure"));
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    auto* text = new QLabel(QStringLiteral("Oups, un soucis..."));
    text->setTextFormat(Qt::PlainText);
    text->setFont(kitFont(16, 600));
    text->setStyleSheet(QStringLiteral("color:%1;").arg(colors::css(colors::kStrongText)));
    column->addWidget(text, 0, Qt::AlignHCenter);
    m_retry = new QToolButton;
    m_retry->setObjectName(QStringLiteral("failureRefresh"));
    m_retry->setIcon(kitIcon(KitIcon::Refresh, QColor::fromRgba(kGrey), 28));
    m_retry->setIconSize(QSize(28, 28));
    m_retry->setAutoRaise(true);
    m_retry->setToolTip(QStringLiteral("Actualiser"));
    m_retry->setCursor(Qt::PointingHandCursor);
    // Reads the purchases again; the signed-in user stays on the list.
    connect(m_retry, &QToolButton::clicked, this, [] { purchaseArticleTransitionProvider().invalidate(); });
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

QWidget* PurchaseArticleListView::buildBody() {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("purchaseArticleListBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 20, 20, 20);

    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("purchaseArticleListCard"));
    card->setStyleSheet(
        QStringLiteral("#purchaseArticleListCard{background:white;border:1px solid #E5E7EB;border-radius:14px;}"));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(14, 14, 14, 14);
    cardColumn->setSpacing(10);
    auto* title = plainLabel(QString::fromUtf8("Liste d'achat d'articles"));
    title->setFont(kitFont(18, 700));
    title->setStyleSheet(QStringLiteral("color:%1;").arg(colors::css(colors::kStrongText)));
    cardColumn->addWidget(title);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:#E5E7EB;border:none;"));
    cardColumn->addWidget(divider);

    // Page 0 is the table and page 1 the "nothing found" picture; onPurchases() and showsEmpty()
    // rely on these positions.
    m_cardStack = new QStackedWidget;
    // The columns share the card in the proportions 40, 90, 50, 180, 100, 70,
    // 70, 50; numbers, dates and the status are read whole, never cut.
    m_table = new ModernTable({{QString(), 4, Qt::AlignLeft, std::nullopt, true},
                               {QStringLiteral("Date"), 9, Qt::AlignLeft, std::nullopt, true},
                               {QStringLiteral("Facture"), 5, Qt::AlignLeft, std::nullopt, true},
                               {QStringLiteral("Nom"), 18},
                               {QStringLiteral("Type de paiement"), 10, Qt::AlignLeft, std::nullopt, true},
                               {QStringLiteral("Montant"), 7, Qt::AlignRight, std::nullopt, true},
                               {QString::fromUtf8("dû"), 7, Qt::AlignRight, std::nullopt, true},
                               {QStringLiteral("Status"), 5, Qt::AlignCenter, std::nullopt, true},
                               {QString(), 1, Qt::AlignLeft, 44.0}});
    m_table->setObjectName(QStringLiteral("purchaseArticleListTable"));
    // The Task that runAction() returns is dropped here on purpose of the menu's plain callback: a
    // QCoro task starts at once and runs to its end without being awaited.
    m_table->setActions([this](int row) { return actionsOf(row); },
                        [this](int row, const QString& value) { runAction(row, value); });
    m_empty = noDataFoundImage(QString::fromUtf8("Aucune transaction d'achat trouvée"));
    auto* emptyBox = new QWidget;
    auto* emptyColumn = new QVBoxLayout(emptyBox);
    emptyColumn->addWidget(m_empty, 0, Qt::AlignHCenter | Qt::AlignTop);
    emptyColumn->addStretch(1);
    m_cardStack->addWidget(m_table);
    m_cardStack->addWidget(emptyBox);
    // Keeps the card from collapsing when the list is empty or the window is low.
    m_cardStack->setMinimumHeight(420);
    cardColumn->addWidget(m_cardStack, 1);
    column->addWidget(card, 1);
    return body;
}

// Loading, failure and data each leave m_loaded and the visible page in agreement. m_purchases
// changes only on data, so after a failure it still holds the rows of the last good load.
void PurchaseArticleListView::onPurchases(const AsyncValue<QList<PurchaseArticleTransactionModel>>& value) {
    if (value.isLoading()) {
        // The notice starts only while no table is up; a reload behind a visible table does not
        // start it.
        if (!m_loaded)
            m_loadProgress->start();
        // A refresh leaves the current page in place, so a user reading the table keeps it until
        // the new rows arrive. Other loads go back to the loading page and count as not loaded.
        if (!value.isRefreshing()) {
            m_stack->setCurrentWidget(m_loading);
            m_loaded = false;
        }
        return;
    }
    // Ends the notice before the outcome is looked at, so a failed load stops it as well as a
    // successful one.
    m_loadProgress->finish();
    if (value.hasError()) {
        m_loaded = false;
        m_stack->setCurrentWidget(m_failure);
        return;
    }
    // Must come before setRows(), because both rowCount() and the cell callback read m_purchases.
    m_purchases = *value.value();
    // The callback keeps no copy of the purchases: it looks a row up when the table asks for it. A
    // changed list therefore has to go through setRows() again, with its new count.
    m_table->setRows(rowCount(), [this](int row) -> QList<TableCell> {
        const ArticlePurchaseRow r = articlePurchaseRow(purchaseAt(row), articlePurchaseAt(row, m_purchases.size()));
        const QColor grey = QColor::fromRgba(kGrey);
        // One cell for each of the nine columns, in the order of their headings, with the menu
        // last at kActionsColumn (8). The number follows the shown order, so row 0 reads "1"
        // whichever purchase stands there.
        return {CellText{QString::number(row + 1), false, grey},
                CellText{r.date, true},
                CellText{r.invoice},
                CellText{r.supplier},
                CellText{r.paymentType},
                CellText{r.total, false, std::nullopt, Qt::AlignRight},
                CellText{r.due, false, std::nullopt, Qt::AlignRight},
                TableCell::pill(articlePurchaseStatusText(r.paid), r.paid ? kGreen : kAmber),
                TableCell::actions()};
    });
    m_cardStack->setCurrentIndex(m_purchases.isEmpty() ? 1 : 0);
    m_loaded = true;
    // Counts successful loads only; loading and failed values return earlier. A check can compare
    // it before and after a refresh to see that new data arrived.
    ++m_loads;
    m_stack->setCurrentIndex(2);
}

// `row` must lie between 0 and rowCount() - 1, as nothing is checked here; runAction() tests it
// first. Cells and actions share this mapping, so an action hits the purchase the user sees on
// that row.
const PurchaseArticleTransactionModel& PurchaseArticleListView::purchaseAt(int row) const {
    return m_purchases.at(articlePurchaseAt(row, m_purchases.size()));
}

bool PurchaseArticleListView::showsFailure() const {
    return m_stack->currentWidget() == m_failure;
}

// The card stack alone is not enough: after an empty load it stays on page 1 even while a later
// failure or loading page covers it, and m_loaded is false then.
bool PurchaseArticleListView::showsEmpty() const {
    return m_loaded && m_cardStack->currentIndex() == 1;
}

// The identifiers "print", "edit" and "delete" come back as the `value` of runAction(), so both
// places must use the same words. A row outside the list has no entries.
QList<ActionItem> PurchaseArticleListView::actionsOf(int row) const {
    if (row < 0 || row >= rowCount())
        return {};
    // Everyone sees the three entries; the actions themselves refuse a sub-user.
    return {actionItem(QStringLiteral("print"), KitIcon::Print, QStringLiteral("Imprimer")),
            actionItem(QStringLiteral("edit"), KitIcon::Edit, QStringLiteral("Modifier")),
            actionItem(QStringLiteral("delete"), KitIcon::Delete, QStringLiteral("Supprimer"), kRed)};
}

// The action text is taken by value because a coroutine can outlive the caller's string: the
// delete branch suspends. An unknown action matches no branch and does nothing.
QCoro::Task<> PurchaseArticleListView::runAction(int row, QString value) {
    // The list may have been replaced by a shorter one since the menu was opened, so the row is
    // tested again.
    if (row < 0 || row >= rowCount())
        co_return;
    // A copy, since a reference into m_purchases would not survive a reload that replaces the
    // list.
    const PurchaseArticleTransactionModel purchase = purchaseAt(row);
    const QString key = purchase.keyId.value_or(QString());
    // Read as it stands, without waiting. While no profile is held, print and edit do nothing;
    // delete does not depend on it.
    const auto profileValue = profileDetailsProvider().read();
    const std::optional<PersonalInformationModel> profile =
        profileValue.hasData() ? std::optional(*profileValue.value()) : std::nullopt;

    if (value == QLatin1String("print")) {
        if (profile)
            pushPage(this, new PurchaseArticleInvoice(purchase, *profile, false));
    } else if (value == QLatin1String("edit")) {
        // The refusal comes before the profile test, so a sub-user gets the message even when no
        // profile is loaded.
        if (session().isSubUser) {
            AppOverlay::showError(kNoPermission);
            co_return;
        }
        if (profile)
            purchases::openPurchaseArticleEdit(this, key, purchase);
    } else if (value == QLatin1String("delete")) {
        // The connection, then the owner, then the confirmation.
        co_await purchases::runPlainDeleteFlow(this, PurchaseBook::articles(), key, nullptr);
    }
}

PurchaseArticleList::PurchaseArticleList(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("PurchaseArticleList"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(colors::kPageBackground));
    setPalette(pal);
    m_view = new PurchaseArticleListView;
    // Below 1080 of width the content column keeps 840 and the frame scrolls sideways.
    m_view->setMinimumWidth(kSideBarWidth + kNarrowContent);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("purchaseArticleListSideways"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The view follows the window's width but never goes below its minimum of 240 + 840 = 1080: at
    // 1300 it is 1300 wide, at 900 it stays 1080 and the horizontal bar appears.
    m_scroll->setWidgetResizable(true);
    // Vertical scrolling belongs to the body inside the view, so the sidebar and top bar stay in
    // place.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lets the page background set on this widget show through the scroll area.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(m_view);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
}

} // namespace tindrel
