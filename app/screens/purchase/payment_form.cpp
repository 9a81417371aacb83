/*
 * Shows the payment step of a purchase: entry fields and buttons on the left, the purchase's
 * figures on the right. The form watches the shop profile and swaps between a loader, an error
 * text and the content as that value changes. It stores no payment itself: buttons and the payment
 * type are reported as signals, and the owner writes back change, due and warnings through the
 * show methods. Field widths follow the window, so they are recomputed on every show and resize. A
 * thin page base wraps the form with a named, coloured background.
 */
#include "screens/purchase/payment_form.h"

#include "core/util/format.h"
#include "core/util/numbers.h"
#include "model/purchase_cart.h"
#include "provider/providers.h"
#include "screens/common/payment_summary.h"
#include "screens/common/trade_kit.h"
#include "shell/kit/form_fields.h"
#include "shell/kit/icons.h"
#include "shell/kit/kit_font.h"
#include "shell/kit/placeholders.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tindrel {

using namespace trade;

namespace {

// The French labels hold accented letters, so the literals are decoded explicitly as UTF-8.
QString s(const char* text) {
    return QString::fromUtf8(text);
}

constexpr int kLabelWidth = 200;
// Used twice: as the least width of the scrolled content, and as the window width below which the
// fields stop scaling.
constexpr int kMinContentWidth = 750;
constexpr int kNarrowFieldWidth = 170;

// A field that is not typed is read-only, greyed, and takes no focus, so Tab passes over it.
QLineEdit* entryField(const QString& hint, bool typed) {
    auto* f = new QLineEdit;
    f->setPlaceholderText(hint);
    f->setFont(shell::kitFont(14, 500));
    f->setMinimumHeight(40);
    f->setReadOnly(!typed);
    if (!typed)
        f->setFocusPolicy(Qt::NoFocus);
    f->setStyleSheet(typed ? QStringLiteral("QLineEdit{background:white;border:1px solid #CBD5E1;"
                                            "border-radius:8px;padding:4px 8px;color:#0F172A;}"
                                            "QLineEdit:focus{border:2px solid #2563EB;}")
                           : QStringLiteral("QLineEdit{background:#F1F5F9;border:1px solid #CBD5E1;"
                                            "border-radius:8px;padding:4px 8px;color:#0F172A;}"));
    return f;
}

} // namespace

// The payment type starts as the first of the offered ones, so that list must not be empty. It is
// set before the content is built because the type field is preselected from it.
PurchasePaymentForm::PurchasePaymentForm(const Texts& texts, bool figuresTyped, const PurchaseTransactionModel& record,
                                         QWidget* parent)
    : QWidget(parent)
    , m_paymentType(purchasePaymentTypes().first()) {
    m_stack = new QStackedWidget;
    // Pages are added as loader, error, content, because areaOf() returns an index into this
    // order.
    m_stack->addWidget(new shell::CardLoaderLottie(80));
    auto* oops = label(s("Oups, erreur"), 16, 700, kRed);
    oops->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(oops);
    m_content = buildContent(texts, figuresTyped, record);
    m_stack->addWidget(m_content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_stack);

    // The content shows once the shop profile is there, and stays when a reload fails.
    const auto onProfile = [this](const AsyncValue<PersonalInformationModel>& value) {
        // Taken before the page changes, so contentOpened is emitted only on the step from hidden
        // to shown. A reload that leaves the content up does not emit it again.
        const bool wasShown = contentShown();
        m_stack->setCurrentIndex(areaOf(value));
        if (!wasShown && contentShown())
            emit contentOpened();
    };
    // watch() returns the value held now, which is applied at once. If the profile is already
    // there, the content opens inside the constructor, before an owner can connect to
    // contentOpened, so an owner should also check contentShown().
    onProfile(profileDetailsProvider().watch(this, onProfile));
}

QWidget* PurchasePaymentForm::buildContent(const Texts& texts, bool figuresTyped,
                                           const PurchaseTransactionModel& record) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("purchasePaymentContent"));
    inner->setStyleSheet(QStringLiteral("#purchasePaymentContent{background:#F4F6FA;}"));
    // The content never shrinks below this, so a narrower form scrolls sideways instead of
    // squeezing the two panels.
    inner->setMinimumWidth(kMinContentWidth);
    scroll->setWidget(inner);

    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(12);

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(label(texts.title, 20, 700));
    titleRow->addStretch(1);
    m_close = new QToolButton(inner);
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setIcon(shell::kitIcon(shell::KitIcon::Close, QColor(0x33, 0x41, 0x55), 22));
    m_close->setAutoRaise(true);
    m_close->setToolTip(s("Fermer"));
    m_close->setAccessibleName(s("Fermer"));
    m_close->setFocusPolicy(Qt::NoFocus);
    connect(m_close, &QToolButton::clicked, this, &PurchasePaymentForm::closeRequested);
    titleRow->addWidget(m_close);
    column->addLayout(titleRow);
    auto* divider = new QFrame(inner);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color:#E2E8F0;"));
    column->addWidget(divider);

    auto* panels = new QHBoxLayout;
    panels->setSpacing(24);
    auto* rows = new QVBoxLayout;
    rows->setSpacing(12);
    // Each field is also added to m_fields, the list fitFields() resizes. A field laid out without
    // this helper would keep its own width.
    const auto addRow = [&](const QString& title, QWidget* field) {
        auto* h = new QHBoxLayout;
        QLabel* l = label(title, 14, 600);
        l->setFixedWidth(kLabelWidth);
        l->setWordWrap(true);
        h->addWidget(l);
        h->addWidget(field);
        h->addStretch(1);
        rows->addLayout(h);
        m_fields << field;
    };
    // The paid amount can be typed in either mode; `figuresTyped` decides only whether change and
    // due can be too.
    m_paid = entryField(texts.paidHint, true);
    m_paid->setObjectName(QStringLiteral("receivedEdit"));
    m_change = entryField(texts.changeHint, figuresTyped);
    m_change->setObjectName(QStringLiteral("changeEdit"));
    m_due = entryField(texts.dueHint, figuresTyped);
    m_due->setObjectName(QStringLiteral("dueEdit"));
    m_type = new shell::ChoiceField(QString(), QString(), nullptr, inner);
    m_type->setChoices(purchasePaymentTypes(), m_paymentType);
    m_type->comboBox()->setFocusPolicy(Qt::ClickFocus);
    // Connected after the choices are filled, so the preselection is not reported as a user's
    // choice. The member is updated before the signal, so a listener that reads it back gets the
    // new type.
    connect(m_type, &shell::ChoiceField::chosen, this, [this](const QString& type) {
        m_paymentType = type;
        emit paymentTypeChosen(type);
    });
    addRow(s("Montant payé"), m_paid);
    addRow(s("Monnaie rendue"), m_change);
    addRow(s("Montant dû (Reste à payer)"), m_due);
    addRow(s("Type de paiement"), m_type);

    m_warning = label(QString(), 13, 600, 0xFFB45309);
    m_warning->setObjectName(QStringLiteral("paymentWarning"));
    m_warning->setWordWrap(true);
    m_warning->setStyleSheet(QStringLiteral("QLabel{background:#FEF3C7;color:#B45309;border-radius:8px;"
                                            "padding:8px 10px;}"));
    // Hidden until showWarning() brings a text, so the empty coloured box takes no room.
    m_warning->hide();
    rows->addWidget(m_warning);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_cancel = actionButton(s("Annuler"), kRed);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_submit = actionButton(s("Soumettre"), kBlue);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    connect(m_cancel, &QPushButton::clicked, this, &PurchasePaymentForm::closeRequested);
    connect(m_submit, &QPushButton::clicked, this, &PurchasePaymentForm::submitRequested);
    for (QPushButton* b : {m_cancel, m_submit}) {
        b->setMinimumWidth(130);
        buttons->addWidget(b);
    }
    rows->addLayout(buttons);
    rows->addStretch(1);
    panels->addLayout(rows, 4);

    // The figures are read from the record once, here. The first row counts list entries, not
    // quantities: three products bought ten each show 3. The total is the record's own amount, not
    // computed from the rows above it, and a missing list or amount shows as 0.
    m_summary = new PaymentSummary(
        {
            {s("Produit total"), QString::number(record.productList.value_or(QList<ProductModel>()).size())},
            {s("Prix Total"), xofText(purchaseLinesTotal(record))},
            {s("Réduction"), xofText(record.discountAmount.value_or(0))},
            {s("Total"), xofText(record.totalAmount.value_or(0))},
        },
        inner);
    auto* summaryColumn = new QVBoxLayout;
    summaryColumn->addWidget(m_summary);
    summaryColumn->addStretch(1);
    panels->addLayout(summaryColumn, 3);
    column->addLayout(panels);
    column->addStretch(1);
    return scroll;
}

QList<QPair<QString, QString>> PurchasePaymentForm::summaryRows() const {
    return m_summary->rows();
}

// Tells which page is current, not whether the form is on screen.
bool PurchasePaymentForm::contentShown() const {
    return m_stack->currentWidget() == m_content;
}

// Only one of the two figures is ever non-zero. A change of 500 fills the change field and sets
// due to 0, whatever `due` holds; a change of 0 with 1500 due does the reverse. A negative change
// also counts as none.
void PurchasePaymentForm::showChangeAndDue(double change, double due) {
    if (change > 0) {
        m_change->setText(plainDecimalText(change));
        m_due->setText(QStringLiteral("0"));
    } else {
        m_due->setText(plainDecimalText(due));
        m_change->setText(QStringLiteral("0"));
    }
}

void PurchasePaymentForm::showWarning(const QString& text) {
    m_warning->setText(text);
    m_warning->setVisible(!text.isEmpty());
}

// Visibility is asked relative to the form, so a warning can be read before the window is shown.
// While the loader or error page is current, the content is hidden and the result is empty.
QString PurchasePaymentForm::warningText() const {
    return m_warning->isVisibleTo(this) ? m_warning->text() : QString();
}

void PurchasePaymentForm::fitFields() {
    // 22 % of the window for each field, a fixed width below the content's least width.
    const int windowWidth = window() ? window()->width() : width();
    // A 1280 wide window gives 281 (281.6 cut down). At 760 the share would be 167, so the fixed
    // 170 is used as the floor there too.
    const int fieldWidth =
        windowWidth < kMinContentWidth ? kNarrowFieldWidth : qMax(kNarrowFieldWidth, int(windowWidth * 0.22));
    for (QWidget* f : m_fields)
        f->setFixedWidth(fieldWidth);
}

void PurchasePaymentForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitFields();
}

// The form may have been placed in another window since its last resize, so the width is taken
// again once it is shown.
void PurchasePaymentForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fitFields();
}

PurchasePaymentPageBase::PurchasePaymentPageBase(const QString& name, const PurchasePaymentForm::Texts& texts,
                                                 bool figuresTyped, const PurchaseTransactionModel& record,
                                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(name);
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // The selector is the object name set above, which keeps the colour off the child widgets.
    // `name` must therefore be usable as a style sheet identifier, without spaces.
    setStyleSheet(QStringLiteral("#%1{background:#F4F6FA;}").arg(name));
    m_form = new PurchasePaymentForm(texts, figuresTyped, record, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_form);
}

} // namespace tindrel
