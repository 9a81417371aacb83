#include "screens/purchase/purchase_payment_page.h"

#include "core/connectivity.h"
#include "core/platform/printer_detection.h"
#include "core/session.h"
#include "core/util/numbers.h"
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
    showChangeAndDue(QString());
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
    titleRow->addWidget(label(s("Achat"), 20, 700));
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

void PurchasePaymentPage::setActionsEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{m_cancel, m_submit, m_close})
        w->setEnabled(enabled);
}

void PurchasePaymentPage::cancel() {
    if (m_running || m_ended)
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
    if (m_running || m_ended)
        co_return; // one press, one purchase
    QPointer<PurchasePaymentPage> self(this);
    m_running = true;
    setActionsEnabled(false);
    // Gives the actions back on every way out, unless the page ended.
    struct Release {
        QPointer<PurchasePaymentPage> page;
        ~Release() {
            if (page) {
                page->m_running = false;
                if (!page->m_ended)
                    page->setActionsEnabled(true);
            }
        }
    } release{self};

    // The change and due stored are worked out from the very text stored as paid.
    PurchaseTransactionModel record = m_stored.value_or(m_record);
    if (!m_stored && !applyPurchasePayment(
                         record, PurchasePayment{m_received->text().trimmed(), m_paymentTypeChosen, sellerName()})) {
        AppOverlay::showSnackBar(kUnreadReceived, AppOverlay::kSnackBarMs, this, shell::SnackTone::Error);
        co_return;
    }
    const bool online = co_await checkInternet();
    if (!self)
        co_return;
    if (!online) {
        AppOverlay::showInfo(kOfflineText);
        co_return;
    }

    PurchaseOutcome out;
    {
        shell::BusyScope busy(s("Chargment..."));
        // The receipt printer is known before the invoice's ticket needs it.
        co_await ReceiptPrinterDetection::shared().loadPrinters();
        if (!self)
            co_return;
        PurchaseRequest request;
        request.key = m_key;
        request.book = m_setup.book;
        request.record = record;
        // From the first request on, a new press stores the same purchase: what it stores stays as sent.
        m_received->setReadOnly(true);
        m_paymentType->setEnabled(false);
        out = co_await tindrel::submitPurchase(std::move(request));
        if (!self)
            co_return;
        if (out.status == PurchaseOutcome::Status::Busy)
            co_return;
        if (!out.stored()) {
            // Nothing is stored: the amount and type may be corrected before the next press.
            m_received->setReadOnly(false);
            m_paymentType->setEnabled(true);
            AppOverlay::dismiss();
            AppOverlay::showSnackBar(out.message(), AppOverlay::kUntilDismissed, this, shell::SnackTone::Error);
            co_return;
        }
        if (out.status == PurchaseOutcome::Status::Saved)
            AppOverlay::showSuccess(out.message());
        else
            AppOverlay::dismiss();
    }
    if (!self)
        co_return;
    if (out.status == PurchaseOutcome::Status::SavedWithFailures) {
        // Stored with steps left: the page stays, and the next press finishes
        // them under the same key.
        m_stored = out.record;
        QString text = out.message();
        if (const QString gone = out.goneText(); !gone.isEmpty())
            text += QLatin1Char(' ') + gone;
        AppOverlay::showSnackBar(text, AppOverlay::kUntilDismissed, this, shell::SnackTone::Error);
        co_return;
    }
    if (AppOverlay* overlay = AppOverlay::instance(this); overlay && overlay->snackBarVisible())
        overlay->dismissSnackBar();
    if (const QString gone = out.goneText(); !gone.isEmpty())
        AppOverlay::showSnackBar(gone, AppOverlay::kUntilDismissed, nullptr, shell::SnackTone::Error);
    m_key = ExactWrites::newKey(); // this purchase is done; nothing more is stored under its key
    finish(out.record);
}

void PurchasePaymentPage::finish(const PurchaseTransactionModel& record) {
    if (m_ended)
        return;
    m_ended = true;
    setActionsEnabled(false);
    const PersonalInformationModel profile = m_profile.value_or(PersonalInformationModel());
    if (m_setup.invoicePage)
        shell::pushPage(this, m_setup.invoicePage(record, profile));
}

} // namespace tindrel
