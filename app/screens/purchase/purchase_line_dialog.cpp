/*
 * Edits one line of a purchase cart in a dialog page: its four prices and its serial numbers. The
 * two take different paths. Prices stay in their fields until "Soumettre" hands them to the cart
 * together, while a serial number is added to or removed from the cart at once, so "Annuler" gives
 * up the typed prices but not the changes to the numbers. The cart is a plain pointer owned
 * elsewhere, so after construction the code asks alive() before using it. open() is the way in,
 * and its callback runs when the page reports that it closed.
 */
#include "screens/purchase/purchase_line_dialog.h"

#include "screens/common/trade_kit.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/kit/form_fields.h"
#include "shell/kit/icons.h"
#include "shell/kit/kit_font.h"
#include "shell/overlay/app_overlay.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tindrel {

using namespace shell;
using namespace trade;

namespace {

constexpr int kWidth = 500;
// showSerials() derives both the row and the column of an entry from this.
constexpr int kSerialsPerRow = 3;

LabelledField* priceField(const QString& title, const QString& hint, const QString& value, QWidget* parent) {
    auto* f = new LabelledField(title, hint, false, parent);
    f->edit()->setText(value);
    // Typed prices are digits (a price kept from the catalogue is shown as
    // stored), at most 15 of them: every such price is counted exactly.
    f->edit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,15}")), f->edit()));
    f->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    return f;
}

} // namespace

// The cart must be valid and hold the line here, as it is read without asking alive(). The texts
// are taken once: the title does not follow a quantity changed later.
PurchaseLineDialog::PurchaseLineDialog(QWidget* owner, PurchaseCart* cart, int line, QWidget* parent)
    : QFrame(parent)
    , m_owner(owner)
    , m_cart(cart)
    , m_line(line) {
    setObjectName(QStringLiteral("purchaseLineDialog"));
    // 500 of content plus the margins of 20 on each side: 540.
    setFixedWidth(kWidth + 40);
    setStyleSheet(QStringLiteral("QFrame#purchaseLineDialog{background:white;border-radius:12px;}"));
    const ProductModel product = cart->lineProduct(line);
    const qint64 quantity = cart->lines().value(line).quantity;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 16, 20, 16);
    outer->setSpacing(10);

    auto* titleRow = new QHBoxLayout;
    // A product named "Riz" with a quantity of 3 gives "Riz (3)".
    m_title = label(product.productName + QStringLiteral(" (") + QString::number(quantity) + QLatin1Char(')'), 17, 700);
    m_title->setWordWrap(true);
    titleRow->addWidget(m_title, 1);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setIcon(kitIcon(KitIcon::Close, QColor(0x33, 0x41, 0x55), 22));
    m_close->setAutoRaise(true);
    m_close->setToolTip(QStringLiteral("Fermer"));
    connect(m_close, &QToolButton::clicked, this, [this] { close(); });
    titleRow->addWidget(m_close, 0, Qt::AlignTop);
    outer->addLayout(titleRow);

    // The title and the buttons stay outside the scrolling area, so they remain in reach when the
    // serial section makes the content taller.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    body->setStyleSheet(QStringLiteral("background:white;"));
    scroll->setWidget(body);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* form = new QGridLayout;
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);
    m_purchase = priceField(QStringLiteral("Prix d'achat"), QStringLiteral("Entrer le prix d'achat"),
                            product.productPurchasePrice, body);
    m_sale = priceField(QStringLiteral("Prix de vente"), QStringLiteral("Entrez le prix de vente"),
                        product.productSalePrice, body);
    m_dealer = priceField(QStringLiteral("Prix du marchand"), QStringLiteral("Entrez le prix du marchand"),
                          product.productDealerPrice, body);
    m_wholesale = priceField(QStringLiteral("Prix de gros"), QStringLiteral("Entrez le prix en gros"),
                             product.productWholeSalePrice, body);
    form->addWidget(m_purchase, 0, 0);
    form->addWidget(m_sale, 0, 1);
    form->addWidget(m_dealer, 1, 0);
    form->addWidget(m_wholesale, 1, 1);
    column->addLayout(form);

    auto* switchRow = new QHBoxLayout;
    switchRow->addWidget(label(QString::fromUtf8("Ajouter un numéro de série? "), 14, 600));
    m_switch = new QCheckBox(body);
    m_switch->setObjectName(QStringLiteral("serialSwitch"));
    m_switch->setAccessibleName(QString::fromUtf8("Ajouter un numéro de série"));
    m_switch->setStyleSheet(
        QStringLiteral("QCheckBox::indicator{width:38px;height:20px;border-radius:10px;background:#CBD5E1;"
                       "border:none;image:none;}"
                       "QCheckBox::indicator:checked{background:#2563EB;}"));
    switchRow->addWidget(m_switch);
    switchRow->addStretch(1);
    column->addLayout(switchRow);

    m_serialSection = new QWidget(body);
    auto* sv = new QVBoxLayout(m_serialSection);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->setSpacing(8);
    auto* serialTitle = label(QString::fromUtf8("Numéro de série"), 13, 600);
    sv->addWidget(serialTitle);
    m_serial = field(QString::fromUtf8("Entrer le numéro de série"), Qt::AlignLeft | Qt::AlignVCenter, 200);
    m_serial->setObjectName(QStringLiteral("serialField"));
    connect(m_serial, &QLineEdit::returnPressed, this, [this] { addSerial(); });
    sv->addWidget(m_serial);
    sv->addWidget(label(QString::fromUtf8("Numéros de série sélectionnés"), 13, 600));
    auto* serialScroll = new QScrollArea(m_serialSection);
    // A fixed height makes a long list scroll in its own frame instead of stretching the dialog.
    serialScroll->setFixedHeight(100);
    serialScroll->setWidgetResizable(true);
    serialScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    serialScroll->setStyleSheet(QStringLiteral("QScrollArea{border:1px solid #E2E8F0;border-radius:8px;}"));
    m_serialBox = new QWidget;
    m_serialBox->setStyleSheet(QStringLiteral("background:white;"));
    m_serialGrid = new QGridLayout(m_serialBox);
    m_serialGrid->setContentsMargins(6, 6, 6, 6);
    m_serialGrid->setHorizontalSpacing(10);
    m_serialGrid->setVerticalSpacing(4);
    m_serialGrid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    serialScroll->setWidget(m_serialBox);
    sv->addWidget(serialScroll);
    column->addWidget(m_serialSection);

    // The section opens unfolded when the line already has numbers. The state is set before the
    // switch is connected, so the handler does not run and pull the focus to the serial field at
    // opening.
    const bool hasSerials = !cart->lineSerials(line).isEmpty();
    m_switch->setChecked(hasSerials);
    m_serialSection->setVisible(hasSerials);
    connect(m_switch, &QCheckBox::toggled, this, [this](bool on) {
        // Only shows or hides the section: the line keeps its numbers.
        m_serialSection->setVisible(on);
        if (on)
            m_serial->setFocus();
    });
    column->addStretch(1);
    // Asks for the content's height plus 100, at most 420: a hint of 250 gives 350, one of 400
    // gives 420. It is measured after the serial section is shown or hidden, because a hidden
    // section does not count in the hint.
    scroll->setMinimumHeight(qMin(body->sizeHint().height() + 100, 420));
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = actionButton(QStringLiteral("Annuler"), kRed);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_submit = actionButton(QStringLiteral("Soumettre"), kBlue);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    for (QPushButton* b : {m_cancel, m_submit}) {
        b->setMinimumWidth(130);
        buttons->addWidget(b);
    }
    connect(m_cancel, &QPushButton::clicked, this, [this] { close(); });
    // The page closes only once the prices are accepted; otherwise it stays open with the messages
    // under way in its fields.
    connect(m_submit, &QPushButton::clicked, this, [this] {
        if (validateAndSave())
            close();
    });
    outer->addLayout(buttons);

    showSerials();
}

void PurchaseLineDialog::open(QWidget* owner, PurchaseCart* cart, int line, std::function<void()> onClosed) {
    // If the owner is destroyed before the builder runs, the dialog receives a null owner instead
    // of a dangling pointer. The cart has no such guard.
    QPointer<QWidget> guard(owner);
    DialogBuilder builder = [guard, cart, line](DialogPage*) -> QWidget* {
        return new PurchaseLineDialog(guard, cart, line);
    };
    DialogPage* page = openAppDialog(builder, owner, false);
    // With the page as context, the connection and the callback it holds go away with the page. An
    // empty callback is allowed.
    QObject::connect(page, &DialogPage::closed, page, [onClosed = std::move(onClosed)](const QVariant&) {
        if (onClosed)
            onClosed();
    });
}

// Closes the page around the dialog: QWidget::close(), which this name hides, would act on the
// frame alone. Outside a page it does nothing.
void PurchaseLineDialog::close() {
    if (DialogPage* page = DialogPage::of(this))
        page->close();
}

// Hands the four texts to the cart and returns whether it accepted them, which decides if the
// dialog closes. With the cart gone it returns false and the dialog stays.
bool PurchaseLineDialog::validateAndSave() {
    if (!alive())
        return false;
    // Filled by position: purchase, sale, dealer, wholesale. Swapping two would store a price
    // under the wrong kind without any compile error.
    const LinePrices prices{m_purchase->text(), m_sale->text(), m_dealer->text(), m_wholesale->text()};
    const LinePriceErrors errors = m_cart->setLinePrices(m_line, prices);
    // Set at every attempt, so the outcome of an earlier one does not linger. Only the purchase
    // and sale prices show a message.
    m_purchase->setError(errors.purchase);
    m_sale->setError(errors.sale);
    return errors.ok();
}

void PurchaseLineDialog::addSerial() {
    if (!alive())
        return;
    const QString typed = m_serial->text();
    // A number already on the line is refused and its text left in the field, ready to be
    // corrected.
    if (m_cart->addSerial(m_line, typed) == CartNotice::SerialAlreadyAdded) {
        AppOverlay::showError(cartNoticeText(CartNotice::SerialAlreadyAdded));
        m_serial->setFocus();
        return;
    }
    // A blank entry ends here without a message, the field and the list left as they were.
    if (typed.trimmed().isEmpty())
        return;
    // Emptied and focused again, so that several numbers can be entered in a row.
    m_serial->clear();
    m_serial->setFocus();
    showSerials();
}

// Rebuilds the whole list from the cart, because each remove button keeps its position: once the
// first of A, B, C is gone, B is at 0, and a button left from before would point one place too
// far.
void PurchaseLineDialog::showSerials() {
    // takeAt() hands over the layout item but not the widget in it, so the two are released
    // separately. It returns null once the grid is empty, which ends the loop.
    while (QLayoutItem* item = m_serialGrid->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // Cleared along with the entries, as it holds plain pointers to buttons that are about to be
    // deleted.
    m_serialRemoves.clear();
    m_shownSerials = alive() ? m_cart->lineSerials(m_line) : QStringList();
    for (int i = 0; i < m_shownSerials.size(); ++i) {
        auto* entry = new QWidget(m_serialBox);
        auto* h = new QHBoxLayout(entry);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(2);
        auto* text = label(m_shownSerials[i] + QLatin1Char(','), 13, 500);
        h->addWidget(text);
        auto* remove = new QToolButton(entry);
        remove->setIcon(kitIcon(KitIcon::Close, QColor::fromRgba(kRed), 14));
        remove->setAutoRaise(true);
        remove->setToolTip(QStringLiteral("Retirer"));
        remove->setFocusPolicy(Qt::NoFocus);
        connect(remove, &QToolButton::clicked, this, [this, i] {
            if (!alive())
                return;
            m_cart->removeSerial(m_line, i);
            // The redraw runs after this click has returned, by which time the dialog may be gone.
            QPointer<PurchaseLineDialog> self(this);
            // The button that was pressed goes with the list it belongs to.
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->showSerials();
            });
        });
        h->addWidget(remove);
        m_serialRemoves << remove;
        // With three per row, index 4 lands in row 1, column 1.
        m_serialGrid->addWidget(entry, i / kSerialsPerRow, i % kSerialsPerRow, Qt::AlignLeft);
    }
}

// The numbers as last drawn: after a removal they lag behind the cart until the delayed redraw.
QStringList PurchaseLineDialog::shownSerials() const {
    return m_shownSerials;
}

QToolButton* PurchaseLineDialog::serialRemoveButton(int index) const {
    // value() gives null for an index outside the list.
    return m_serialRemoves.value(index);
}

} // namespace tindrel
