/*
 * Takes one payment from a customer or to a supplier and books it through DueCollection. The
 * constructor builds the form and watches two providers: the profile decides which page of the
 * stack shows, and the sales or purchases feed onInvoices, which rebuilds the choices and goes
 * through chooseInvoice. m_chosen and m_dueAmount are the state shared by the total, the change
 * and the booking. submit checks the form, makes the collection, locks the inputs and runs it; a
 * started collection is kept in m_collection, so that a retry resumes the same payment.
 */
#include "screens/due_collection/due_payment_page.h"

#include "core/util/format.h"
#include "core/util/numbers.h"
#include "provider/providers.h"
#include "screens/invoice/due_invoice.h"
#include "services/due_collection.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/nav_table.h"
#include "shell/frame/navigator.h"
#include "shell/kit/buttons.h"
#include "shell/kit/form_fields.h"
#include "shell/kit/placeholders.h"
#include "shell/kit/save_run.h"
#include "shell/overlay/app_overlay.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tindrel {

using shell::AppOverlay;

namespace {

QString s(const char* text) {
    return QString::fromUtf8(text);
}

// fromRgba keeps the alpha of 0xAARRGGBB, which the QColor constructor taking a QRgb would drop; a
// colour given without its leading FF comes out transparent.
shell::BoxDecoration filled(QRgb color) {
    shell::BoxDecoration d;
    d.color = QColor::fromRgba(color);
    return d;
}

// The open invoices of the party in a loaded list (sales or purchases), in list
// order. Each keeps its database key: the one chosen is the one booked, even
// when another record carries the same number.
template <typename Record>
QList<ShowDuePaymentPopUp2::InvoiceChoice> openInvoices(const QList<Record>& records, const QString& phone) {
    QList<ShowDuePaymentPopUp2::InvoiceChoice> out;
    // The labels taken so far. chooseInvoice and submit look a choice up by its label, so two
    // choices sharing one could not be told apart.
    QStringList labels;
    for (const Record& r : records) {
        const double due = r.dueAmount.value_or(0);
        // A missing phone counts as empty and a missing due as 0, so a record without a due amount
        // is taken as settled. One without a key is left out because the key is what the booking
        // is given.
        if (r.customerPhone.value_or(QString()) != phone || due == 0 || !r.keyId || r.keyId->isEmpty())
            continue;
        QString label = r.invoiceNumber.value_or(QString());
        // labels does not hold the whole-due text, which onInvoices puts in front later, hence the
        // separate test for it.
        if (labels.contains(label) || label == ShowDuePaymentPopUp2::kWholeDueChoice)
            label += QStringLiteral(" · ") + r.purchaseDate.value_or(QString()).left(16);
        // Three records numbered 12 with the same date come out as "12", "12 · date" and "12 ·
        // date'".
        while (labels.contains(label))
            label += QStringLiteral("'");
        labels << label;
        out.append({label, *r.keyId, due, r.invoiceNumber.value_or(QString())});
    }
    return out;
}

} // namespace

// Built on the first call and kept for the life of the program. The chosen text itself goes into
// the booking, so rewording an entry changes what later payments carry as their type.
const QStringList& paymentTypes() {
    static const QStringList types{s("Espèce (Cash)"), s("Virement bancaire"), s("Carte de crédit ou de débit"),
                                   s("Paiment Mobile"), s("Chèque")};
    return types;
}

// m_supplier reads the member m_party, not the moved-from parameter; this works because m_party is
// declared before it and members are initialised in declaration order.
ShowDuePaymentPopUp2::ShowDuePaymentPopUp2(CustomerModel party, QWidget* parent)
    : QWidget(parent)
    , m_party(std::move(party))
    , m_supplier(m_party.isSupplier())
    , m_chosenPaymentType(paymentTypes().first()) {
    setObjectName(QStringLiteral("duePaymentPage"));
    // The whole due needs no invoice list: with these two set, it can be paid as soon as the
    // profile is there, even while the invoices are loading or after they failed.
    m_dueAmount = partyDue();
    m_choices.append({kWholeDueChoice, QString(), m_dueAmount});

    auto* page = new QWidget;
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);
    // Who pays and what it owes, known before anything loads.
    m_partyLine = new QLabel(page);
    m_partyLine->setObjectName(QStringLiteral("duePartyLine"));
    m_partyLine->setTextFormat(Qt::PlainText);
    QFont partyFont = m_partyLine->font();
    partyFont.setPixelSize(16);
    partyFont.setBold(true);
    m_partyLine->setFont(partyFont);
    m_partyLine->setContentsMargins(20, 14, 20, 0);
    m_partyLine->setText(m_party.customerName + QString::fromUtf8(" · Solde dû : ") + formatMoney(partyDue()));
    pageColumn->addWidget(m_partyLine);
    auto* holder = new QWidget(page);
    pageColumn->addWidget(holder, 1);
    m_stack = new QStackedLayout(holder);
    m_loading = new shell::CardLoaderLottie(80, holder);
    m_error = new QLabel(s("Oups, erreur"), holder);
    m_error->setAlignment(Qt::AlignCenter);
    m_content = new QWidget(holder);
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_error);
    m_stack->addWidget(m_content);

    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(14);
    auto* title = new QLabel(s("Paiement"), m_content);
    QFont titleFont = title->font();
    titleFont.setPixelSize(21);
    titleFont.setBold(true);
    title->setFont(titleFont);
    column->addWidget(title);

    auto* top = new QHBoxLayout;
    m_invoice = new shell::ChoiceField(s("Facture"), QString(), nullptr, m_content);
    m_invoice->setFixedWidth(180);
    connect(m_invoice, &shell::ChoiceField::chosen, this, [this](const QString& label) { chooseInvoice(label); });
    top->addWidget(m_invoice);
    auto* totalBox = new QFrame(m_content);
    totalBox->setStyleSheet(QStringLiteral("QFrame { background: #F1F5F9; border-radius: 8px; }"));
    auto* totalRow = new QHBoxLayout(totalBox);
    totalRow->addWidget(new QLabel(s("Total"), totalBox));
    totalRow->addStretch(1);
    m_total = new QLabel(totalBox);
    m_total->setObjectName(QStringLiteral("dueTotal"));
    totalRow->addWidget(m_total);
    top->addWidget(totalBox, 1);
    column->addLayout(top);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft);
    auto field = [this](const char* hint, bool readOnly) {
        shell::TextField::Options o;
        o.label = s(hint);
        auto* f = new shell::TextField(o, m_content);
        f->setFixedWidth(400);
        f->lineEdit()->setReadOnly(readOnly);
        return f;
    };
    m_received = field("Entrez le montant réçu", false);
    connect(m_received->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& t) { onReceivedEdited(t); });
    m_change = field("Monnaie rendue", true);
    m_remaining = field("Reste à payer", true);
    m_paymentType = new shell::ChoiceField(QString(), QString(), nullptr, m_content);
    m_paymentType->setFixedWidth(400);
    m_paymentType->setChoices(paymentTypes(), m_chosenPaymentType);
    connect(m_paymentType, &shell::ChoiceField::chosen, this,
            [this](const QString& type) { m_chosenPaymentType = type; });
    const auto label = [this](const char* text) {
        auto* l = new QLabel(s(text), m_content);
        l->setFixedWidth(200);
        return l;
    };
    form->addRow(label("Montant réçu"), m_received);
    form->addRow(label("Monnaie rendue"), m_change);
    form->addRow(label("Reste à payer"), m_remaining);
    form->addRow(label("Type de paiement"), m_paymentType);
    column->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Shared by the button and the Escape key. popIfOnTop is used so that the page is not popped
    // from under another one lying over it, such as the receipt.
    const auto cancel = [this] {
        if (auto* nav = shell::Navigator::of(this))
            nav->popIfOnTop(this);
    };
    m_cancel = new shell::ButtonGlobalWithoutIcon(s("Annuler"), filled(0xFFDC2626), cancel, m_content);
    shell::closeOnEscape(this, cancel);
    m_submit = new shell::ButtonGlobalWithoutIcon(
        s("Soumettre"), filled(0xFF2563EB), [this] { submit(); }, m_content);
    m_cancel->setFixedWidth(160);
    m_submit->setFixedWidth(160);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_submit);
    column->addLayout(buttons);
    column->addStretch(1);

    auto* frame = new shell::MainScreenFrame(shell::NavIndex::kDueList, shell::TopBar::Options{}, page, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    // An older profile still counts while it is being refreshed, so a refresh does not take the
    // form away. An error brings the error page even after a profile was held; a plain loading
    // state shows the loader if no profile has come yet.
    const auto onProfile = [this](const AsyncValue<PersonalInformationModel>& value) {
        if (const PersonalInformationModel* p = value.latestValue(); p && (value.hasData() || value.isRefreshing())) {
            m_profile = *p;
            m_stack->setCurrentWidget(m_content);
        } else if (value.hasError()) {
            m_stack->setCurrentWidget(m_error);
        } else if (!m_profile) {
            m_stack->setCurrentWidget(m_loading);
        }
    };
    // watch returns the present state and the lambda gets the later ones; passing the first
    // through the same lambda sets the page without waiting for a change.
    onProfile(profileDetailsProvider().watch(this, onProfile));

    // One of the two lists is watched, according to the party. When value() is null because the
    // list is loading or failed, the empty list handed over is ignored, as onInvoices returns
    // before using it.
    if (m_supplier) {
        const auto onPurchases = [this](const AsyncValue<QList<PurchaseTransactionModel>>& v) {
            onInvoices(v.value() ? openInvoices(*v.value(), m_party.phoneNumber) : QList<InvoiceChoice>{},
                       v.isLoading(), v.hasError());
        };
        onPurchases(purchaseTransitionProvider().watch(this, onPurchases));
    } else {
        const auto onSales = [this](const AsyncValue<QList<SaleTransactionModel>>& v) {
            onInvoices(v.value() ? openInvoices(*v.value(), m_party.phoneNumber) : QList<InvoiceChoice>{},
                       v.isLoading(), v.hasError());
        };
        onSales(transitionProvider().watch(this, onSales));
    }
    // Needed when onInvoices returned early and wrote no total.
    showTotal();
}

// Takes each state of the invoice list. Loading and failure touch the box alone: the choices, the
// chosen one and the typed amount stay as they were.
void ShowDuePaymentPopUp2::onInvoices(const QList<InvoiceChoice>& open, bool loading, bool failed) {
    if (loading) {
        m_invoice->setLoading();
        return;
    }
    if (failed) {
        m_invoice->setFailed(s("Oups, erreur"));
        return;
    }
    m_choices = QList<InvoiceChoice>{{kWholeDueChoice, QString(), partyDue()}};
    m_choices.append(open);
    QStringList labels;
    for (const InvoiceChoice& c : m_choices)
        labels << c.label;
    if (!labels.contains(m_chosen))
        m_chosen = kWholeDueChoice; // the chosen invoice was settled meanwhile
    m_invoice->setChoices(labels, m_chosen);
    // Called even when the choice is the same, because its due may differ in the new list. The
    // label already equals m_chosen, so the typed amount is kept.
    chooseInvoice(m_chosen);
}

// Finds the choice by its label and takes over its due. An unknown label changes neither m_chosen
// nor the due, and the box is put back on the choice in force.
void ShowDuePaymentPopUp2::chooseInvoice(const QString& label) {
    for (const InvoiceChoice& c : m_choices) {
        if (c.label == label) {
            // Compared before m_chosen is overwritten; afterwards the two would be equal and the
            // old amount would stay.
            if (label != m_chosen)
                m_received->setText(QString()); // a new choice starts from a new amount
            m_chosen = label;
            m_dueAmount = c.due;
            break;
        }
    }
    if (!m_invoice->isLoading() && m_invoice->comboBox()->currentText() != m_chosen) {
        QStringList labels;
        for (const InvoiceChoice& c : m_choices)
            labels << c.label;
        m_invoice->showChoice(labels, m_chosen);
    }
    showTotal();
}

void ShowDuePaymentPopUp2::showTotal() {
    m_total->setText(QStringLiteral("XOF ") + moneyText(m_dueAmount));
}

double ShowDuePaymentPopUp2::partyDue() const {
    return toNum(m_party.dueAmount); // as the due list reads it: no number counts as 0
}

// Splits the amount against m_dueAmount, for display; submit reads the typed text again. With 5000
// due, 7000 gives 2000 back and 0 left, 3000 gives 0 back and 2000 left, and 5000 gives 0 for
// both.
void ShowDuePaymentPopUp2::onReceivedEdited(const QString& text) {
    // Read as typed in French: "5 000" is five thousand, "1 500,5" keeps its decimals.
    const std::optional<double> typed = readTypedNumber(text);
    if (!typed || *typed < 0)
        return;
    const double received = *typed;
    if (received > m_dueAmount) {
        m_change->setText(moneyText(received - m_dueAmount));
        m_remaining->setText(QStringLiteral("0"));
    } else {
        m_remaining->setText(moneyText(std::abs(m_dueAmount - received)));
        m_change->setText(QStringLiteral("0"));
    }
}

void ShowDuePaymentPopUp2::lockInput() {
    // From the first request on, a retry books the same payment: its inputs stay as sent.
    m_received->lineEdit()->setReadOnly(true);
    m_invoice->setEnabled(false);
    m_paymentType->setEnabled(false);
}

QCoro::Task<> ShowDuePaymentPopUp2::submit() {
    // The page may be closed while the booking runs; the QPointer then turns null, and the
    // callbacks that use the page test it first.
    QPointer<ShowDuePaymentPopUp2> self(this);
    std::function<bool()> validate = [self] {
        if (!self)
            return false;
        if (self->m_collection && self->m_collection->started())
            return true; // resuming: the checks passed when it started
        // The negated comparison refuses a NaN as well as 0 and negative dues.
        if (!(self->m_dueAmount > 0)) {
            AppOverlay::showError(QString::fromUtf8("Sélectionnez une facture"));
            return false;
        }
        const std::optional<double> received = readTypedNumber(self->m_received->text());
        if (!received || !(*received > 0)) {
            AppOverlay::showError(QString::fromUtf8("Veuillez entrer le montant"));
            return false;
        }
        return true;
    };
    std::function<QCoro::Task<shell::SaveOutcome>()> write = [self]() -> QCoro::Task<shell::SaveOutcome> {
        if (!self)
            co_return shell::SaveOutcome::failed(QString::fromUtf8("Oups, erreur"));
        // A started collection is run again with the input it was made from, since a new one could
        // book the same payment twice. One that has not started is replaced by the form's present
        // values.
        if (!self->m_collection || !self->m_collection->started()) {
            DueCollectionInput input;
            input.party = self->m_party;
            for (const InvoiceChoice& c : self->m_choices) {
                if (c.label == self->m_chosen) {
                    input.invoiceKey = c.key;
                    input.invoiceNumber = c.number;
                }
            }
            input.totalDue = self->m_dueAmount;
            input.received = readTypedNumber(self->m_received->text()).value_or(0);
            input.paymentType = self->m_chosenPaymentType;
            self->m_collection = std::make_shared<DueCollection>(std::move(input));
        }
        self->lockInput();
        // This copy keeps the collection alive across the wait even if the page is destroyed. The
        // page is not touched after co_await, so self needs no second test there.
        std::shared_ptr<DueCollection> collection = self->m_collection;
        const DueCollection::Outcome out = co_await DueCollection::run(collection);
        if (!out.ok)
            co_return shell::SaveOutcome::failed(out.message());
        co_return shell::SaveOutcome::done();
    };
    shell::SaveRun run;
    run.form = this;
    run.button = m_submit;
    run.validate = validate;
    run.write = write;
    run.failureShown = shell::SaveRun::FailureShown::SnackBar;
    run.successText = QString::fromUtf8("Ajouté avec succès");
    // Makes the watching screens read their lists again. It captures nothing, so it does not
    // depend on this page still existing.
    run.refresh = [] {
        allCustomerProvider().invalidate();
        transitionProvider().invalidate();
        purchaseTransitionProvider().invalidate();
        dueTransactionProvider().invalidate();
        profileDetailsProvider().invalidate();
        dailyTransactionProvider().invalidate();
    };
    // Leads on to the receipt instead of popping the page. If no profile is held, the receipt gets
    // an empty one.
    run.close = [self] {
        if (!self || !self->m_collection)
            return;
        // The receipt goes over this page; its "Terminer" comes back to the page under it.
        shell::Navigator* nav = shell::Navigator::of(self);
        QWidget* under = nav ? nav->pageBelow(self) : nullptr;
        const PersonalInformationModel profile = self->m_profile.value_or(PersonalInformationModel());
        shell::pushPage(self, new DueInvoice(self->m_collection->record(), profile, under));
    };
    co_await shell::runSave(std::move(run));
}

} // namespace tindrel
