/*
 * Draws a purchase cart as a grid of editable rows and turns what the user types or clicks into
 * calls on the PurchaseCart it holds by reference, which must outlive it. A handler changes the
 * cart first, then refresh() rereads the cart into the widgets, then cartChanged goes out, so
 * listeners find the panel already up to date. Rows and cart lines are matched by index alone:
 * refresh() adds or drops rows at the end and rewrites the others. The panel's own writes must not
 * come back as edits, so the discount fields listen to textEdited and the quantities are written
 * with their signals blocked.
 */
#include "screens/purchase/purchase_cart_panel.h"

#include "core/util/format.h"
#include "core/util/numbers.h"
#include "screens/common/trade_kit.h"
#include "shell/kit/icons.h"
#include "shell/kit/kit_font.h"
#include "shell/overlay/app_overlay.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace tindrel {

using namespace shell;
using namespace trade;

namespace {

// Grid columns, in the order of the titles in the constructor's `heads`: a column added here needs
// its title at the same place there. ColAction has to stay last, since the rule under a row spans
// ColAction + 1 columns.
enum Column { ColName, ColQuantity, ColUnit, ColPrice, ColTotal, ColAction };

// A quantity is at most six digits.
const QRegularExpression kQuantityPattern(QStringLiteral("[0-9]{0,6}"));

const QString kUnreadPrice = QString::fromUtf8("Prix d'achat illisible : compté 0");

// A discount field with its unit drawn on a coloured tag at its right.
QWidget* taggedField(QLineEdit* field, const QString& tag, QRgb color) {
    auto* box = new QWidget;
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    h->addWidget(field, 1);
    auto* t = label(tag, 13, 700, 0xFFFFFFFF);
    t->setAlignment(Qt::AlignCenter);
    t->setMinimumWidth(44);
    t->setStyleSheet(
        QStringLiteral("QLabel{background:%1;color:white;border-radius:8px;padding:6px 8px;}").arg(css(color)));
    h->addWidget(t);
    return box;
}

// The quantity a field shows, written without counting as typed.
void showQuantity(QLineEdit* field, qint64 quantity) {
    // Equal text is left alone because setText() would move the cursor to the end and drop the
    // undo history.
    const QString text = QString::number(quantity);
    if (field->text() == text)
        return;
    // textChanged fires for setText() too, and its handler writes to the cart and calls refresh():
    // unblocked, the panel's own write would be taken as typing.
    const QSignalBlocker silent(field);
    field->setText(text);
}

} // namespace

// The widgets of one cart line. The struct only points at them: they belong to the widget that
// carries the grid, so deleting the struct leaves them in place unless destroy() ran first.
struct PurchaseCartPanel::LineRow {
    // The name uncut. The label holds the shortened text, so each new cut has to start from here.
    QString fullName;
    QWidget* nameBox = nullptr;
    QLabel* name = nullptr;
    QPushButton* edit = nullptr;
    QLineEdit* quantity = nullptr;
    QLabel* unit = nullptr;
    QLabel* price = nullptr;
    QLabel* total = nullptr;
    QToolButton* remove = nullptr;
    QFrame* rule = nullptr;
    bool flagged = false;

    // Deletion waits for the event loop because refresh() can drop a row from inside the click of
    // that row's own remove button. `name` and `edit` are not listed: they are children of nameBox
    // and go with it.
    void destroy() {
        for (QWidget* w : std::initializer_list<QWidget*>{nameBox, quantity, unit, price, total, remove, rule})
            w->deleteLater();
    }
};

PurchaseCartPanel::PurchaseCartPanel(PurchaseCart& cart, QWidget* parent)
    : QFrame(parent)
    , m_cart(cart) {
    setObjectName(QStringLiteral("purchaseCartPanel"));
    setStyleSheet(QStringLiteral("#purchaseCartPanel{background:white;border:1px solid #E5E7EB;border-radius:12px;}"));
    setMinimumWidth(520);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 12, 12, 12);
    v->setSpacing(8);

    auto* lines = new QWidget;
    lines->setObjectName(QStringLiteral("purchaseLines"));
    // The rules find the row widgets by object name, so "editLink", "remove" and "rule" must match
    // the names given in addRow().
    lines->setStyleSheet(
        QStringLiteral("#purchaseLines{background:white;}"
                       "#purchaseLines QLabel{color:#0F172A;background:transparent;}"
                       "#purchaseLines QLineEdit{background:white;border:1px solid #CBD5E1;border-radius:8px;"
                       "padding:4px 6px;color:#0F172A;}"
                       "#purchaseLines QLineEdit:focus{border:2px solid #2563EB;}"
                       "#purchaseLines QPushButton#editLink{background:transparent;border:none;color:#DC2626;"
                       "text-align:left;padding:0;}"
                       "#purchaseLines QPushButton#editLink:hover{text-decoration:underline;}"
                       "#purchaseLines QToolButton#remove{background:transparent;border:none;}"
                       "#purchaseLines QFrame#rule{color:#E5E7EB;}"));
    m_linesGrid = new QGridLayout(lines);
    m_linesGrid->setContentsMargins(0, 0, 0, 0);
    m_linesGrid->setHorizontalSpacing(8);
    m_linesGrid->setVerticalSpacing(4);
    const QStringList heads{QStringLiteral("Nom du produit"), QString::fromUtf8("Quantité"), QString::fromUtf8("Unité"),
                            QStringLiteral("Prix"),           QStringLiteral("Total"),       QStringLiteral("Action")};
    for (int c = 0; c < heads.size(); ++c) {
        auto* head = label(heads[c], 13, 700, kMuted);
        if (c == ColName)
            m_nameTitle = head;
        m_linesGrid->addWidget(head, 0, c, c == ColName ? Qt::AlignLeft : Qt::AlignCenter);
    }
    m_linesGrid->setColumnStretch(ColName, 1);
    // Takes the spare height, so that a short cart stays packed at the top. Line i uses grid rows
    // 2i + 1 and 2i + 2, which keeps row 10000 below the content up to 4999 lines.
    m_linesGrid->setRowStretch(10000, 1);
    m_linesScroll = new QScrollArea;
    m_linesScroll->setWidgetResizable(true);
    m_linesScroll->setFrameShape(QFrame::NoFrame);
    m_linesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_linesScroll->setWidget(lines);
    v->addWidget(m_linesScroll);

    // Has to come before the refresh() that ends the constructor, which writes to both labels.
    v->addLayout(totalsRow(m_articleTotal, m_total));

    auto* discount = new QHBoxLayout;
    discount->setSpacing(8);
    discount->addWidget(label(QStringLiteral("Réduction (remise)"), 13, 600));
    m_discountPercent = field(QStringLiteral("0"), Qt::AlignRight | Qt::AlignVCenter, 70);
    m_discountPercent->setObjectName(QStringLiteral("discountPercent"));
    m_discountPercent->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_discountAmount = field(QStringLiteral("0"), Qt::AlignRight | Qt::AlignVCenter, 110);
    m_discountAmount->setObjectName(QStringLiteral("discountAmount"));
    m_discountAmount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    discount->addWidget(taggedField(m_discountPercent, QStringLiteral("%"), kOrange), 1);
    discount->addWidget(taggedField(m_discountAmount, QStringLiteral("XOF"), kGreen), 2);
    connect(m_discountAmount, &QLineEdit::textEdited, this,
            [this](const QString& t) { applyDiscount(m_cart.typeDiscountAmount(t)); });
    connect(m_discountPercent, &QLineEdit::textEdited, this,
            [this](const QString& t) { applyDiscount(m_cart.typeDiscountPercent(t)); });
    v->addLayout(discount);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_cancel = actionButton(QStringLiteral("Annuler"), kRed);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_pay = actionButton(QStringLiteral("Paiement"), kBlue);
    m_pay->setObjectName(QStringLiteral("payButton"));
    connect(m_cancel, &QPushButton::clicked, this, &PurchaseCartPanel::cancelRequested);
    connect(m_pay, &QPushButton::clicked, this, &PurchaseCartPanel::payRequested);
    buttons->addWidget(m_cancel, 1);
    buttons->addWidget(m_pay, 1);
    v->addLayout(buttons);

    // Comes last because it writes to the grid, the totals and the discount field, which must all
    // exist by then.
    refresh();
}

// Frees the structs alone; the widgets they point at are deleted with the panel as its
// descendants.
PurchaseCartPanel::~PurchaseCartPanel() {
    for (LineRow* row : m_rows)
        delete row;
}

void PurchaseCartPanel::setNameTitle(const QString& title) {
    m_nameTitle->setText(title);
}

QString PurchaseCartPanel::nameTitle() const {
    return m_nameTitle->text();
}

void PurchaseCartPanel::setLinesHeight(int height) {
    m_linesScroll->setFixedHeight(height);
}

// Shows the cart's answer to a typed discount. A text that is present is written to its field; an
// absent one leaves the field as it stands, cursor included.
void PurchaseCartPanel::applyDiscount(const FieldTexts& texts) {
    // Setting one field from the other is no edit of that field: textEdited stays silent.
    if (texts.amountField)
        m_discountAmount->setText(*texts.amountField);
    if (texts.percentField)
        m_discountPercent->setText(*texts.percentField);
    // An empty text means there is nothing to tell. A notice does not stop the update: the totals
    // are redrawn and the change announced all the same.
    if (const QString notice = cartNoticeText(texts.notice); !notice.isEmpty())
        AppOverlay::showError(notice);
    refresh();
    emit cartChanged();
}

void PurchaseCartPanel::addRow(int i) {
    auto* row = new LineRow;
    row->nameBox = new QWidget;
    auto* nv = new QVBoxLayout(row->nameBox);
    nv->setContentsMargins(0, 2, 0, 2);
    nv->setSpacing(0);
    row->name = label(QString(), 13, 600);
    row->name->setMinimumWidth(100);
    // Ignoring the text's own width keeps a long name from widening the column; the label takes
    // the width left over and elideNames() cuts the name to it.
    row->name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    nv->addWidget(row->name);
    row->edit = new QPushButton(QStringLiteral("Modifier / Ajouter la série:"));
    row->edit->setObjectName(QStringLiteral("editLink"));
    // Neither this link nor the remove button takes the focus, so clicking them does not end the
    // edit under way in a quantity field.
    row->edit->setFocusPolicy(Qt::NoFocus);
    row->edit->setCursor(Qt::PointingHandCursor);
    row->edit->setFont(kitFont(12, 600));
    row->edit->setIcon(kitIcon(KitIcon::Edit, QColor::fromRgba(kRed), 14));
    row->edit->setIconSize({14, 14});
    row->edit->setLayoutDirection(Qt::RightToLeft); // the icon after the text
    nv->addWidget(row->edit, 0, Qt::AlignLeft);

    row->quantity = new QLineEdit;
    row->quantity->setAlignment(Qt::AlignCenter);
    row->quantity->setFont(kitFont(14, 500));
    row->quantity->setFixedWidth(76);
    row->quantity->setMinimumHeight(34);
    // The pattern accepts the empty text as well, which matters on an emptied field: QLineEdit
    // holds back returnPressed while its validator finds the text unacceptable.
    row->quantity->setValidator(new QRegularExpressionValidator(kQuantityPattern, row->quantity));
    row->quantity->setInputMethodHints(Qt::ImhDigitsOnly);
    row->unit = label(QString(), 13, 500);
    row->unit->setAlignment(Qt::AlignCenter);
    row->price = label(QString(), 13, 500);
    row->price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->total = label(QString(), 13, 700);
    row->total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->remove = new QToolButton;
    row->remove->setObjectName(QStringLiteral("remove"));
    row->remove->setFocusPolicy(Qt::NoFocus);
    row->remove->setCursor(Qt::PointingHandCursor);
    row->remove->setIcon(kitIcon(KitIcon::Close, QColor::fromRgba(kRed), 20));
    row->remove->setAutoRaise(true);
    row->remove->setAccessibleName(QStringLiteral("Retirer"));
    row->remove->setToolTip(QStringLiteral("Retirer"));
    row->rule = new QFrame;
    row->rule->setObjectName(QStringLiteral("rule"));
    row->rule->setFrameShape(QFrame::HLine);

    const int gridRow = 2 * i + 1;
    m_linesGrid->addWidget(row->nameBox, gridRow, ColName);
    m_linesGrid->addWidget(row->quantity, gridRow, ColQuantity, Qt::AlignCenter);
    m_linesGrid->addWidget(row->unit, gridRow, ColUnit);
    m_linesGrid->addWidget(row->price, gridRow, ColPrice);
    m_linesGrid->addWidget(row->total, gridRow, ColTotal);
    m_linesGrid->addWidget(row->remove, gridRow, ColAction, Qt::AlignCenter);
    m_linesGrid->addWidget(row->rule, gridRow + 1, 0, 1, ColAction + 1);

    connect(row->edit, &QPushButton::clicked, this, [this, i] { emit editLineRequested(i); });
    // The cart changes first; refresh() then drops the last row, which may be the one whose button
    // is being clicked.
    connect(row->remove, &QToolButton::clicked, this, [this, i] {
        m_cart.remove(i);
        refresh();
        emit cartChanged();
    });
    // The handlers capture the field and not its LineRow, because refresh() deletes the struct at
    // once while the field lives on until the event loop runs.
    QLineEdit* quantity = row->quantity;
    // Every change of the text counts, typed, pasted or set by an input
    // method alike; the panel's own writes (showQuantity) are silent. An
    // empty text or "0" counts one unit; the field shows it once submitted.
    connect(quantity, &QLineEdit::textChanged, this, [this, i, quantity](const QString& text) {
        m_cart.typeQuantity(i, text);
        // The field being typed in keeps what is typed, focused or not.
        QLineEdit* const typing = std::exchange(m_typing, quantity);
        refresh();
        // The former value is put back rather than null, so a change taken inside another would
        // leave the outer field marked.
        m_typing = typing;
        emit cartChanged();
    });
    connect(quantity, &QLineEdit::returnPressed, this, [this, i, quantity] {
        m_cart.enterQuantity(i, quantity->text());
        // Written here because refresh() skips a field that has the focus, as this one normally
        // does on Enter. value() yields a default line instead of failing if line i is gone.
        showQuantity(quantity, m_cart.lines().value(i).quantity);
        refresh();
        emit cartChanged();
    });
    connect(quantity, &QLineEdit::editingFinished, this, [this, i, quantity] {
        // The field of a dropped row can still signal before it is deleted, when line i may no
        // longer exist.
        if (i < m_cart.lines().size())
            showQuantity(quantity, m_cart.lines().at(i).quantity);
    });
    m_rows.push_back(row);
}

// Matches the number of rows to the cart first, then rewrites every row, since after a removal a
// row may stand for another line than before. It is cheap to repeat and is called after each edit.
void PurchaseCartPanel::refresh() {
    const QList<AddToCartModel>& lines = m_cart.lines();
    while (int(m_rows.size()) > lines.size()) {
        m_rows.back()->destroy();
        delete m_rows.back();
        m_rows.pop_back();
    }
    while (int(m_rows.size()) < lines.size())
        addRow(int(m_rows.size()));
    for (int i = 0; i < lines.size(); ++i) {
        LineRow* row = m_rows[size_t(i)];
        const ProductModel product = m_cart.lineProduct(i);
        row->fullName = product.productName;
        row->name->setToolTip(product.productName);
        // A field being typed in keeps what is typed.
        if (!row->quantity->hasFocus() && row->quantity != m_typing)
            showQuantity(row->quantity, lines[i].quantity);
        row->unit->setText(product.productUnit);
        // A flagged price counts as 0, and so does one for which purchasePrice() gives no value.
        row->flagged = m_cart.priceUnread(i);
        const double price = row->flagged ? 0.0 : purchasePrice(product.productPurchasePrice).value_or(0);
        // The stored text is shown as it is, even when it does not read, so the user sees what has
        // to be corrected.
        row->price->setText(product.productPurchasePrice);
        // The tooltip and the colours are set in both cases, because a reused row may still carry
        // the mark of the line it showed before.
        row->price->setToolTip(row->flagged ? kUnreadPrice : QString());
        row->price->setStyleSheet(row->flagged ? QStringLiteral("QLabel{color:#B45309;background:#FEF3C7;"
                                                                "border-radius:6px;padding:2px 4px;}")
                                               : QString());
        // Without the dash, a blank price would leave the coloured mark with nothing in it.
        if (row->flagged && product.productPurchasePrice.trimmed().isEmpty())
            row->price->setText(QStringLiteral("—"));
        // A price read as 1500 with a quantity of 3 gives 4500.
        row->total->setText(plainDecimalText(price * double(lines[i].quantity)));
    }
    // The name labels get their text here and nowhere else in refresh(): a new row would stay
    // nameless until the timer without this first cut.
    elideNames();
    // Once the rows are laid out, the names are cut to their real width.
    QTimer::singleShot(0, this, [this] { elideNames(); });
    m_articleTotal->setText(QStringLiteral("Article total: ") + QString::number(lines.size()));
    m_total->setText(QStringLiteral("XOF  ") + plainDecimalText(m_cart.total()));
    // When the cart gives no amount, the field keeps its text. The comparison spares the cursor,
    // and setText() raises no textEdited, so this write does not return to the cart as a typed
    // discount.
    if (const std::optional<QString> amount = m_cart.followedDiscountAmount();
        amount && m_discountAmount->text() != *amount)
        m_discountAmount->setText(*amount);
}

// Each cut starts from fullName, so a panel made wider gets back the words that a narrower one had
// lost.
void PurchaseCartPanel::elideNames() {
    for (LineRow* row : m_rows) {
        // A narrower label counts as 60 pixels, which leaves room for some text before the layout
        // has settled: a width of 20 is cut as 60.
        const int width = qMax(60, row->name->width());
        // At most two lines, the second cut with an ellipsis.
        const QString shown = twoLines(row->fullName, row->name->font(), width);
        if (row->name->text() != shown)
            row->name->setText(shown);
    }
}

void PurchaseCartPanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // The name column is the one with a stretch, so it takes up the change of width and its texts
    // have to be cut again.
    elideNames();
}

// The index counts the rows drawn by the last refresh(); with 2 rows, -1 and 2 both give null. The
// pointer is good until its row is dropped.
QLineEdit* PurchaseCartPanel::quantityField(int line) const {
    return line >= 0 && line < int(m_rows.size()) ? m_rows[size_t(line)]->quantity : nullptr;
}
QToolButton* PurchaseCartPanel::removeButton(int line) const {
    return line >= 0 && line < int(m_rows.size()) ? m_rows[size_t(line)]->remove : nullptr;
}
QPushButton* PurchaseCartPanel::editLink(int line) const {
    return line >= 0 && line < int(m_rows.size()) ? m_rows[size_t(line)]->edit : nullptr;
}
// No such row gives an empty text, in the two accessors below as well.
QString PurchaseCartPanel::lineTotalText(int line) const {
    return line >= 0 && line < int(m_rows.size()) ? m_rows[size_t(line)]->total->text() : QString();
}
QString PurchaseCartPanel::linePriceText(int line) const {
    return line >= 0 && line < int(m_rows.size()) ? m_rows[size_t(line)]->price->text() : QString();
}
QString PurchaseCartPanel::lineUnitText(int line) const {
    return line >= 0 && line < int(m_rows.size()) ? m_rows[size_t(line)]->unit->text() : QString();
}
// Tells what the last refresh() found, without asking the cart again; false when there is no such
// row.
bool PurchaseCartPanel::lineFlagged(int line) const {
    return line >= 0 && line < int(m_rows.size()) && m_rows[size_t(line)]->flagged;
}
QString PurchaseCartPanel::articleTotalText() const {
    return m_articleTotal->text();
}
QString PurchaseCartPanel::totalText() const {
    return m_total->text();
}

} // namespace tindrel
