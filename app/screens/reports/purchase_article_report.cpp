/*
 * Shows article purchases as three summary figures and a table, with a loader before the first
 * result and a retry page after a failed read. The constructor builds the three pages and then
 * starts watching the purchase node. From there onPurchases receives the first value and the later
 * ones, picks the page and refills the figures and the table. The reversed list in m_lines is the
 * shared state: the table cells, the row numbers and print all use positions in it, so it has to
 * be in its final order before the table is filled.
 */
#include "screens/reports/purchase_article_report.h"

#include "core/util/numbers.h"
#include "provider/providers.h"
#include "screens/invoice/purchase_invoice.h"
#include "shell/frame/navigator.h"
#include "shell/kit/buttons.h"
#include "shell/kit/icons.h"
#include "shell/kit/kit_font.h"
#include "shell/kit/placeholders.h"
#include "shell/kit/table_kit.h"
#include "shell/kit/text_block.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tindrel {

using namespace shell;

namespace {

// Used for the secondary table cells and for the retry icon.
constexpr QRgb kGrey = 0xFF64748B;

// The style is tied to the object name, so it stays on this box and is not taken over by the
// widgets placed inside it. Two boxes with different names can therefore be styled apart.
QFrame* whiteBox(const QString& name) {
    auto* box = new QFrame;
    box->setObjectName(name);
    box->setStyleSheet(QStringLiteral("#%1{background:white;border-radius:10px;}").arg(name));
    return box;
}

} // namespace

// The pages have to exist before the watch at the end, because its first value goes straight to
// onPurchases, which switches between them.
PurchaseArticleReportWidget::PurchaseArticleReportWidget(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("PurchaseArticleReportWidget"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget;
    outer->addWidget(m_stack);

    m_loading = new QWidget;
    auto* loadingColumn = new QVBoxLayout(m_loading);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new CardLoaderLottie(80), 0, Qt::AlignCenter);
    loadingColumn->addStretch(1);

    // A failed load is read again in place: a signed-in user is never sent to sign-in.
    m_failure = new QWidget;
    auto* failureRow = new QHBoxLayout(m_failure);
    failureRow->addStretch(1);
    auto* oops = plainLabel(QStringLiteral("Oups, un soucis..."));
    oops->setObjectName(QStringLiteral("articleReportFailure"));
    failureRow->addWidget(oops);
    failureRow->addSpacing(20);
    m_retry = new QPushButton;
    m_retry->setObjectName(QStringLiteral("articleReportRetry"));
    m_retry->setIcon(kitIcon(KitIcon::Refresh, QColor::fromRgba(kGrey), 22));
    m_retry->setFlat(true);
    m_retry->setCursor(Qt::PointingHandCursor);
    m_retry->setToolTip(QStringLiteral("Recharger"));
    // Invalidating the node is all the button does; the outcome comes back through the watch to
    // onPurchases, which also leaves this page.
    connect(m_retry, &QPushButton::clicked, this, [] { purchaseArticleTransitionProvider().invalidate(); });
    failureRow->addWidget(m_retry);
    failureRow->addStretch(1);

    m_body = new QWidget;
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);

    QFrame* summary = whiteBox(QStringLiteral("articleSummary"));
    auto* summaryRow = new QHBoxLayout(summary);
    summaryRow->setContentsMargins(12, 12, 12, 12);
    summaryRow->setSpacing(10);
    // The order matches summaryTexts: count, unpaid, total. onPurchases reads one text per box by
    // index, so a box added here needs its text there at the same position.
    const QList<std::pair<QString, QString>> boxes{{QStringLiteral("Achat totale"), QStringLiteral("#CFF4E3")},
                                                   {QString::fromUtf8("Non payé"), QStringLiteral("#FEE7CB")},
                                                   {QStringLiteral("Montant total"), QStringLiteral("#FED3D3")}};
    for (const auto& [label, colour] : boxes) {
        auto* box = new QFrame;
        // A QLabel is a QFrame too, so this rule also matches the two labels inside. They set
        // their own transparent background to avoid drawing a second rounded box over the first.
        box->setStyleSheet(QStringLiteral("QFrame{background:%1;border-radius:10px;}").arg(colour));
        auto* boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(14, 12, 14, 12);
        auto* value = plainLabel(QString());
        value->setFont(kitFont(18, 700));
        value->setStyleSheet(QStringLiteral("background:transparent;color:#0F172A;"));
        auto* caption = plainLabel(label);
        caption->setStyleSheet(QStringLiteral("background:transparent;color:#334155;"));
        boxColumn->addWidget(value);
        boxColumn->addWidget(caption);
        summaryRow->addWidget(box, 1);
        // Kept in box order, as onPurchases fills the labels by index.
        m_values << value;
    }
    column->addWidget(summary);

    QFrame* tableBox = whiteBox(QStringLiteral("articleTableBox"));
    auto* tableColumn = new QVBoxLayout(tableBox);
    tableColumn->setContentsMargins(12, 12, 12, 12);
    tableColumn->setSpacing(16);
    auto* title = plainLabel(QStringLiteral("Achats d'articles"));
    title->setFont(kitFont(18, 700));
    tableColumn->addWidget(title);
    m_tableStack = new QStackedWidget;
    // Nine columns, in the same order as the nine cells that the row builder in onPurchases
    // returns. The first and last have no title: they hold the line number and the action.
    m_table = new ModernTable({{QString(), 1, Qt::AlignLeft, 40.0},
                               {QStringLiteral("Date"), 2, Qt::AlignLeft, std::nullopt, true},
                               {QStringLiteral("Facture"), 1, Qt::AlignLeft, std::nullopt, true},
                               {QStringLiteral("Nom"), 3},
                               {QStringLiteral("Type de paiement"), 2, Qt::AlignLeft, std::nullopt, true, 1},
                               {QStringLiteral("Montant"), 2, Qt::AlignRight, std::nullopt, true},
                               {QStringLiteral("Du"), 2, Qt::AlignRight, std::nullopt, true},
                               {QStringLiteral("Status"), 1, Qt::AlignLeft, std::nullopt, true},
                               {QString(), 1, Qt::AlignLeft, 44.0}});
    m_table->setObjectName(QStringLiteral("articleReportTable"));
    // There is a single action per row, so the handler ignores the action's value and goes
    // straight to print with the row.
    m_table->setActions(
        [](int) { return QList<ActionItem>{actionItem(QStringLiteral("print"), KitIcon::Print, "Imprimer")}; },
        [this](int row, const QString&) { print(row); });
    m_empty = noDataFoundImage(QStringLiteral("Aucun rapport trouvé"));
    m_tableStack->addWidget(m_table);
    m_tableStack->addWidget(m_empty);
    m_tableStack->setMinimumHeight(320);
    tableColumn->addWidget(m_tableStack, 1);
    column->addWidget(tableBox, 1);

    // A QStackedWidget shows the first page added to it, so the loader is on screen until
    // onPurchases chooses another page.
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_failure);
    m_stack->addWidget(m_body);

    // The callback is empty because nothing on this page is drawn from the profile; print reads it
    // at the moment it is needed.
    profileDetailsProvider().watch(this, [](const auto&) {});
    // The watch returns the present value and reports later ones through the callback, so both go
    // through the same method.
    onPurchases(purchaseArticleTransitionProvider().watch(this, [this](const auto& v) { onPurchases(v); }));
}

// Decides in the order loading, failure, data, and reads the value only once the first two are
// ruled out.
void PurchaseArticleReportWidget::onPurchases(const AsyncValue<QList<PurchaseArticleTransactionModel>>& value) {
    if (value.isLoading()) {
        // During a reload the lines already on screen stay there. From the failure page the loader
        // is shown instead, so a retry has a visible effect.
        if (m_stack->currentWidget() != m_body)
            m_stack->setCurrentWidget(m_loading);
        return;
    }
    if (value.hasError()) {
        m_stack->setCurrentWidget(m_failure);
        return;
    }
    // Keys grow with time and the node is read by key: reversed, the newest comes first.
    m_lines = *value.value();
    // Reverses this widget's own list; QList detaches on write, so the list held by the provider
    // keeps its order. With three purchases read as A, B, C the table shows C, B, A.
    std::reverse(m_lines.begin(), m_lines.end());
    m_summary = articleReportSummary(m_lines);
    const QStringList texts = summaryTexts();
    for (int i = 0; i < m_values.size(); ++i)
        m_values[i]->setText(texts.at(i));
    // The return type is spelled out because the braces mix CellText with a TableCell, from which
    // a lambda can't deduce one.
    m_table->setRows(int(m_lines.size()), [this](int row) -> QList<TableCell> {
        // Line numbers start at 1 for the newest purchase: row 0 is passed on as 1.
        const QStringList cells = articleReportCells(m_lines.at(row), row + 1);
        const QColor grey = QColor::fromRgba(kGrey);
        return {CellText{cells.at(0), false, grey},
                CellText{cells.at(1), true},
                CellText{cells.at(2), false, grey},
                CellText{cells.at(3), false, grey},
                CellText{cells.at(4), false, grey},
                CellText{cells.at(5), false, grey, Qt::AlignRight},
                CellText{cells.at(6), false, grey, Qt::AlignRight},
                CellText{cells.at(7), false, grey},
                TableCell::actions()};
    });
    // An empty list is still a successful load: the body is shown with zero figures and the image
    // in the table's place.
    m_tableStack->setCurrentWidget(m_lines.isEmpty() ? m_empty : static_cast<QWidget*>(m_table));
    m_stack->setCurrentWidget(m_body);
}

QStringList PurchaseArticleReportWidget::summaryTexts() const {
    return {QString::number(m_summary.purchases), QStringLiteral("XOF ") + plainDecimalText(m_summary.due),
            QStringLiteral("XOF ") + plainDecimalText(m_summary.total)};
}

// Read from the page on screen, with no separate flag to keep in step. It stays true while a
// reload runs behind the old lines and turns false when that reload fails.
bool PurchaseArticleReportWidget::loaded() const {
    return m_stack->currentWidget() == m_body;
}

bool PurchaseArticleReportWidget::showsFailure() const {
    return m_stack->currentWidget() == m_failure;
}

// The page check comes first because the inner stack keeps its last choice while the failure page
// covers it.
bool PurchaseArticleReportWidget::showsEmpty() const {
    return loaded() && m_tableStack->currentWidget() == m_empty;
}

// Takes a position in m_lines, so 0 is the newest purchase. Without a profile, or with a position
// outside the list, nothing opens.
void PurchaseArticleReportWidget::print(int line) {
    // The last loaded profile counts while it reloads.
    const auto profile = profileDetailsProvider().read();
    if (!profile.latestValue() || line < 0 || line >= m_lines.size())
        return;
    pushPage(this, new PurchaseArticleInvoice(m_lines.at(line), *profile.latestValue(), false));
}

} // namespace tindrel
