/*
 * Takes the payment for an edited sale and sends the update. The constructor lays out the figures
 * of m_edited and opens the paid field with what m_stored shows as already paid; typing there goes
 * through showFigures, which refreshes change and due and keeps the due in m_dueAmount. submit
 * builds the record from m_edited, that due and the chosen payment type, and runs it through the
 * shared save run, which validates, writes and closes. While the save runs, closePage does
 * nothing, so the page stays until the outcome is known.
 */
#include "screens/sale_edit/edit_payment_page.h"

#include "core/session.h"
#include "core/util/format.h"
#include "core/util/numbers.h"
#include "model/sale_edit.h"
#include "services/sale_edit_service.h"
#include "shell/frame/navigator.h"
#include "shell/kit/buttons.h"
#include "shell/kit/form_fields.h"
#include "shell/kit/save_run.h"
#include "shell/overlay/app_overlay.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tindrel {

namespace {

QString s(const char* text) {
    return QString::fromUtf8(text);
}

// These texts are data as well as labels: the chosen one goes into the sale's record as it stands.
// The first is the type selected on opening.
const QStringList& editPaymentTypes() {
    static const QStringList types{s("Espèce (Cash)"), s("Virement bancaire"), s("Carte de crédit ou de débit"),
                                   s("Paiment Mobile"), s("Chèque")};
    return types;
}

// The colour is read with its alpha byte, so callers pass 0xFF in front for an opaque fill.
shell::BoxDecoration filled(QRgb color) {
    shell::BoxDecoration d;
    d.color = QColor::fromRgba(color);
    return d;
}

QString money(double value) {
    return QStringLiteral("XOF ") + moneyText(value);
}

} // namespace

EditPaymentPage::EditPaymentPage(QString editId, QString saleKey, SaleTransactionModel edited,
                                 SaleTransactionModel stored, QWidget* parent)
    : QWidget(parent)
    , m_editId(std::move(editId))
    , m_saleKey(std::move(saleKey))
    , m_edited(std::move(edited))
    , m_stored(std::move(stored))
    , m_paymentType(editPaymentTypes().first()) {
    setObjectName(QStringLiteral("editPaymentPage"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    // This QColor constructor ignores alpha, so the six-digit value is still opaque.
    pal.setColor(QPalette::Window, QColor(0xF1F5F9));
    setPalette(pal);

    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("editPaymentCard"));
    card->setStyleSheet(QStringLiteral("#editPaymentCard { background: white; border-radius: 12px; }"));
    card->setMinimumWidth(560);
    card->setMaximumWidth(760);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 18, 24, 20);
    column->setSpacing(12);

    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(s("Paiement"), card);
    QFont titleFont = title->font();
    titleFont.setPixelSize(21);
    titleFont.setBold(true);
    title->setFont(titleFont);
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    auto* close = new QToolButton(card);
    close->setText(QStringLiteral("✕"));
    close->setToolTip(s("Fermer"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, [this] { closePage(); });
    titleRow->addWidget(close);
    column->addLayout(titleRow);

    // The figures of the edited sale.
    const QList<AddToCartModel> lines = m_edited.productList.value_or(QList<AddToCartModel>());
    double goods = 0;
    for (const AddToCartModel& l : lines) {
        // subTotal is used as the price of one unit and is read through its text form; a missing
        // one counts as 0. Two units at 1500 and four at 250 give 3000 + 1000 = 4000.
        goods += (l.subTotal ? readDecimalOrZero(textualForm(*l.subTotal)) : 0.0) * double(l.quantity);
    }
    auto* summary = new QFrame(card);
    summary->setObjectName(QStringLiteral("editPaymentSummary"));
    summary->setStyleSheet(QStringLiteral("#editPaymentSummary { background: #F8FAFC; border-radius: 8px; }"));
    auto* grid = new QGridLayout(summary);
    grid->setContentsMargins(14, 10, 14, 10);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(6);
    const QList<std::pair<QString, QString>> figures{
        // Lines, not units: as on the new sale's payment page.
        {s("Produit total"), QString::number(lines.size())},
        {s("Montant total"), money(goods)},
        {s("TVA/TPS"), money(m_edited.vat.value_or(0))},
        {s("Expédition/Service"), money(m_edited.serviceCharge.value_or(0))},
        {s("Réduction"), money(m_edited.discountAmount.value_or(0))},
        {s("Total"), money(m_edited.totalAmount.value_or(0))},
    };
    for (int i = 0; i < figures.size(); ++i) {
        auto* name = new QLabel(figures[i].first, summary);
        auto* value = new QLabel(figures[i].second, summary);
        value->setObjectName(QStringLiteral("figure%1").arg(i));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The last figure is the total to pay, shown in bold; a figure added to the list has to go
        // before it.
        if (i == figures.size() - 1) {
            QFont bold = value->font();
            bold.setBold(true);
            value->setFont(bold);
            name->setFont(bold);
        }
        grid->addWidget(name, i, 0);
        grid->addWidget(value, i, 1);
    }
    column->addWidget(summary);

    const auto field = [card](const char* label, const char* hint, bool readOnly) {
        shell::TextField::Options o;
        o.label = s(label);
        o.hint = s(hint);
        auto* f = new shell::TextField(o, card);
        f->lineEdit()->setReadOnly(readOnly);
        return f;
    };
    m_paid = field("Montant à payer", "Entrez le montant payé", false);
    m_paid->lineEdit()->setFocusPolicy(Qt::ClickFocus); // not focused on opening
    m_change = field("Monnaie rendue", "Montant de la monnaie rendue", true);
    m_due = field("Montant dû (Reste à payer)", "Montant dû (Reste à payer)", true);
    m_type = new shell::ChoiceField(s("Type de paiement"), QString(), nullptr, card);
    // The field is given the same starting value as m_paymentType, so submitting without touching
    // it sends what is shown.
    m_type->setChoices(editPaymentTypes(), m_paymentType);
    connect(m_type, &shell::ChoiceField::chosen, this, [this](const QString& type) { m_paymentType = type; });
    column->addWidget(m_paid);
    column->addWidget(m_change);
    column->addWidget(m_due);
    column->addWidget(m_type);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new shell::ButtonGlobalWithoutIcon(
        s("Annuler"), filled(0xFFDC2626), [this] { closePage(); }, card);
    m_submit = new shell::ButtonGlobalWithoutIcon(
        s("Soumettre"), filled(0xFF2563EB), [this] { submit(); }, card);
    m_cancel->setMinimumWidth(150);
    m_submit->setMinimumWidth(150);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_submit);
    column->addLayout(buttons);

    auto* inner = new QWidget;
    auto* centre = new QHBoxLayout(inner);
    centre->setContentsMargins(16, 24, 16, 24);
    // The card takes three parts of the width against one on either side, within its limits of 560
    // and 760 pixels.
    centre->addStretch(1);
    centre->addWidget(card, 3);
    centre->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(inner);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // What was already paid stays paid: the page opens with it.
    const double previousPaid = m_stored.totalAmount.value_or(0) - m_stored.dueAmount.value_or(0);
    // Stored total 10000 with 4000 still due opens the field at 6000. The text is set before
    // textChanged is connected, so the rounded text does not drive the figures: the opening ones
    // come from the exact amount.
    m_paid->setText(QString::number(qint64(roundHalfAwayFromZero(previousPaid))));
    showFigures(previousPaid);
    connect(m_paid->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        // A text that typedPaid does not read as an amount leaves the figures and m_dueAmount at
        // the last one that was read.
        if (const std::optional<double> paid = typedPaid(text))
            showFigures(*paid);
    });
}

// Works out change and due against the edited total, not the stored one. m_dueAmount keeps the due
// as calculated, while the two fields show 0 for anything not above zero.
void EditPaymentPage::showFigures(double paid) {
    const EditPaymentFigures f = editPaymentFigures(paid, m_edited.totalAmount.value_or(0));
    m_dueAmount = f.due;
    m_change->setText(f.change > 0 ? moneyText(f.change) : QStringLiteral("0"));
    m_due->setText(f.due > 0 ? moneyText(f.due) : QStringLiteral("0"));
}

void EditPaymentPage::closePage() {
    // The close button at the top stays enabled during a save, so the guard is needed here as well
    // as on m_cancel.
    if (shell::saveRunning(this, m_submit))
        return; // the update runs: it ends on its own
    if (auto* nav = shell::Navigator::of(this))
        nav->popIfOnTop(this);
}

// The three callbacks hold a QPointer instead of this, because the page can be destroyed while the
// save is waiting; they test it before touching a member.
QCoro::Task<> EditPaymentPage::submit() {
    QPointer<EditPaymentPage> self(this);
    std::function<bool()> validate = [self] {
        if (!self)
            return false;
        if (self->m_edited.productList.value_or(QList<AddToCartModel>()).isEmpty()) {
            shell::AppOverlay::showError(s("Ajoutez d'abord le produit."));
            return false;
        }
        return true;
    };
    std::function<QCoro::Task<shell::SaveOutcome>()> write = [self]() -> QCoro::Task<shell::SaveOutcome> {
        if (!self)
            co_return shell::SaveOutcome::failed(s("Oups, erreur"));
        // Disabled for the length of the write and enabled again below, so that after a failure
        // the user can leave or submit again.
        self->m_cancel->setEnabled(false);
        SaleEditRequest request;
        request.editId = self->m_editId;
        request.saleKey = self->m_saleKey;
        request.stored = self->m_stored;
        const QString seller = session().isSubUser ? session().subUserTitle : QStringLiteral("Admin");
        // The due comes from m_dueAmount, not from the text of the due field, which is formatted
        // for reading.
        request.record = editedSaleRecord(self->m_edited, self->m_dueAmount, self->m_paymentType, seller);
        const SaleEditOutcome out = co_await submitSaleEdit(std::move(request));
        // The page may have gone during the await. The outcome is still returned to the save run,
        // since it needs nothing from the page.
        if (self)
            self->m_cancel->setEnabled(true);
        if (out.status == SaleEditOutcome::Status::Saved)
            co_return shell::SaveOutcome::done();
        co_return shell::SaveOutcome::failed(out.message());
    };
    shell::SaveRun run;
    run.form = this;
    run.button = m_submit;
    run.validate = validate;
    run.write = write;
    run.failureShown = shell::SaveRun::FailureShown::SnackBar;
    run.close = [self] {
        // This page and the edit screen beneath it: the sale list shows again.
        if (!self)
            return;
        // The second pop depends on the first: if another page lies on top, neither is removed.
        // The navigator is fetched beforehand, as self may not survive its own removal.
        if (auto* nav = shell::Navigator::of(self); nav && nav->popIfOnTop(self))
            nav->pop();
    };
    co_await shell::runSave(std::move(run));
}

} // namespace tindrel
