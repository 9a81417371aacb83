#include "screens/purchase/purchase_payment_page.h"

#include "core/connectivity.h"
#include "core/platform/printer_detection.h"
#include "core/session.h"
#include "core/util/numbers.h"
#include "model/cart.h"
#include "model/purchase_cart.h"
#include "provider/providers.h"
#include "repository/exact_writes.h"
#include "screens/purchase/payment_form.h"
#include "shell/frame/navigator.h"
#include "shell/kit/form_fields.h"
#include "shell/kit/save_run.h"
#include "shell/overlay/app_overlay.h"

#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolButton>
#include <memory>

namespace tindrel {

using shell::AppOverlay;

namespace {

QString s(const char* text) {
    return QString::fromUtf8(text);
}

const QString kUnreadReceived = s("Le montant payé n'est pas un nombre : rien n'est enregistré.");
const QString kWalkInOwing = s("Fonction non autorisé pour un invité");

// Whether the walk-in supplier would be left owed something by this amount paid.
bool walkInLeftOwing(const PurchaseTransactionModel& record, const QString& received) {
    if (record.customerType.value_or(QString()) != kWalkInName)
        return false;
    const std::optional<ChangeAndDue> figures = purchaseChangeAndDue(received, record.totalAmount.value_or(0));
    return figures && figures->due > 0;
}

} // namespace

PurchasePaymentPage::PurchasePaymentPage(PurchaseTransactionModel record, PurchaseSetup setup, QWidget* parent)
    : PurchasePaymentPageBase(QStringLiteral("purchasePaymentPage"),
                              {setup.paymentTitle, s("Entrez le montant payé"), s("Montant de la monnaie rendue"),
                               s("Montant dû (Total à payer)")},
                              false, record, parent)
    , m_record(std::move(record))
    , m_setup(std::move(setup))
    , m_key(ExactWrites::newKey())
    , m_received(m_form->paidEdit())
    , m_submit(m_form->submitButton()) {
    // Digits, and a decimal point: what is typed is what is stored. At most
    // 15 digits before the point, so the amount is counted exactly.
    m_received->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,15}([.][0-9]*)?")), m_received));
    connect(m_received, &QLineEdit::textChanged, this, [this](const QString& t) { showChangeAndDue(t); });
    connect(m_form, &PurchasePaymentForm::paymentTypeChosen, this, [this] { m_received->setFocus(); });
    connect(m_form, &PurchasePaymentForm::closeRequested, this, [this] { cancel(); });
    connect(m_form, &PurchasePaymentForm::submitRequested, this, [this] { submitPurchase(); });
    connect(m_form, &PurchasePaymentForm::contentOpened, this, [this] {
        if (isVisible())
            m_received->setFocus();
    });

    // The invoice is drawn with the shop profile as this page last saw it.
    const auto onProfile = [this](const AsyncValue<PersonalInformationModel>& value) {
        if (const PersonalInformationModel* p = value.latestValue())
            m_profile = *p;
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

void PurchasePaymentPage::showUnreadPrices(const QStringList& names) {
    m_form->showWarning(names.isEmpty() ? QString()
                                        : s("Prix d'achat illisible, compté 0 : ") + names.join(QStringLiteral(", ")));
}

QString PurchasePaymentPage::warningText() const {
    return m_form->warningText();
}

void PurchasePaymentPage::showChangeAndDue(const QString& received) {
    // The figures are those the save stores from the same text; a text that
    // is no amount leaves them as they were.
    if (const std::optional<ChangeAndDue> figures = purchaseChangeAndDue(received, m_record.totalAmount.value_or(0)))
        m_form->showChangeAndDue(figures->change, figures->due);
}

bool PurchasePaymentPage::saving() const {
    return shell::saveRunning(this, m_submit);
}

void PurchasePaymentPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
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
        if (applyPurchasePayment(*record, PurchasePayment{self->m_received->text().trimmed(),
                                                          self->m_form->paymentType(), sellerName()}))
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
    m_form->paymentTypeField()->setEnabled(!locked);
}

void PurchasePaymentPage::finish(const PurchaseTransactionModel& record) {
    if (m_ended)
        return;
    m_ended = true;
    for (QWidget* w : std::initializer_list<QWidget*>{m_form->cancelButton(), m_submit, m_form->closeButton()})
        w->setEnabled(false);
    const PersonalInformationModel profile = m_profile.value_or(PersonalInformationModel());
    if (m_setup.invoicePage)
        shell::pushPage(this, m_setup.invoicePage(record, profile));
}

} // namespace tindrel
