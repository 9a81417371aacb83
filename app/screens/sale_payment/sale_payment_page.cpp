/*
 * Shows the payment page for one sale: the amount received goes in, change and due are worked out
 * from it, and the sale is stored. Buttons and keys lead to submitSale, which checks the amount
 * and the connection, sends a copy of the record under the page's key, and passes a fully stored
 * sale to finish, where the way it was started decides what comes next. A sale stored with steps
 * left keeps the page open for another press under the same key. m_running holds off a second
 * press while one is at work, and m_ended stops everything once the page is done.
 */
#include "screens/sale_payment/sale_payment_page.h"

#include "core/connectivity.h"
#include "core/platform/printer_detection.h"
#include "core/session.h"
#include "core/util/format.h"
#include "core/util/numbers.h"
#include "model/cart.h"
#include "provider/providers.h"
#include "repository/exact_writes.h"
#include "screens/common/payment_summary.h"
#include "screens/invoice/sale_invoice.h"
#include "screens/invoice_preview/invoice_documents_hook.h"
#include "shell/frame/nav_table.h"
#include "shell/frame/navigator.h"
#include "shell/kit/buttons.h"
#include "shell/kit/form_fields.h"
#include "shell/kit/icons.h"
#include "shell/kit/placeholders.h"
#include "shell/overlay/app_overlay.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tindrel {

using shell::AppOverlay;

namespace {

// The literals hold accented French text, so they are read as UTF-8.
QString s(const char* text) {
    return QString::fromUtf8(text);
}

// The colour is 0xAARRGGBB and its alpha counts: 0xFF2563EB is opaque, while 0x2563EB would come
// out fully transparent.
shell::BoxDecoration filled(QRgb color) {
    shell::BoxDecoration d;
    d.color = QColor::fromRgba(color);
    return d;
}

// How long the error of a save stays: long enough to read which step failed.
constexpr int kFailureMs = 6000;

// Initialising this constant is what registers the opener; nothing reads the value itself, hence
// the maybe_unused. The record, the proforma key and the callback are moved into the new page.
[[maybe_unused]] const bool kInstalled = [] {
    sales::setSalePaymentOpener([](QWidget* context, SaleTransactionModel record, QString proformaKey,
                                   sales::ClosedFn onClosed) {
        shell::pushPage(context, new ShowPaymentPopUp(std::move(record), std::move(proformaKey), std::move(onClosed)));
    });
    return true;
}();

} // namespace

// The order matters: the first entry is the type a new page starts with. The list is built on the
// first call and lives until the program ends, so the reference stays valid.
const QStringList& salePaymentTypes() {
    static const QStringList types{s("Espèce (Cash)"), s("Virement bancaire"), s("Carte de crédit ou de débit"),
                                   s("Paiment Mobile"), s("Chèque")};
    return types;
}

// The key is made once here and kept across failed or partly finished attempts, so a repeated
// press goes out under the same key as the first one.
ShowPaymentPopUp::ShowPaymentPopUp(SaleTransactionModel record, QString proformaKey, sales::ClosedFn onClosed,
                                   QWidget* parent)
    : QWidget(parent)
    , m_record(std::move(record))
    , m_proformaKey(std::move(proformaKey))
    , m_onClosed(std::move(onClosed))
    , m_key(ExactWrites::newKey())
    , m_paymentTypeChosen(salePaymentTypes().first()) {
    setObjectName(QStringLiteral("salePaymentPage"));
    setAutoFillBackground(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* holder = new QWidget(this);
    m_stack = new QStackedLayout(holder);
    m_loading = new shell::CardLoaderLottie(80, holder);
    m_error = new QLabel(s("Oups, erreur"), holder);
    m_error->setAlignment(Qt::AlignCenter);
    // Must come before the profile is watched: the callback below switches to m_content and
    // focuses m_received, and both are set here.
    m_content = buildContent();
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_error);
    m_stack->addWidget(m_content);
    outer->addWidget(holder);

    // Once a profile is held, a later error or reload no longer takes the form away: the error and
    // loading pages show only while m_profile is empty.
    const auto onProfile = [this](const AsyncValue<PersonalInformationModel>& value) {
        if (const PersonalInformationModel* p = value.latestValue(); p && (value.hasData() || value.isRefreshing())) {
            m_profile = *p;
            // Focus moves only when the form first appears. A later profile update must not pull
            // the cursor back to the amount while the cashier is elsewhere.
            const bool wasShown = m_stack->currentWidget() == m_content;
            m_stack->setCurrentWidget(m_content);
            if (!wasShown && isVisible())
                m_received->edit()->setFocus();
        } else if (value.hasError() && !m_profile) {
            m_stack->setCurrentWidget(m_error);
        } else if (!m_profile) {
            m_stack->setCurrentWidget(m_loading);
        }
    };
    // The value that watch returns goes through the same callback, so the right page of the stack
    // is chosen at once and not only at the next change.
    onProfile(profileDetailsProvider().watch(this, onProfile));

    // The page opens with the whole total due.
    showChangeAndDue(0);
}

QWidget* ShowPaymentPopUp::buildContent() {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* inner = new QWidget;
    // Below this width the page scrolls sideways instead of squeezing the two panels.
    inner->setMinimumWidth(750);
    scroll->setWidget(inner);

    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(12);

    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(s("Paiement"), inner);
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    title->setFont(titleFont);
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    m_close = new QToolButton(inner);
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setIcon(shell::kitIcon(shell::KitIcon::Close, QColor(0x33, 0x41, 0x55), 22));
    m_close->setAutoRaise(true);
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

    // Entry panel.
    auto* entry = new QWidget(inner);
    auto* entryColumn = new QVBoxLayout(entry);
    entryColumn->setContentsMargins(0, 0, 0, 0);
    entryColumn->setSpacing(12);
    m_received = new shell::LabelledField(s("Montant réçu"), s("Saisir le montant réçu"), false, entry);
    m_received->edit()->setObjectName(QStringLiteral("receivedEdit"));
    // Only whole amounts can be typed. For a total of 3153.4 the cashier enters 3154 to cover it,
    // which gives 0.6 back. The validator does not hold back text set by code, so onReceivedEdited
    // checks the digits again.
    m_received->edit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_received->edit()));
    m_received->edit()->installEventFilter(this);
    connect(m_received->edit(), &QLineEdit::textChanged, this, [this](const QString& t) { onReceivedEdited(t); });
    m_change = new shell::LabelledField(s("Monnaie rendue"), s("Montant de la monnaie rendue"), false, entry);
    // Change and due are computed, never typed, but submitSale reads both texts back to store
    // them. A change to how they are written here also changes what is sent.
    m_change->edit()->setReadOnly(true);
    m_change->edit()->setFocusPolicy(Qt::NoFocus);
    m_due = new shell::LabelledField(s("Montant dû (Reste à payer)"), s("Montant dû (Reste à payer)"), false, entry);
    m_due->edit()->setReadOnly(true);
    m_due->edit()->setFocusPolicy(Qt::NoFocus);
    for (shell::LabelledField* shown : {m_change, m_due})
        shown->edit()->setStyleSheet(QStringLiteral("QLineEdit{background:#F1F5F9;}"));
    m_paymentType = new shell::ChoiceField(s("Type de paiement"), QString(), nullptr, entry);
    m_paymentType->setChoices(salePaymentTypes(), m_paymentTypeChosen);
    // Tab passes the list by; only a click focuses it, and choosing a type sends the focus back to
    // the amount.
    m_paymentType->comboBox()->setFocusPolicy(Qt::ClickFocus);
    connect(m_paymentType, &shell::ChoiceField::chosen, this, [this](const QString& type) {
        m_paymentTypeChosen = type;
        // Back to the amount, where Enter and Space save.
        m_received->edit()->setFocus();
    });
    entryColumn->addWidget(m_received);
    entryColumn->addWidget(m_change);
    entryColumn->addWidget(m_due);
    entryColumn->addWidget(m_paymentType);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_cancel = new shell::ButtonGlobalWithoutIcon(
        s("Annuler"), filled(0xFFDC2626), [this] { cancel(); }, entry);
    m_onHold = new shell::ButtonGlobalWithoutIcon(
        s("En attente"), filled(0xFF8752EE), [this] { submitSale(SaleWay::OnHold); }, entry);
    m_submit = new shell::ButtonGlobalWithoutIcon(
        s("Soumettre"), filled(0xFF2563EB), [this] { submitSale(SaleWay::Button); }, entry);
    for (QPushButton* b : {m_cancel, m_onHold, m_submit}) {
        b->setFixedWidth(130);
        // Enter and Space belong to the amount field: a focused button would take them.
        b->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(b);
    }
    entryColumn->addLayout(buttons);
    entryColumn->addStretch(1);
    panels->addWidget(entry, 4);

    // Summary panel.
    const qint64 lineCount = m_record.productList ? m_record.productList->size() : 0;
    // "Produit total" counts cart lines, not units: one product sold three times counts as 1, and
    // a record without a list counts as 0. "Montant total" is added up from the lines, while
    // "Total" is the record's own totalAmount, the figure the payment is measured against. The
    // rows are built once and do not follow the typed amount.
    const QList<QPair<QString, QString>> rows{
        {s("Produit total"), QString::number(lineCount)},
        {s("Montant total"), QStringLiteral("XOF ") + getTotalAmount()},
        {s("TVA / TPS"), QStringLiteral("XOF ") + moneyText(m_record.vat.value_or(0))},
        {s("Expédition et service"), QStringLiteral("XOF ") + moneyText(m_record.serviceCharge.value_or(0))},
        {s("Réduction"), QStringLiteral("XOF ") + moneyText(m_record.discountAmount.value_or(0))},
        {s("Total"), QStringLiteral("XOF ") + moneyText(m_record.totalAmount.value_or(0))},
    };
    m_summary = new PaymentSummary(rows, inner);
    auto* summaryHolder = new QVBoxLayout;
    summaryHolder->addWidget(m_summary);
    summaryHolder->addStretch(1);
    panels->addLayout(summaryHolder, 3);

    column->addLayout(panels);
    column->addStretch(1);
    return scroll;
}

QLineEdit* ShowPaymentPopUp::receivedEdit() const {
    return m_received->edit();
}
QLineEdit* ShowPaymentPopUp::changeEdit() const {
    return m_change->edit();
}
QLineEdit* ShowPaymentPopUp::dueEdit() const {
    return m_due->edit();
}

QList<QPair<QString, QString>> ShowPaymentPopUp::summaryRows() const {
    return m_summary->rows();
}

// Each line's price times quantity goes through moneyShown before it is added, so the sum is made
// of the line amounts as that function gives them, not of the raw products. No list gives 0.
QString ShowPaymentPopUp::getTotalAmount() const {
    double sum = 0;
    if (m_record.productList) {
        for (const AddToCartModel& line : *m_record.productList)
            sum += moneyShown(toNum(line.subTotal) * double(line.quantity));
    }
    return moneyText(sum);
}

// Runs on each change of the text, whether typed or set by code.
void ShowPaymentPopUp::onReceivedEdited(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("(^[0-9]*$)"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || !digits.match(trimmed).hasMatch())
        return; // an emptied field leaves the figures as they were
    showChangeAndDue(readDecimalOrZero(trimmed));
}

// Exactly one side can be above zero. With a total of 3153.4, receiving 5000 gives a change of
// 1846.6 and 0 due; receiving 3000 leaves 153.4 due and no change. An exact payment takes the
// second branch and shows zero on both sides.
void ShowPaymentPopUp::showChangeAndDue(double received) {
    const double total = m_record.totalAmount.value_or(0);
    if (received > total) {
        m_change->edit()->setText(moneyText(received - total));
        m_due->edit()->setText(QStringLiteral("0"));
    } else {
        m_due->edit()->setText(moneyText(total - received));
        m_change->edit()->setText(QStringLiteral("0"));
    }
}

// Enter and Space pressed in the amount field start a sale, each with its own way, so finish can
// open the invoice for one and print the ticket for the other.
bool ShowPaymentPopUp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_received->edit() && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's Enter is the one beside the digits a cashier types the
        // amount on: it saves as the main Enter does.
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const bool space = key->key() == Qt::Key_Space;
        if (!enter && !space)
            return QWidget::eventFilter(watched, event);
        // A key-up and a held key's repeat start nothing; none of them reaches
        // the field (a blank is no digit anyway).
        if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
            submitSale(enter ? SaleWay::Enter : SaleWay::Space);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ShowPaymentPopUp::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QPointer<ShowPaymentPopUp> self(this);
    // The focus is set from the event loop, after the show event has been handled. The page may
    // have ended or been hidden by then, so both are checked again.
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible() && !self->m_ended)
            self->m_received->edit()->setFocus();
    });
}

// This stops the mouse only. Enter and Space come through the event filter and are held off by
// m_running and m_ended in submitSale.
void ShowPaymentPopUp::setActionsEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{m_cancel, m_onHold, m_submit, m_close})
        w->setEnabled(enabled);
}

// The amount becomes read-only rather than disabled, because a disabled field would get no key
// presses and Enter or Space could no longer retry. Nothing unlocks the input again, not even a
// failed save.
void ShowPaymentPopUp::lockInput() {
    // From the first request on, a new press stores the same sale: what it stores stays as sent.
    m_received->edit()->setReadOnly(true);
    m_paymentType->setEnabled(false);
}

// Ends the page and calls the opener's callback at most once. The flag is set and the callback
// moved out before it runs, so a call back into this method from there does nothing more. "OK" is
// passed only after the ticket step; cancelling and putting on hold pass an empty text.
void ShowPaymentPopUp::reportClosed(const QString& result) {
    m_ended = true;
    if (m_reported)
        return;
    m_reported = true;
    if (sales::ClosedFn fn = std::move(m_onClosed))
        fn(result);
}

void ShowPaymentPopUp::cancel() {
    if (m_running || m_ended)
        return;
    if (m_stored && m_storedWay) {
        // The sale is stored: leaving must not bring the full cart back, where a
        // new payment would sell it again. End the way it was started.
        finish(*m_storedWay, *m_stored);
        return;
    }
    // When another page lies on top, nothing is popped and nothing reported, so this page stays
    // usable.
    shell::Navigator* nav = shell::Navigator::of(this);
    if (!nav || !nav->popIfOnTop(this))
        return;
    reportClosed(QString());
}

// The page can be destroyed during each wait, so self is tested before members are touched again.
// m_running is set before the first wait, which makes a second press return at once.
QCoro::Task<> ShowPaymentPopUp::submitSale(SaleWay way) {
    if (m_running || m_ended)
        co_return; // one press, one sale
    QPointer<ShowPaymentPopUp> self(this);
    m_running = true;
    setActionsEnabled(false);
    // Gives the actions back on every way out, unless the page ended.
    struct Release {
        QPointer<ShowPaymentPopUp> page;
        ~Release() {
            if (page) {
                page->m_running = false;
                if (!page->m_ended)
                    page->setActionsEnabled(true);
            }
        }
    } release{self};

    // A stored sale only finishes its steps: the amount was checked when it was stored.
    if (!m_stored && way != SaleWay::OnHold) {
        // A sale put on hold skips this check, so an empty amount does not stop it here.
        const CartNotice notice = checkReceived(m_received->edit()->text(), m_record.totalAmount.value_or(0));
        if (notice != CartNotice::None) {
            AppOverlay::showInfo(cartNoticeText(notice));
            co_return;
        }
    }
    // Asked before lockInput, so after an offline press the amount and the payment type can still
    // be changed.
    const bool online = co_await checkInternet();
    if (!self)
        co_return;
    if (!online) {
        AppOverlay::showInfo(kOfflineText);
        co_return;
    }

    SaleOutcome out;
    {
        // The busy notice lasts until the closing brace of this block, so it is gone before finish
        // opens another page.
        shell::BusyScope busy(QStringLiteral("Chargement..."));
        // The receipt printer is known before the ticket or the invoice needs it.
        co_await ReceiptPrinterDetection::shared().loadPrinters();
        if (!self)
            co_return;
        SaleRequest request;
        request.key = m_key;
        // The payment is applied to a copy and m_record stays as it was handed in. A retry
        // therefore starts from the same record instead of adding to an earlier attempt.
        request.record = m_record;
        // The change and due show in the money text ("3 153.4"): stored without its group blanks.
        applyPayment(request.record, PaymentInput{m_received->edit()->text().trimmed(),
                                                  m_change->edit()->text().remove(QLatin1Char(' ')),
                                                  m_due->edit()->text().remove(QLatin1Char(' ')), m_paymentTypeChosen,
                                                  way == SaleWay::OnHold, sellerName()});
        request.way = way;
        request.proformaKey = m_proformaKey;
        lockInput();
        out = co_await tindrel::submitSale(std::move(request));
        if (out.status == SaleOutcome::Status::Busy)
            co_return;
        // Nothing was stored: m_key stays, the input stays locked, and the next press sends the
        // sale again. The message needs no page, so it is shown before self is tested.
        if (!out.stored()) {
            AppOverlay::showError(out.message(), kFailureMs);
            co_return;
        }
        if (out.status == SaleOutcome::Status::Saved)
            AppOverlay::showSuccess(out.message());
        else
            AppOverlay::dismiss();
    }
    if (!self)
        co_return;
    if (out.status == SaleOutcome::Status::SavedWithFailures) {
        // Stored with steps left: the page stays, and the next press (any way)
        // finishes them under the same key.
        m_stored = out.record;
        // The first way wins. If Space stored the sale and Enter later finishes the open steps,
        // finish still runs as Space and prints the ticket.
        if (!m_storedWay)
            m_storedWay = way;
        AppOverlay::showSnackBar(out.message(), AppOverlay::kUntilDismissed, this, shell::SnackTone::Error);
        co_return;
    }
    // An earlier attempt may have left its error bar, which stays until dismissed; the steps it
    // spoke of are now done.
    if (AppOverlay* overlay = AppOverlay::instance(this); overlay && overlay->snackBarVisible())
        overlay->dismissSnackBar();
    m_key = ExactWrites::newKey(); // this sale is done; nothing more is stored under its key
    finish(m_storedWay.value_or(way), out.record);
}

// Reached from submitSale after a complete save, or from cancel when the sale is stored with steps
// left. Each way ends the page, so a second call returns at once.
void ShowPaymentPopUp::finish(SaleWay way, const SaleTransactionModel& record) {
    if (m_ended)
        return;
    const PersonalInformationModel profile = m_profile.value_or(PersonalInformationModel());
    switch (way) {
    case SaleWay::Button:
    case SaleWay::Enter:
        // The invoice over the page; its "Terminer" brings back one fresh point of sale.
        m_ended = true;
        setActionsEnabled(false);
        shell::pushPage(this, new SaleInvoice(record, profile, {.isPosScreen = true, .refreshProfile = true}));
        return;
    case SaleWay::Space: {
        m_ended = true;
        setActionsEnabled(false);
        QPointer<ShowPaymentPopUp> self(this);
        // The record is captured by value because the caller's object may be gone when the timer
        // fires. The timer is bound to the page and is dropped with it.
        QTimer::singleShot(100, this, [self, record] {
            if (self)
                self->printTicketAndClose(record);
        });
        return;
    }
    case SaleWay::OnHold: {
        shell::Navigator* nav = shell::Navigator::of(this);
        reportClosed(QString());
        setActionsEnabled(false);
        const shell::NavEntry& saleList = shell::navEntries().at(shell::NavIndex::kSaleList);
        if (shell::checkPermission(saleList.title)) {
            // The sale list as the one page: nothing of the sale stays beneath it.
            shell::navigateTo(this, saleList);
        } else if (nav) {
            AppOverlay::showError(shell::kAccessRefusedText);
            // This page and the one that opened it go; a fresh point of sale when nothing is left.
            if (nav->depth() > 2) {
                // At depth 3 the two pops leave one page. At depth 2 they would leave none, so the
                // other branch replaces the whole stack.
                nav->pop();
                nav->pop();
            } else {
                nav->replaceAll(QStringLiteral("/posSale"));
            }
        }
        return;
    }
    }
}

// A missing printer function or a failed print shows a message but does not keep the page open:
// the sale is already stored, so the page closes and reports "OK" all the same.
QCoro::Task<> ShowPaymentPopUp::printTicketAndClose(SaleTransactionModel record) {
    QPointer<ShowPaymentPopUp> self(this);
    const PersonalInformationModel profile = m_profile.value_or(PersonalInformationModel());
    const InvoiceTicketPrinter<SaleTransactionModel> printer = invoiceDocuments().saleTicket;
    if (!printer) {
        AppOverlay::showError(kTicketUnavailableText);
    } else {
        bool failed = false;
        try {
            co_await printer(QPointer<QWidget>(this), std::move(record), profile);
        } catch (...) {
            failed = true;
        }
        if (failed)
            AppOverlay::showError(kTicketUnavailableText);
    }
    // The shared profile is marked for a new read before the page check, so this happens even if
    // the page went away during printing.
    profileDetailsProvider().invalidate();
    if (!self)
        co_return;
    // Unlike in cancel, the report below goes out even when the page was not on top and could not
    // be popped.
    if (shell::Navigator* nav = shell::Navigator::of(self))
        nav->popIfOnTop(self);
    // "OK" tells the opener the sale is stored and its cart may go.
    reportClosed(QStringLiteral("OK"));
}

} // namespace tindrel
