#include "screens/purchase_edit/purchase_edit_payment_page.h"

#include "core/session.h"
#include "core/util/numbers.h"
#include "model/purchase_cart.h"
#include "model/purchase_edit.h"
#include "model/sale_edit.h"
#include "provider/providers.h"
#include "screens/common/payment_summary.h"
#include "screens/common/trade_kit.h"
#include "services/purchase_edit_service.h"
#include "shell/frame/navigator.h"
#include "shell/kit/form_fields.h"
#include "shell/kit/icons.h"
#include "shell/kit/kit_font.h"
#include "shell/kit/placeholders.h"
#include "shell/kit/save_run.h"
#include "shell/overlay/app_overlay.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tindrel {

using namespace trade;

namespace {

QString s(const char* text) {
    return QString::fromUtf8(text);
}

constexpr int kLabelWidth = 200;
constexpr int kMinContentWidth = 750;

// What the corrected lines cost before the discount: buying price × quantity.
double linesTotal(const PurchaseTransactionModel& record) {
    double sum = 0;
    for (const ProductModel& line : record.productList.value_or(QList<ProductModel>()))
        sum += purchasePrice(line.productPurchasePrice).value_or(0) * double(readWholeNumber(line.productStock));
    return sum;
}

QString xof(double amount) {
    return QStringLiteral("XOF ") + plainDecimalText(amount);
}

} // namespace

PurchaseEditPaymentPage::PurchaseEditPaymentPage(QString editId, PurchaseBook book, QString purchaseKey,
                                                 PurchaseTransactionModel corrected, double paidBefore,
                                                 std::function<void()> onStored, QWidget* parent)
    : QWidget(parent)
    , m_editId(std::move(editId))
    , m_book(std::move(book))
    , m_purchaseKey(std::move(purchaseKey))
    , m_corrected(std::move(corrected))
    , m_paidBefore(paidBefore)
    , m_onStored(std::move(onStored))
    , m_paymentType(purchasePaymentTypes().first()) {
    setObjectName(QStringLiteral("purchaseEditPaymentPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#purchaseEditPaymentPage{background:#F4F6FA;}"));

    auto* stack = new QStackedWidget;
    stack->addWidget(new shell::CardLoaderLottie(80));
    auto* oops = label(s("Oups, erreur"), 16, 700, kRed);
    oops->setAlignment(Qt::AlignCenter);
    stack->addWidget(oops);
    stack->addWidget(buildContent());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(stack);

    // The content shows once the shop profile is there.
    const auto onProfile = [stack](const AsyncValue<PersonalInformationModel>& value) {
        stack->setCurrentIndex(areaOf(value));
    };
    onProfile(profileDetailsProvider().watch(this, onProfile));

    // The amount paid before, whole; the change and due from the exact figure.
    m_paid->setText(QString::number(qRound64(m_paidBefore)));
    showFigures(m_paidBefore);
    shell::closeOnEscape(this, [self = QPointer<PurchaseEditPaymentPage>(this)] {
        if (self)
            self->closePage();
    });
}

QWidget* PurchaseEditPaymentPage::buildContent() {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("purchaseEditPaymentContent"));
    inner->setStyleSheet(QStringLiteral("#purchaseEditPaymentContent{background:#F4F6FA;}"));
    inner->setMinimumWidth(kMinContentWidth);
    scroll->setWidget(inner);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(12);

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(label(s("Paiement"), 20, 700));
    titleRow->addStretch(1);
    m_close = new QToolButton(inner);
    m_close->setIcon(shell::kitIcon(shell::KitIcon::Close, QColor(0x33, 0x41, 0x55), 22));
    m_close->setAutoRaise(true);
    m_close->setToolTip(s("Fermer"));
    m_close->setFocusPolicy(Qt::NoFocus);
    connect(m_close, &QToolButton::clicked, this, [this] { closePage(); });
    titleRow->addWidget(m_close);
    column->addLayout(titleRow);

    auto* panels = new QHBoxLayout;
    panels->setSpacing(24);
    auto* rows = new QVBoxLayout;
    rows->setSpacing(12);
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
    // All three can be typed into: the due field's text is what the save records.
    m_paid = field(s("Entrer le montant payé"), Qt::AlignLeft | Qt::AlignVCenter, 170);
    m_change = field(s("Montant de la monnaie rendue"), Qt::AlignLeft | Qt::AlignVCenter, 170);
    m_due = field(s("Montant dû (Reste à payer)"), Qt::AlignLeft | Qt::AlignVCenter, 170);
    connect(m_paid, &QLineEdit::textChanged, this, [this](const QString& t) { paidTyped(t); });
    m_type = new shell::ChoiceField(QString(), QString(), nullptr, inner);
    m_type->setChoices(purchasePaymentTypes(), m_paymentType);
    connect(m_type, &shell::ChoiceField::chosen, this, [this](const QString& type) { m_paymentType = type; });
    addRow(s("Montant payé"), m_paid);
    addRow(s("Monnaie rendue"), m_change);
    addRow(s("Montant dû (Reste à payer)"), m_due);
    addRow(s("Type de paiement"), m_type);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = actionButton(s("Annuler"), kRed);
    m_submit = actionButton(s("Soumettre"), kBlue);
    connect(m_cancel, &QPushButton::clicked, this, [this] { closePage(); });
    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
    for (QPushButton* b : {m_cancel, m_submit}) {
        b->setMinimumWidth(130);
        buttons->addWidget(b);
    }
    rows->addLayout(buttons);
    rows->addStretch(1);
    panels->addLayout(rows, 4);

    m_summary = new PaymentSummary(
        {
            {s("Produit total"), QString::number(m_corrected.productList.value_or(QList<ProductModel>()).size())},
            {s("Prix Total"), xof(linesTotal(m_corrected))},
            {s("Réduction"), xof(m_corrected.discountAmount.value_or(0))},
            {s("Total"), xof(m_corrected.totalAmount.value_or(0))},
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

QList<QPair<QString, QString>> PurchaseEditPaymentPage::summaryRows() const {
    return m_summary->rows();
}

void PurchaseEditPaymentPage::paidTyped(const QString& text) {
    // Digits only; any other text leaves the figures as they are.
    if (const std::optional<double> paid = typedPaid(text))
        showFigures(*paid);
}

void PurchaseEditPaymentPage::showFigures(double paid) {
    const EditPaymentFigures f = editPaymentFigures(paid, m_corrected.totalAmount.value_or(0));
    if (f.change > 0) {
        m_change->setText(plainDecimalText(f.change));
        m_due->setText(QStringLiteral("0"));
    } else {
        m_due->setText(plainDecimalText(f.due));
        m_change->setText(QStringLiteral("0"));
    }
}

void PurchaseEditPaymentPage::fitFields() {
    const int windowWidth = window() ? window()->width() : width();
    const int fieldWidth = windowWidth < kMinContentWidth ? 170 : qMax(170, int(windowWidth * 0.22));
    for (QWidget* f : m_fields)
        f->setFixedWidth(fieldWidth);
}

void PurchaseEditPaymentPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitFields();
}

void PurchaseEditPaymentPage::closePage() {
    if (shell::saveRunning(this, m_submit))
        return; // the update runs: it ends on its own
    if (auto* nav = shell::Navigator::of(this))
        nav->popIfOnTop(this);
}

QCoro::Task<> PurchaseEditPaymentPage::submit() {
    QPointer<PurchaseEditPaymentPage> self(this);
    std::function<QCoro::Task<shell::SaveOutcome>()> write = [self]() -> QCoro::Task<shell::SaveOutcome> {
        if (!self)
            co_return shell::SaveOutcome::failed(s("Oups, erreur"));
        self->m_cancel->setEnabled(false);
        self->m_close->setEnabled(false);
        PurchaseEditRequest request;
        request.editId = self->m_editId;
        request.book = self->m_book;
        request.purchaseKey = self->m_purchaseKey;
        request.record =
            editedPurchaseRecord(self->m_corrected, self->m_due->text(), self->m_paymentType, sellerName());
        const PurchaseEditOutcome out = co_await submitPurchaseEdit(std::move(request));
        if (self) {
            self->m_cancel->setEnabled(true);
            self->m_close->setEnabled(true);
        }
        if (out.status != PurchaseEditOutcome::Status::Saved)
            co_return shell::SaveOutcome::failed(out.message());
        // Items deleted from the catalogue meanwhile are named once the pages close.
        if (const QString gone = out.message(); !gone.isEmpty())
            shell::AppOverlay::showSnackBar(gone, shell::AppOverlay::kUntilDismissed, nullptr, shell::SnackTone::Error);
        co_return shell::SaveOutcome::done();
    };
    shell::SaveRun run;
    run.form = this;
    run.button = m_submit;
    run.validate = [self] {
        // What stays due is never below 0 nor above what the purchase costs.
        if (editDueAccepted(self->m_due->text(), self->m_corrected.totalAmount.value_or(0)))
            return true;
        shell::AppOverlay::showError(s("Montant dû invalide : entre 0 et le total."));
        return false;
    };
    run.write = write;
    run.failureShown = shell::SaveRun::FailureShown::SnackBar;
    run.close = [self] {
        if (!self)
            return;
        if (self->m_onStored)
            self->m_onStored();
        // This page and the edit screen beneath it: the purchase list shows again.
        if (auto* nav = shell::Navigator::of(self); nav && nav->popIfOnTop(self))
            nav->pop();
    };
    co_await shell::runSave(std::move(run));
}

} // namespace tindrel
