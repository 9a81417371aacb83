#include "screens/purchase/purchase_payment_page.h"

#include "core/connectivity.h"
#include "core/platform/printer_detection.h"
#include "core/session.h"
#include "core/util/numbers.h"
#include "model/cart.h"
#include "model/purchase_cart.h"
#include "provider/providers.h"
#include "repository/exact_writes.h"
#include "screens/common/payment_summary.h"
#include "screens/common/trade_kit.h"
#include "shell/frame/navigator.h"
#include "shell/kit/form_fields.h"
#include "shell/kit/icons.h"
#include "shell/kit/kit_font.h"
#include "shell/kit/placeholders.h"
#include "shell/kit/save_run.h"
#include "shell/overlay/app_overlay.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace tindrel {

using shell::AppOverlay;
using namespace trade;

namespace {

QString s(const char* text) {
    return QString::fromUtf8(text);
}

constexpr int kLabelWidth = 200;
constexpr int kMinContentWidth = 750;

const QString kUnreadReceived = s("Le montant payé n'est pas un nombre : rien n'est enregistré.");
const QString kWalkInOwing = s("Fonction non autorisé pour un invité");

// Whether the walk-in supplier would be left owed something by this amount paid.
bool walkInLeftOwing(const PurchaseTransactionModel& record, const QString& received) {
    if (record.customerType.value_or(QString()) != kWalkInName)
        return false;
    const std::optional<ChangeAndDue> figures = purchaseChangeAndDue(received, record.totalAmount.value_or(0));
    return figures && figures->due > 0;
}

// The gross total of the lines: buying price × quantity bought.
double grossTotal(const PurchaseTransactionModel& record) {
    double sum = 0;
    if (!record.productList)
        return sum;
    for (const ProductModel& line : *record.productList)
        sum += purchasePrice(line.productPurchasePrice).value_or(0) * double(readWholeNumber(line.productStock));
    return sum;
}

QLineEdit* entryField(const QString& hint, bool readOnly) {
    auto* f = new QLineEdit;
    f->setPlaceholderText(hint);
    f->setFont(shell::kitFont(14, 500));
    f->setMinimumHeight(40);
    f->setReadOnly(readOnly);
    if (readOnly)
        f->setFocusPolicy(Qt::NoFocus);
    f->setStyleSheet(readOnly ? QStringLiteral("QLineEdit{background:#F1F5F9;border:1px solid #CBD5E1;"
                                               "border-radius:8px;padding:4px 8px;color:#0F172A;}")
                              : QStringLiteral("QLineEdit{background:white;border:1px solid #CBD5E1;"
                                               "border-radius:8px;padding:4px 8px;color:#0F172A;}"
                                               "QLineEdit:focus{border:2px solid #2563EB;}"));
    return f;
}

} // namespace

PurchasePaymentPage::PurchasePaymentPage(PurchaseTransactionModel record, PurchaseSetup setup, QWidget* parent)
    : QWidget(parent)
    , m_record(std::move(record))
    , m_setup(std::move(setup))
    , m_key(ExactWrites::newKey())
    , m_paymentTypeChosen(purchasePaymentTypes().first()) {
    setObjectName(QStringLiteral("purchasePaymentPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#purchasePaymentPage{background:#F4F6FA;}"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* holder = new QWidget(this);
    m_stack = new QStackedLayout(holder);
    m_loading = new shell::CardLoaderLottie(80, holder);
    m_error = new QLabel(s("Oups, erreur"), holder);
    m_error->setAlignment(Qt::AlignCenter);
    m_content = buildContent();
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_error);
    m_stack->addWidget(m_content);
    outer->addWidget(holder);

    const auto onProfile = [this](const AsyncValue<PersonalInformationModel>& value) {
        if (const PersonalInformationModel* p = value.latestValue()) {
            m_profile = *p;
            const bool wasShown = m_stack->currentWidget() == m_content;
            m_stack->setCurrentWidget(m_content);
            if (!wasShown && isVisible())
                m_received->setFocus();
        } else if (value.hasError() && !m_profile) {
            m_stack->setCurrentWidget(m_error);
        } else if (!m_profile) {
            m_stack->setCurrentWidget(m_loading);
        }
    };
    onProfile(profileDetailsProvider().watch(this, onProfile));

    // Escape leaves as "Annuler" does.
    shell::closeOnEscape(this, [self = QPointer<PurchasePaymentPage>(this)] {
        if (self)
            self->cancel();
    });
    // The page opens with the whole payable due.
    if (m_setup.receivedAtOpening.isEmpty())
        showChangeAndDue(QString());
    else
        m_received->setText(m_setup.receivedAtOpening);
}

QWidget* PurchasePaymentPage::buildContent() {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("purchasePaymentContent"));
    inner->setStyleSheet(QStringLiteral("#purchasePaymentContent{background:#F4F6FA;}"));
    inner->setMinimumWidth(kMinContentWidth);
    scroll->setWidget(inner);

    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(12);

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(label(m_setup.paymentTitle, 20, 700));
    titleRow->addStretch(1);
    m_close = new QToolButton(inner);
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setIcon(shell::kitIcon(shell::KitIcon::Close, QColor(0x33, 0x41, 0x55), 22));
    m_close->setAutoRaise(true);
    m_close->setToolTip(s("Fermer"));
    m_close->setFocusPolicy(Qt::NoFocus);
    connect(m_close, &QToolButton::clicked, this, [this] { cancel(); });
    titleRow->addWidget(m_close);
    column->addLayout(titleRow);
    auto* divider = new QFrame(inner);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color:#E2E8F0;"));
    column->addWidget(divider);

    auto* panels = new QHBoxLayout;
    panels->setSpacing(24);

    auto* entry = new QWidget(inner);
    auto* rows = new QVBoxLayout(entry);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    const auto addRow = [&](const QString& title, QWidget* field) {
        auto* h = new QHBoxLayout;
        auto* l = label(title, 14, 600);
        l->setFixedWidth(kLabelWidth);
        l->setWordWrap(true);
        h->addWidget(l);
        h->addWidget(field);
        h->addStretch(1);
        rows->addLayout(h);
        m_fields << field;
    };
    m_received = entryField(s("Entrez le montant payé"), false);
    m_received->setObjectName(QStringLiteral("receivedEdit"));
    // Digits, and a decimal point: what is typed is what is stored.
    m_received->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*([.][0-9]*)?")), m_received));
    connect(m_received, &QLineEdit::textChanged, this, [this](const QString& t) { showChangeAndDue(t); });
    m_change = entryField(s("Montant de la monnaie rendue"), true);
    m_change->setObjectName(QStringLiteral("changeEdit"));
    m_due = entryField(s("Montant dû (Total à payer)"), true);
    m_due->setObjectName(QStringLiteral("dueEdit"));
    m_paymentType = new shell::ChoiceField(QString(), QString(), nullptr, entry);
    m_paymentType->setChoices(purchasePaymentTypes(), m_paymentTypeChosen);
    m_paymentType->comboBox()->setFocusPolicy(Qt::ClickFocus);
    connect(m_paymentType, &shell::ChoiceField::chosen, this, [this](const QString& type) {
        m_paymentTypeChosen = type;
        m_received->setFocus();
    });
    addRow(s("Montant payé"), m_received);
    addRow(s("Monnaie rendue"), m_change);
    addRow(s("Montant dû (Reste à payer)"), m_due);
    addRow(s("Type de paiement"), m_paymentType);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_cancel = actionButton(s("Annuler"), kRed);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_submit = actionButton(s("Soumettre"), kBlue);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_submit, &QPushButton::clicked, this, [this] { submitPurchase(); });
    for (QPushButton* b : {m_cancel, m_submit}) {
        b->setFixedWidth(130);
        buttons->addWidget(b);
    }
    rows->addLayout(buttons);
    rows->addStretch(1);
    panels->addWidget(entry, 4);

    const QList<QPair<QString, QString>> summaryRows{
        {s("Produit total"), QString::number(m_record.productList ? m_record.productList->size() : 0)},
        {s("Prix Total"), QStringLiteral("XOF ") + plainDecimalText(grossTotal(m_record))},
        {s("Réduction"), QStringLiteral("XOF ") + plainDecimalText(m_record.discountAmount.value_or(0))},
        {s("Total"), QStringLiteral("XOF ") + plainDecimalText(m_record.totalAmount.value_or(0))},
    };
    m_summary = new PaymentSummary(summaryRows, inner);
    auto* summaryHolder = new QVBoxLayout;
    summaryHolder->addWidget(m_summary);
    summaryHolder->addStretch(1);
    panels->addLayout(summaryHolder, 3);

    column->addLayout(panels);
    column->addStretch(1);
    return scroll;
}

QList<QPair<QString, QString>> PurchasePaymentPage::summaryRows() const {
    return m_summary->rows();
}

void PurchasePaymentPage::showChangeAndDue(const QString& received) {
    // The figures are those the save stores from the same text; a text that
    // is no amount leaves them as they were.
    const std::optional<ChangeAndDue> figures = purchaseChangeAndDue(received, m_record.totalAmount.value_or(0));
    if (!figures)
        return;
    const double total = m_record.totalAmount.value_or(0);
    const double paid = received.trimmed().isEmpty() ? 0.0 : readDecimalOrZero(received);
    if (paid > total) {
        m_change->setText(plainDecimalText(figures->change));
        m_due->setText(QStringLiteral("0"));
    } else {
        m_due->setText(plainDecimalText(figures->due));
        m_change->setText(QStringLiteral("0"));
    }
}

bool PurchasePaymentPage::saving() const {
    return shell::saveRunning(this, m_submit);
}

void PurchasePaymentPage::fitFields() {
    const int windowWidth = window() ? window()->width() : width();
    const int fieldWidth = windowWidth < kMinContentWidth ? 170 : qMax(170, int(windowWidth * 0.22));
    for (QWidget* f : m_fields)
        f->setFixedWidth(fieldWidth);
}

void PurchasePaymentPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitFields();
}

void PurchasePaymentPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fitFields();
    QPointer<PurchasePaymentPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible() && !self->m_ended)
            self->m_received->setFocus();
    });
}

void PurchasePaymentPage::cancel() {
    if (m_ended || shell::saveRunning(this, m_submit))
        return;
    if (m_stored) {
        // The purchase is stored: going back to the cart would let it be paid,
        // and stored, a second time. Its invoice shows what was stored.
        finish(*m_stored);
        return;
    }
    if (shell::Navigator* nav = shell::Navigator::of(this))
        nav->popIfOnTop(this);
}

QCoro::Task<> PurchasePaymentPage::submitPurchase() {
    if (m_ended)
        co_return;
    QPointer<PurchasePaymentPage> self(this);
    // The change and due stored are worked out from the very text stored as
    // paid; once stored, a press finishes the record as it was stored.
    auto record = std::make_shared<PurchaseTransactionModel>(m_stored.value_or(m_record));
    auto out = std::make_shared<PurchaseOutcome>();
    shell::SaveRun run;
    run.form = this;
    run.button = m_submit;
    run.busyText = s("Chargment...");
    run.failureShown = shell::SaveRun::FailureShown::SnackBar;
    run.validate = [self, record] {
        if (self->m_stored)
            return true;
        if (self->m_setup.walkInPaysInFull && walkInLeftOwing(*record, self->m_received->text().trimmed())) {
            AppOverlay::showError(kWalkInOwing);
            return false;
        }
        if (applyPurchasePayment(
                *record, PurchasePayment{self->m_received->text().trimmed(), self->m_paymentTypeChosen, sellerName()}))
            return true;
        AppOverlay::showSnackBar(kUnreadReceived, AppOverlay::kSnackBarMs, self, shell::SnackTone::Error);
        return false;
    };
    run.write = [self, record, out]() -> QCoro::Task<shell::SaveOutcome> {
        // The receipt printer is known before the invoice's ticket needs it.
        co_await ReceiptPrinterDetection::shared().loadPrinters();
        if (!self)
            co_return shell::SaveOutcome::failed(QString());
        PurchaseRequest request;
        request.key = self->m_key;
        request.book = self->m_setup.book;
        request.record = *record;
        // While it runs, what it stores stays as sent.
        self->lockInput(true);
        *out = co_await tindrel::submitPurchase(std::move(request));
        if (!self)
            co_return shell::SaveOutcome::failed(QString());
        if (!out->stored()) {
            // Nothing is stored: the amount and type may be corrected before the next press.
            self->lockInput(false);
            co_return shell::SaveOutcome::failed(out->message());
        }
        if (out->status == PurchaseOutcome::Status::SavedWithFailures) {
            // Stored with steps left: the page stays, and the next press finishes
            // them under the same key.
            self->m_stored = out->record;
            QString text = out->message();
            if (const QString gone = out->goneText(); !gone.isEmpty())
                text += QLatin1Char(' ') + gone;
            co_return shell::SaveOutcome::failed(text);
        }
        co_return shell::SaveOutcome::done();
    };
    run.successText = s("Ajouté avec succès");
    run.close = [self, out] {
        if (const QString gone = out->goneText(); !gone.isEmpty())
            AppOverlay::showSnackBar(gone, AppOverlay::kUntilDismissed, nullptr, shell::SnackTone::Error);
        self->m_key = ExactWrites::newKey(); // this purchase is done; nothing more is stored under its key
        self->finish(out->record);
    };
    co_await shell::runSave(std::move(run));
}

void PurchasePaymentPage::lockInput(bool locked) {
    m_received->setReadOnly(locked);
    m_paymentType->setEnabled(!locked);
}

void PurchasePaymentPage::finish(const PurchaseTransactionModel& record) {
    if (m_ended)
        return;
    m_ended = true;
    for (QWidget* w : std::initializer_list<QWidget*>{m_cancel, m_submit, m_close})
        w->setEnabled(false);
    const PersonalInformationModel profile = m_profile.value_or(PersonalInformationModel());
    if (m_setup.invoicePage)
        shell::pushPage(this, m_setup.invoicePage(record, profile));
}

} // namespace tindrel
