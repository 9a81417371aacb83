#include "screens/purchase_edit/purchase_edit_payment_page.h"

#include "core/session.h"
#include "core/util/numbers.h"
#include "model/purchase_cart.h"
#include "model/purchase_edit.h"
#include "model/sale_edit.h"
#include "provider/providers.h"
#include "screens/purchase/payment_form.h"
#include "services/purchase_edit_service.h"
#include "shell/frame/navigator.h"
#include "shell/kit/form_fields.h"
#include "shell/kit/save_run.h"
#include "shell/overlay/app_overlay.h"

#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QToolButton>

namespace tindrel {

namespace {

QString s(const char* text) {
    return QString::fromUtf8(text);
}

const QString kUnreadDue = s("Le montant dû n'est pas un nombre : rien n'est enregistré.");

// The due field as the save reads it: what it shows ("8 500", grouped) or
// what was typed there ("2500.75", "12,5"); empty is nothing due. None when
// the text is no amount: a slip of the keyboard must not record the
// purchase as paid.
std::optional<QString> dueRead(const QString& text) {
    if (text.trimmed().isEmpty())
        return QStringLiteral("0");
    if (const std::optional<double> due = readTypedNumber(text))
        return plainNumberText(*due);
    return std::nullopt;
}

} // namespace

PurchaseEditPaymentPage::PurchaseEditPaymentPage(QString editId, PurchaseBook book, QString purchaseKey,
                                                 PurchaseTransactionModel corrected, double paidBefore,
                                                 std::function<void()> onStored, QWidget* parent)
    // All three fields can be typed into: the due field's text is what the save records.
    : PurchasePaymentPageBase(QStringLiteral("purchaseEditPaymentPage"),
                              {s("Paiement"), s("Entrer le montant payé"), s("Montant de la monnaie rendue"),
                               s("Montant dû (Reste à payer)")},
                              true, corrected, parent)
    , m_editId(std::move(editId))
    , m_book(std::move(book))
    , m_purchaseKey(std::move(purchaseKey))
    , m_corrected(std::move(corrected))
    , m_paidBefore(paidBefore)
    , m_onStored(std::move(onStored)) {
    // Digits only, at most 15: the amount is counted exactly; the figures
    // follow no other text.
    m_form->paidEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,15}")), m_form->paidEdit()));
    connect(m_form->paidEdit(), &QLineEdit::textChanged, this, [this](const QString& t) { paidTyped(t); });
    connect(m_form, &PurchasePaymentForm::closeRequested, this, [this] { closePage(); });
    connect(m_form, &PurchasePaymentForm::submitRequested, this, [this] { submit(); });

    // The amount paid before, whole; the change and due from the exact figure.
    m_form->paidEdit()->setText(QString::number(qRound64(m_paidBefore)));
    showFigures(m_paidBefore);
    shell::closeOnEscape(this, [self = QPointer<PurchaseEditPaymentPage>(this)] {
        if (self)
            self->closePage();
    });
}

void PurchaseEditPaymentPage::paidTyped(const QString& text) {
    // Digits only; any other text leaves the figures as they are.
    if (const std::optional<double> paid = typedPaid(text))
        showFigures(*paid);
}

void PurchaseEditPaymentPage::showFigures(double paid) {
    const EditPaymentFigures f = editPaymentFigures(paid, m_corrected.totalAmount.value_or(0));
    m_form->showChangeAndDue(f.change, f.due);
}

void PurchaseEditPaymentPage::closePage() {
    if (shell::saveRunning(this, m_form->submitButton()))
        return; // the update runs: it ends on its own
    if (auto* nav = shell::Navigator::of(this))
        nav->popIfOnTop(this);
}

QCoro::Task<> PurchaseEditPaymentPage::submit() {
    QPointer<PurchaseEditPaymentPage> self(this);
    // The due as read when the button is pressed: a later change of the field
    // does not reach a save already running.
    auto due = std::make_shared<QString>();
    std::function<QCoro::Task<shell::SaveOutcome>()> write = [self, due]() -> QCoro::Task<shell::SaveOutcome> {
        if (!self)
            co_return shell::SaveOutcome::failed(s("Oups, erreur"));
        PurchasePaymentForm* form = self->m_form;
        form->cancelButton()->setEnabled(false);
        form->closeButton()->setEnabled(false);
        PurchaseEditRequest request;
        request.editId = self->m_editId;
        request.book = self->m_book;
        request.purchaseKey = self->m_purchaseKey;
        request.record = editedPurchaseRecord(self->m_corrected, *due, form->paymentType(), sellerName());
        const PurchaseEditOutcome out = co_await submitPurchaseEdit(std::move(request));
        if (self) {
            self->m_form->cancelButton()->setEnabled(true);
            self->m_form->closeButton()->setEnabled(true);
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
    run.button = m_form->submitButton();
    run.validate = [self, due] {
        const std::optional<QString> read = dueRead(self->m_form->dueEdit()->text());
        if (!read) {
            shell::AppOverlay::showSnackBar(kUnreadDue, shell::AppOverlay::kSnackBarMs, self, shell::SnackTone::Error);
            return false;
        }
        // What stays due is never below 0 nor above what the purchase costs.
        if (editDueAccepted(*read, self->m_corrected.totalAmount.value_or(0))) {
            *due = *read;
            return true;
        }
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
