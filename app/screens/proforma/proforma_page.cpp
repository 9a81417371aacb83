/*
 * Shows one proforma invoice, editable or read-only, and lets it be printed, shared, saved as a
 * draft or turned into a sale. The constructor builds the bar and a stack with a loader and an
 * error text; the shop profile and, when a key is given, the stored record arrive later, and both
 * lead to showState, which builds the document once they are in. Lines and amounts come from the
 * sale handed in, while the customer's name and phone live in their own editable members.
 * m_running keeps actions from overlapping, and closeWith reports one result to the opener before
 * the page is popped. Coroutines that touch the page after a wait hold it by QPointer, since it
 * may be gone by then.
 */
#include "screens/proforma/proforma_page.h"

#include "core/util/dates.h"
#include "core/util/numbers.h"
#include "provider/providers.h"
#include "repository/exact_writes.h"
#include "repository/proforma_writes.h"
#include "screens/proforma/proforma_actions.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/navigator.h"
#include "shell/kit/buttons.h"
#include "shell/kit/form_fields.h"
#include "shell/kit/icons.h"
#include "shell/kit/placeholders.h"
#include "shell/kit/save_run.h"
#include "shell/overlay/app_overlay.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tindrel {

namespace {

constexpr QRgb kBlue = 0xFF007AD0;
constexpr QRgb kOrange = 0xFFFF9800;
// The document is never laid out narrower than this; in a smaller window the scroll area shows a
// horizontal bar instead of squeezing the table columns.
constexpr int kMinWidth = 900;

const QString kEditorTitle = QStringLiteral("Facture Proforma");

// Plain text format matters here: product, customer and shop texts pass through this helper, and a
// name containing something like <b> must appear as typed instead of being read as rich text by
// QLabel.
QLabel* label(const QString& text, const QString& css, QWidget* parent = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(css);
    return l;
}

// The unit price of a line, which is held in subTotal: buildContent multiplies it by the quantity.
// A JSON number is taken as it is, another kind of value goes through its text form, and an absent
// one counts as 0.
double priceOf(const AddToCartModel& line) {
    if (!line.subTotal)
        return 0;
    if (line.subTotal->is_number())
        return line.subTotal->get<double>();
    return readDecimalOrZero(textualForm(*line.subTotal));
}

// An absent type, an empty one and the literal text "null" all give an empty string, so the page
// shows "Type : " with nothing after it instead of the word null.
QString typeOrNothing(const std::optional<QString>& type) {
    if (!type || type->isEmpty() || *type == QLatin1String("null"))
        return {};
    return *type;
}

// The page's write; takes the page by QPointer and copies what it needs
// first, since the page may close while the requests run.
QCoro::Task<shell::SaveOutcome> writeProforma(QPointer<ProformaPage> page, ProformaModel record,
                                              std::optional<QString> key, std::optional<qint64> pendingCounter,
                                              QString pendingKey, std::function<void(qint64, QString)> keepPending,
                                              std::function<void(ProformaModel)> stored) {
    // There are two paths from here: with a key the stored draft is updated under its own number,
    // without one a new number is taken and a new entry created. The stored and keepPending
    // callbacks run only while the page exists, but the writes go on without it.
    const QString prefix = QStringLiteral("Erreur : ");
    record.status = kProformaDraft;
    // The date is renewed at each save, so an updated draft carries the time of its last save and
    // not that of its creation.
    record.purchaseDate = storedDateTextNow();
    if (key) {
        // A proforma confirmed meanwhile (another till, the list) is never turned back into a draft.
        const ProformaWrites::ReadOne now = co_await ProformaWrites::read(*key);
        if (!now.result.ok())
            co_return shell::SaveOutcome::failed(prefix + proforma::writeFailureText(now.result));
        if (now.record && now.record->confirmed())
            co_return shell::SaveOutcome::failed(
                prefix + QStringLiteral("cette proforma est déjà confirmée, elle ne peut plus être modifiée."));
        // An update takes no new number. It reads the counter's present value and stores it in the
        // record, while proformaNumber stays the one that save() copied from the stored proforma.
        const ProformaWrites::Counter counter = co_await ProformaWrites::readCounter();
        if (!counter.result.ok())
            co_return shell::SaveOutcome::failed(
                prefix + (counter.result.outcome == WriteResult::Outcome::BadInput
                              ? QStringLiteral("le compteur des proformas ne contient pas un nombre entier.")
                              : proforma::writeFailureText(counter.result)));
        record.proformaCounter = counter.value;
        const WriteResult written = co_await ProformaWrites::update(*key, record);
        if (!written.ok())
            co_return shell::SaveOutcome::failed(prefix + proforma::writeFailureText(written));
        // From here the record carries its key, which is what makes the page treat it as stored:
        // numberText shows its number and the next save takes the update path.
        record.key = key;
        if (page)
            stored(record);
        co_return shell::SaveOutcome::done();
    }

    // A new proforma needs two writes, the number first and then the entry. If the second fails
    // the number is already used up, so it is kept for the retry. For example, when 41 was taken
    // and the create failed, the next save arrives with pendingCounter 41, skips takeNumber and
    // creates the entry under 41 again.
    qint64 counter = 0;
    if (pendingCounter) {
        counter = *pendingCounter;
    } else {
        const ProformaWrites::Counter taken = co_await ProformaWrites::takeNumber();
        if (!taken.result.ok())
            co_return shell::SaveOutcome::failed(
                prefix + (taken.result.outcome == WriteResult::Outcome::BadInput
                              ? QStringLiteral("le compteur des proformas ne contient pas un nombre entier.")
                              : proforma::writeFailureText(taken.result)));
        counter = taken.value;
        // The key is chosen before the create and kept together with the number, so a retry
        // addresses the same entry even if the failed attempt did reach the store, and does not
        // leave a second proforma with the same number.
        pendingKey = ExactWrites::newKey();
        // This has to come before the create is awaited: kept only afterwards, the number would be
        // lost to a retry if the create failed.
        if (page)
            keepPending(counter, pendingKey);
    }
    record.proformaCounter = counter;
    record.proformaNumber = proformaNumberText(counter);
    const WriteResult written = co_await ProformaWrites::create(pendingKey, record);
    if (!written.ok())
        co_return shell::SaveOutcome::failed(
            prefix + QStringLiteral("la proforma %1 n'a pas été enregistrée : %2 Réessayez, elle gardera ce numéro.")
                         .arg(record.proformaNumber, proforma::writeFailureText(written)));
    record.key = pendingKey;
    if (page)
        stored(record);
    co_return shell::SaveOutcome::done();
}

// Runs once the payment has answered "OK". Its parameters are values because the caller does not
// await it, so it may outlive both the callback and the page. The proforma is marked even when the
// page has gone; only the closing needs the page. An empty key means there is no stored proforma
// to mark.
QCoro::Task<> finishConfirm(QPointer<ProformaPage> page, QString key) {
    // The payment page's own save has marked it already; this covers the
    // ticket save, which leaves it to the opener. A failure changes nothing.
    if (!key.isEmpty())
        co_await ProformaWrites::confirm(key);
    if (page)
        page->closeWith(QStringLiteral("OK"));
}

} // namespace

// A caller passes either the proforma itself or just its key. With a key alone the record is read
// here and the page waits for it; with a proforma given, the key is not read. Read-only pages get
// no action buttons, neither in the bar nor under the document.
ProformaPage::ProformaPage(SaleTransactionModel sale, std::optional<ProformaModel> proforma, bool readOnly,
                           sales::ClosedFn onClosed, QString proformaKey, QWidget* parent)
    : QWidget(parent)
    , m_sale(std::move(sale))
    , m_proforma(std::move(proforma))
    , m_proformaKey(std::move(proformaKey))
    , m_readOnly(readOnly)
    , m_onClosed(std::move(onClosed)) {
    // Read from m_sale and not from the sale parameter, which has already been moved from. From
    // here on these two members are the customer's current name and phone, and m_sale keeps the
    // original ones.
    m_customerName = proformaCustomerText(m_sale.customerName);
    m_customerPhone = proformaCustomerText(m_sale.customerPhone);
    setObjectName(QStringLiteral("ProformaPage"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#ProformaPage { background: #F3F4F6; }"));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("ProformaBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral("#ProformaBar { background: white; border-bottom: 1px solid #E5E7EB; }"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 10, 16, 10);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setIcon(shell::kitIcon(shell::KitIcon::ArrowBack, QColor(0x11, 0x18, 0x27), 22));
    back->setIconSize(QSize(22, 22));
    back->setToolTip(QStringLiteral("Retour"));
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 6px; padding: 4px; }"
                                       "QToolButton:hover { background: #F3F4F6; }"));
    // An empty result tells the opener that nothing was saved or sold.
    connect(back, &QToolButton::clicked, this, [this] { closeWith(QString()); });
    barRow->addWidget(back);
    barRow->addWidget(label(kEditorTitle, QStringLiteral("font-size: 20px; font-weight: 700; color: #111827;")));
    barRow->addStretch(1);
    if (!m_readOnly) {
        // Buttons added here are also kept in m_actions, through which showState and setBusy
        // switch them on and off together. The back button is left out, so the page can still be
        // left while a save is running.
        const auto add = [&](QPushButton* b, std::function<void()> run) {
            connect(b, &QPushButton::clicked, this, std::move(run));
            barRow->addWidget(b);
            m_actions.append(b);
        };
        add(shell::makeOutlinedButton(QStringLiteral("Imprimer"), bar), [this] { print(); });
        add(shell::makeOutlinedButton(QStringLiteral("Partager"), bar), [this] { share(); });
        add(shell::makeFilledButton(QStringLiteral("Enregistrer"), kOrange, bar), [this] { save(); });
        add(shell::makeFilledButton(QStringLiteral("Confirmer"), kBlue, bar), [this] { confirm(); });
    }
    root->addWidget(bar);

    // The stack starts with the loader and the error text; the document itself is added as a third
    // page by buildContent. It must exist before the reads below start, since their answers end in
    // showState, which switches between these pages.
    m_stack = new QStackedWidget(this);
    m_loader = new QWidget(m_stack);
    auto* loaderBox = new QVBoxLayout(m_loader);
    loaderBox->addWidget(new shell::CardLoaderLottie(80, m_loader), 0, Qt::AlignCenter);
    m_error = label(QStringLiteral("Oups, erreur"), QStringLiteral("font-size: 16px; color: #374151;"), m_stack);
    m_error->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_loader);
    m_stack->addWidget(m_error);
    root->addWidget(m_stack, 1);

    if (!m_proforma && !m_proformaKey.isEmpty()) {
        // Set before the read starts, because a coroutine runs at once up to its first wait: if
        // the read finished without waiting, setting the flag afterwards would leave the page on
        // its loader for good.
        m_storedPending = true;
        loadStored(m_proformaKey);
    }
    // watch hands back the present value and calls the lambda for later ones, so a profile that is
    // already loaded shows the document at once, without waiting for a change.
    onProfile(
        profileDetailsProvider().watch(this, [this](const AsyncValue<PersonalInformationModel>& v) { onProfile(v); }));
}

// Closed by another page (the payment page's on-hold save clears the stack):
// its opener is going too, so nothing is reported.
ProformaPage::~ProformaPage() = default;

QString ProformaPage::money(double amount) {
    return QStringLiteral("XOF ") + proformaAmountText(amount);
}

// The stored number is shown only when the proforma has both a number and a key. A number that was
// taken but whose create failed is therefore not shown yet, and the placeholder for unsaved
// proformas stands in its place, also on prints.
QString ProformaPage::numberText() const {
    return m_proforma && !m_proforma->proformaNumber.isEmpty() && m_proforma->key ? m_proforma->proformaNumber
                                                                                  : kUnsavedProformaNumber;
}

// m_scroll is null until the document is first built, so this is false while loading and on an
// error. save() and confirm() use it as their condition to act.
bool ProformaPage::contentShown() const {
    return m_scroll && m_stack->currentWidget() == m_scroll;
}

QString ProformaPage::stateText() const {
    return m_stack->currentWidget() == m_error ? m_error->text() : QString();
}

QString ProformaPage::typeText() const {
    return m_typeLabel ? m_typeLabel->text() : QString();
}

bool ProformaPage::phoneShown() const {
    // isHidden looks at the label's own flag. isVisible would also be false whenever the page
    // itself is not on screen, even with a phone number set.
    return m_phoneLabel && !m_phoneLabel->isHidden();
}

QList<QStringList> ProformaPage::lineTexts() const {
    // One entry per product line in display order: name, quantity, unit price, line total. Serial
    // numbers are part of the first text, after a line break, although the grid shows them in a
    // label of their own.
    return m_lineTexts;
}

QList<QStringList> ProformaPage::sumTexts() const {
    // Pairs of name and amount in display order, starting with the subtotal and ending with TOTAL;
    // charges that are not above zero have no pair.
    return m_sumTexts;
}

// A failure counts only while no profile has ever arrived. Once one is there, a failed reload
// keeps it and the document stays up, and a value that comes after a failure clears the error.
void ProformaPage::onProfile(const AsyncValue<PersonalInformationModel>& value) {
    if (const PersonalInformationModel* p = value.value()) {
        m_profile = *p;
        m_profileFailed = false;
    } else if (value.hasError() && !m_profile) {
        m_profileFailed = true;
    }
    showState();
}

// Reads the stored proforma for the key given to the constructor. The record supplies only the
// number and the key; the lines, amounts and customer on the page still come from the sale.
QCoro::Task<> ProformaPage::loadStored(QString key) {
    QPointer<ProformaPage> self(this);
    const ProformaWrites::ReadOne one = co_await ProformaWrites::read(key);
    if (!self)
        co_return;
    m_storedPending = false;
    if (one.result.ok() && one.record) {
        m_proforma = one.record;
    } else if (one.result.ok()) {
        // Deleted meanwhile: shown and saved as a new proforma, never written over a gone key.
        m_proforma.reset();
        m_proformaKey.clear();
    } else {
        m_storedFailed = true;
        shell::AppOverlay::showError(QStringLiteral("Erreur : ") + proforma::writeFailureText(one.result));
    }
    showState();
}

// Chooses what the stack shows from the flags, and is called after each profile or record answer,
// in whatever order they come. Failure is tested before waiting, so one failed read shows the
// error even while the other is still pending.
void ProformaPage::showState() {
    if (m_profileFailed || m_storedFailed) {
        m_stack->setCurrentWidget(m_error);
        for (QPushButton* b : m_actions)
            b->setEnabled(false);
        return;
    }
    if (!m_profile || m_storedPending) {
        m_stack->setCurrentWidget(m_loader);
        return;
    }
    buildContent();
    // This also runs when the profile is reloaded at the end of a save, so the buttons follow
    // m_running; enabling them outright would allow a second save during the first. It comes after
    // buildContent so that the buttons just added there are covered too.
    for (QPushButton* b : m_actions)
        b->setEnabled(!m_running);
}

// Builds the document once and afterwards only brings it to the front. m_profile must be set,
// which showState checks first. Running the body twice would also append to m_lineTexts,
// m_sumTexts and m_actions again and double their entries.
void ProformaPage::buildContent() {
    if (m_content) {
        // The profile was read again (after a save): only the shop's texts could change.
        m_stack->setCurrentWidget(m_scroll);
        return;
    }
    auto* scroll = new QScrollArea(m_stack);
    m_scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("ProformaHolder"));
    holder->setStyleSheet(QStringLiteral("#ProformaHolder { background: #F3F4F6; }"));
    holder->setMinimumWidth(kMinWidth);
    auto* holderBox = new QVBoxLayout(holder);
    holderBox->setContentsMargins(24, 20, 24, 24);

    m_content = new QWidget(holder);
    m_content->setObjectName(QStringLiteral("ProformaCard"));
    m_content->setAttribute(Qt::WA_StyledBackground, true);
    m_content->setStyleSheet(
        QStringLiteral("#ProformaCard { background: white; border: 1px solid #E5E7EB; border-radius: 10px; }"));
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 20);
    m_contentLayout->setSpacing(14);
    holderBox->addWidget(m_content);
    holderBox->addStretch(1);
    scroll->setWidget(holder);
    m_stack->addWidget(scroll);

    const PersonalInformationModel& shop = *m_profile;

    // The blue head.
    auto* head = new QWidget(m_content);
    head->setObjectName(QStringLiteral("ProformaHead"));
    head->setAttribute(Qt::WA_StyledBackground, true);
    head->setStyleSheet(QStringLiteral(
        "#ProformaHead { background: #007AD0; border-top-left-radius: 10px; border-top-right-radius: 10px; }"));
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(24, 18, 24, 18);
    auto* shopColumn = new QVBoxLayout;
    shopColumn->setSpacing(2);
    shopColumn->addWidget(
        label(shop.companyName, QStringLiteral("color: white; font-size: 20px; font-weight: 700;"), head));
    if (!shop.countryName.isEmpty())
        shopColumn->addWidget(label(shop.countryName, QStringLiteral("color: #E0F2FE; font-size: 13px;"), head));
    if (!shop.phoneNumberText().isEmpty())
        shopColumn->addWidget(label(shop.phoneNumberText(), QStringLiteral("color: #E0F2FE; font-size: 13px;"), head));
    headRow->addLayout(shopColumn);
    headRow->addStretch(1);
    auto* idColumn = new QVBoxLayout;
    idColumn->setSpacing(4);
    auto* badge = label(QStringLiteral("PROFORMA"),
                        QStringLiteral("background: #FF9800; color: white; font-weight: 700; font-size: 13px; "
                                       "padding: 4px 12px; border-radius: 4px;"),
                        head);
    idColumn->addWidget(badge, 0, Qt::AlignRight);
    m_number = label(numberText(), QStringLiteral("color: white; font-size: 18px; font-weight: 700;"), head);
    m_number->setObjectName(QStringLiteral("proformaNumber"));
    idColumn->addWidget(m_number, 0, Qt::AlignRight);
    // The head shows today's date and not the stored one; print() and share() put the current date
    // on their documents as well.
    const QDate today = QDate::currentDate();
    idColumn->addWidget(label(QStringLiteral("Date : %1/%2/%3").arg(today.day()).arg(today.month()).arg(today.year()),
                              QStringLiteral("color: #E0F2FE; font-size: 13px;"), head),
                        0, Qt::AlignRight);
    headRow->addLayout(idColumn);
    m_contentLayout->addWidget(head);

    // The customer.
    auto* customer = new QWidget(m_content);
    auto* customerBox = new QVBoxLayout(customer);
    customerBox->setContentsMargins(24, 0, 24, 0);
    customerBox->setSpacing(3);
    auto* billedRow = new QHBoxLayout;
    billedRow->addWidget(label(QStringLiteral("Facturé à"),
                               QStringLiteral("color: #6B7280; font-size: 13px; font-weight: 600;"), customer));
    auto* edit = shell::makeTextButton(QStringLiteral("Éditer"), kBlue, customer);
    edit->setObjectName(QStringLiteral("editCustomer"));
    connect(edit, &QPushButton::clicked, this, [this] { editCustomer(); });
    billedRow->addWidget(edit);
    billedRow->addStretch(1);
    customerBox->addLayout(billedRow);
    m_nameLabel = label(QString(), QStringLiteral("font-size: 16px; font-weight: 700; color: #111827;"), customer);
    m_phoneLabel = label(QString(), QStringLiteral("font-size: 13px; color: #374151;"), customer);
    // Filled once, as the customer dialog changes only the name and phone. Those two labels start
    // empty and get their texts from refreshCustomer, which also hides an empty phone line.
    m_typeLabel = label(QStringLiteral("Type : ") + typeOrNothing(m_sale.customerType),
                        QStringLiteral("font-size: 13px; color: #374151;"), customer);
    customerBox->addWidget(m_nameLabel);
    customerBox->addWidget(m_phoneLabel);
    customerBox->addWidget(m_typeLabel);
    m_contentLayout->addWidget(customer);
    refreshCustomer();

    // The lines.
    auto* table = new QWidget(m_content);
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(24, 0, 24, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(0);
    const QList<int> stretches{4, 1, 2, 2};
    for (int c = 0; c < stretches.size(); ++c)
        grid->setColumnStretch(c, stretches[c]);
    const QString headCss = QStringLiteral("background: #F3F4F6; color: #374151; font-weight: 700; font-size: "
                                           "13px; padding: 8px 6px; border-bottom: 1px solid #E5E7EB;");
    const QList<Qt::Alignment> aligns{Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignRight};
    const QStringList heads{QStringLiteral("Produit"), QStringLiteral("Qté"), QStringLiteral("Prix unit."),
                            QStringLiteral("Sous-total")};
    // Replaces the 12 pixels set above. With no gap between columns the grey backgrounds and
    // bottom borders of the heading cells join into one band; the cells' own padding keeps the
    // texts apart.
    grid->setHorizontalSpacing(0);
    for (int c = 0; c < heads.size(); ++c) {
        auto* h = label(heads[c], headCss, table);
        h->setAlignment(aligns[c] | Qt::AlignVCenter);
        grid->addWidget(h, 0, c);
    }
    const QString cellCss = QStringLiteral("font-size: 13px; color: #111827; padding: 8px 6px;");
    double subtotal = 0;
    int row = 1;
    // Row 0 holds the headings, so products start at row 1. A sale without a list gives no rows
    // and a subtotal of 0.
    for (const AddToCartModel& line : m_sale.productList.value_or(QList<AddToCartModel>())) {
        const double price = priceOf(line);
        // The line total is worked out here from unit price and quantity: 1500 with a quantity of
        // 3 gives 4500, which is added to the subtotal. The TOTAL further down is not the result
        // of this sum but the sale's own totalAmount.
        const double lineTotal = price * double(line.quantity);
        subtotal += lineTotal;
        QString name = line.productName.value_or(QString());
        const QStringList serials = line.serialNumbers();
        QString nameCell = name;
        if (!serials.isEmpty())
            nameCell += QStringLiteral("\nS/N : ") + serials.join(QStringLiteral(", "));
        const QStringList texts{nameCell, QString::number(line.quantity), money(price), money(lineTotal)};
        m_lineTexts.append(texts);
        for (int c = 0; c < texts.size(); ++c) {
            const bool bold = c == 0 || c == 3;
            QString text = texts[c];
            QString serialsText;
            // Splits the first text again for display: "Lamp\nS/N : A1, A2" becomes a bold "Lamp"
            // and a smaller grey "S/N : A1, A2". The joined form stays in m_lineTexts.
            if (c == 0 && !serials.isEmpty()) {
                text = name;
                serialsText = nameCell.section(QLatin1Char('\n'), 1);
            }
            auto* cell = label(text, cellCss + (bold ? QStringLiteral("font-weight: 700;") : QString()), table);
            cell->setAlignment(aligns[c] | Qt::AlignVCenter);
            if (serialsText.isEmpty()) {
                grid->addWidget(cell, row, c);
                continue;
            }
            // The serial numbers on their own line, under the name, not bold.
            auto* both = new QWidget(table);
            auto* column = new QVBoxLayout(both);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            // The bottom padding is dropped and taken over by the serials label, which keeps the
            // two close together while the row keeps its 8 pixels above and below.
            cell->setStyleSheet(
                QStringLiteral("font-size: 13px; color: #111827; font-weight: 700; padding: 8px 6px 0 6px;"));
            column->addWidget(cell);
            column->addWidget(
                label(serialsText, QStringLiteral("font-size: 12px; color: #6B7280; padding: 2px 6px 8px 6px;"), both));
            grid->addWidget(both, row, c);
        }
        ++row;
    }
    m_contentLayout->addWidget(table);

    // The sums.
    auto* sums = new QWidget(m_content);
    auto* sumsRow = new QHBoxLayout(sums);
    sumsRow->setContentsMargins(24, 0, 24, 0);
    sumsRow->addStretch(1);
    auto* box = new QWidget(sums);
    box->setFixedWidth(320);
    auto* boxLayout = new QGridLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setVerticalSpacing(6);
    int sumRow = 0;
    // Adds one row and moves sumRow on, so rows that are left out leave no gap. With a discount
    // but no tax or service, the subtotal takes row 0, the discount row 1 and the total row 2.
    const auto addSum = [&](const QString& name, const QString& value) {
        m_sumTexts.append({name, value});
        boxLayout->addWidget(label(name, QStringLiteral("font-size: 13px; color: #374151;"), box), sumRow, 0);
        auto* v = label(value, QStringLiteral("font-size: 13px; color: #111827;"), box);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        boxLayout->addWidget(v, sumRow++, 1);
    };
    addSum(QStringLiteral("Sous-total"), money(subtotal));
    // Missing amounts count as 0, and only those above 0 get a row. The discount is held as a
    // positive amount, so its minus sign is put in front of the text.
    const double vat = m_sale.vat.value_or(0);
    const double service = m_sale.serviceCharge.value_or(0);
    const double discount = m_sale.discountAmount.value_or(0);
    if (vat > 0)
        addSum(QStringLiteral("TVA / TPS"), money(vat));
    if (service > 0)
        addSum(QStringLiteral("Expédition & service"), money(service));
    if (discount > 0)
        addSum(QStringLiteral("Réduction"), QStringLiteral("- ") + money(discount));
    auto* total = new QWidget(box);
    total->setObjectName(QStringLiteral("ProformaTotal"));
    total->setAttribute(Qt::WA_StyledBackground, true);
    total->setStyleSheet(QStringLiteral("#ProformaTotal { background: #007AD0; border-radius: 6px; }"));
    auto* totalRow = new QHBoxLayout(total);
    totalRow->setContentsMargins(12, 8, 12, 8);
    // Taken from the sale as it stands, so the page shows the same total that saleForPayment hands
    // on and, when present, that save() writes.
    const QString totalText = money(m_sale.totalAmount.value_or(0));
    m_sumTexts.append({QStringLiteral("TOTAL"), totalText});
    totalRow->addWidget(label(QStringLiteral("TOTAL"), QStringLiteral("color: white; font-weight: 700;"), total));
    totalRow->addStretch(1);
    totalRow->addWidget(label(totalText, QStringLiteral("color: white; font-weight: 700; font-size: 15px;"), total));
    boxLayout->addWidget(total, sumRow, 0, 1, 2);
    sumsRow->addWidget(box);
    m_contentLayout->addWidget(sums);

    auto* note =
        label(QStringLiteral("Ce document est une facture pro forma et ne constitue pas une facture officielle."),
              QStringLiteral("font-size: 11px; font-style: italic; color: #6B7280;"), m_content);
    note->setContentsMargins(24, 0, 24, 0);
    m_contentLayout->addWidget(note);

    if (!m_readOnly) {
        auto* buttons = new QHBoxLayout;
        buttons->setContentsMargins(24, 0, 24, 0);
        buttons->addStretch(1);
        // These buttons join the bar's in m_actions, so both sets are disabled together during a
        // save. Cancel is among them, unlike the back button in the bar.
        const auto add = [&](QPushButton* b, std::function<void()> run) {
            connect(b, &QPushButton::clicked, this, std::move(run));
            buttons->addWidget(b);
            m_actions.append(b);
        };
        add(shell::makeTextButton(QStringLiteral("Annuler"), 0xFF6B7280, m_content), [this] { closeWith(QString()); });
        add(shell::makeOutlinedButton(QStringLiteral("Imprimer"), m_content), [this] { print(); });
        add(shell::makeOutlinedButton(QStringLiteral("Partager"), m_content), [this] { share(); });
        add(shell::makeFilledButton(QStringLiteral("Enregistrer"), kOrange, m_content), [this] { save(); });
        add(shell::makeFilledButton(QStringLiteral("Confirmer la vente"), kBlue, m_content), [this] { confirm(); });
        m_contentLayout->addLayout(buttons);
    }
    m_stack->setCurrentWidget(scroll);
}

// Does nothing until the document is built; buildContent calls it after creating the labels, so
// whatever the name and phone are by then is what appears.
void ProformaPage::refreshCustomer() {
    if (!m_nameLabel)
        return;
    m_nameLabel->setText(m_customerName);
    m_phoneLabel->setText(m_customerPhone);
    m_phoneLabel->setVisible(!m_customerPhone.isEmpty());
}

// A name that is empty or only spaces becomes "Indéfini", while an empty phone stays empty and its
// label is hidden. The change lives in the page's members alone until the proforma is saved or
// sold.
void ProformaPage::applyCustomer(const QString& name, const QString& phone) {
    const QString trimmed = name.trimmed();
    m_customerName = trimmed.isEmpty() ? QStringLiteral("Indéfini") : trimmed;
    m_customerPhone = phone.trimmed();
    refreshCustomer();
}

QCoro::Task<> ProformaPage::editCustomer() {
    QPointer<ProformaPage> self(this);
    const QString name = m_customerName;
    const QString phone = m_customerPhone;
    // The builder works on copies of the name and phone, so it does not reach into the page.
    // Validating closes the dialog with a list of two texts, name then phone; cancelling closes it
    // without a value.
    shell::DialogBuilder builder = [name, phone](shell::DialogPage* page) -> QWidget* {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        auto* nameField = new shell::LabelledField(QStringLiteral("Nom du client"), QString(), false, content);
        nameField->edit()->setText(name);
        nameField->setObjectName(QStringLiteral("customerNameField"));
        auto* phoneField = new shell::LabelledField(QStringLiteral("Téléphone"), QString(), false, content);
        phoneField->edit()->setText(phone);
        phoneField->edit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        phoneField->setObjectName(QStringLiteral("customerPhoneField"));
        column->addWidget(nameField);
        column->addWidget(phoneField);
        auto* cancel = shell::makeTextButton(QStringLiteral("Annuler"), 0xFF6B7280);
        auto* ok = shell::makeFilledButton(QStringLiteral("Valider"), kBlue);
        ok->setObjectName(QStringLiteral("validateCustomer"));
        QObject::connect(cancel, &QPushButton::clicked, page, [page] { page->close(); });
        QObject::connect(ok, &QPushButton::clicked, page, [page, nameField, phoneField] {
            page->close(QStringList{nameField->text(), phoneField->text()});
        });
        // Enter in the phone field goes through the button's click, so both ways of validating
        // share the same handler.
        QObject::connect(phoneField->edit(), &QLineEdit::returnPressed, ok, &QPushButton::click);
        shell::AppDialog::Options options;
        options.title = QStringLiteral("Infos client");
        options.content = content;
        options.icon = shell::KitIcon::Info;
        options.color = kBlue;
        options.actions = {cancel, ok};
        return new shell::AppDialog(options);
    };
    const QVariant answer = co_await shell::showAppDialog(builder, this);
    // An invalid answer means the dialog was left without validating, and the customer stays as it
    // was. The page is checked first because it may have closed while the dialog was open.
    if (!self || !answer.isValid())
        co_return;
    const QStringList fields = answer.toStringList();
    if (fields.size() == 2)
        self->applyCustomer(fields[0], fields[1]);
}

// The sale handed to the payment page: the customer's name and phone as edited here, the rest from
// the sale this page was opened with, except the date. A missing product list becomes an empty
// one.
SaleTransactionModel ProformaPage::saleForPayment() const {
    SaleTransactionModel r;
    r.customerName = m_customerName;
    r.customerPhone = m_customerPhone;
    r.customerType = m_sale.customerType;
    r.invoiceNumber = m_sale.invoiceNumber;
    // The sale happens now: it belongs to today's sales, journal and reports,
    // whenever the proforma was last saved.
    r.purchaseDate = storedDateTextNow();
    r.totalAmount = m_sale.totalAmount;
    r.vat = m_sale.vat;
    r.serviceCharge = m_sale.serviceCharge;
    r.discountAmount = m_sale.discountAmount;
    r.productList = m_sale.productList.value_or(QList<AddToCartModel>());
    return r;
}

void ProformaPage::setBusy(bool busy) {
    m_running = busy;
    for (QPushButton* b : m_actions)
        b->setEnabled(!busy);
}

// Copies what is on the page into a record, then lets runSave drive the write. It returns false
// without doing anything while another action runs, on a read-only page, or before the document is
// shown.
QCoro::Task<bool> ProformaPage::save() {
    if (m_running || m_readOnly || !contentShown())
        co_return false;
    QPointer<ProformaPage> self(this);
    ProformaModel record;
    record.customerName = m_customerName;
    record.customerPhone = m_customerPhone;
    record.customerType = proformaCustomerType(m_sale.customerType);
    record.productList = m_sale.productList.value_or(QList<AddToCartModel>());
    record.totalAmount = m_sale.totalAmount.value_or(0);
    record.discountAmount = m_sale.discountAmount.value_or(0);
    record.serviceCharge = m_sale.serviceCharge.value_or(0);
    record.vat = m_sale.vat.value_or(0);
    std::optional<QString> key;
    // A key decides between update and create in writeProforma. The stored number is copied along
    // with it, because the update path does not set one.
    if (m_proforma && m_proforma->key) {
        key = m_proforma->key;
        record.proformaNumber = m_proforma->proformaNumber;
    }
    const std::optional<qint64> pendingCounter = m_pendingCounter;
    const QString pendingKey = m_pendingKey;
    // Called between taking the number and creating the entry, it leaves both on the page for the
    // next save() to pass back in. After a successful write, stored clears them, since the
    // record's own key takes over.
    std::function<void(qint64, QString)> keepPending = [self](qint64 counter, QString k) {
        if (self) {
            self->m_pendingCounter = counter;
            self->m_pendingKey = k;
        }
    };
    std::function<void(ProformaModel)> stored = [self](ProformaModel p) {
        if (!self)
            return;
        self->m_proforma = p;
        self->m_pendingCounter.reset();
        self->m_pendingKey.clear();
        if (self->m_number)
            self->m_number->setText(self->numberText());
    };

    setBusy(true);
    shell::SaveRun run;
    run.form = this;
    run.busyText = QStringLiteral("Enregistrement…");
    run.write = [self, record, key, pendingCounter, pendingKey, keepPending, stored]() {
        return writeProforma(self, record, key, pendingCounter, pendingKey, keepPending, stored);
    };
    run.successText = QStringLiteral("Proforma enregistrée !");
    // The reloaded profile comes back through onProfile while the document is already built, so
    // nothing is rebuilt.
    run.refresh = [] { profileDetailsProvider().invalidate(); };
    run.close = [self] {
        if (self)
            self->closeWith(QStringLiteral("SAVED"));
    };
    const bool ok = co_await shell::runSave(std::move(run));
    // A page that has already reported is about to be popped, so its buttons stay disabled.
    // Otherwise, as after a failed write, they come back and the user can retry.
    if (self && !self->m_reported)
        self->setBusy(false);
    co_return ok;
}

// Turns the proforma into a sale by opening the payment page. A stored one is read again first, as
// it may have been confirmed or deleted since it was opened; one without a key goes straight to
// payment, with an empty key.
QCoro::Task<> ProformaPage::confirm() {
    if (m_running || m_readOnly || !contentShown())
        co_return;
    QPointer<ProformaPage> self(this);
    QString key = m_proforma && m_proforma->key ? *m_proforma->key : QString();
    if (!key.isEmpty()) {
        setBusy(true);
        ProformaWrites::ReadOne now;
        {
            shell::BusyScope busy(QStringLiteral("Chargement..."));
            now = co_await ProformaWrites::read(key);
        }
        if (!self)
            co_return;
        // Released before the payment page opens, so the buttons work again if the user comes back
        // without paying.
        setBusy(false);
        if (!now.result.ok()) {
            shell::AppOverlay::showError(QStringLiteral("Erreur : ") + proforma::writeFailureText(now.result));
            co_return;
        }
        if (now.record && now.record->confirmed()) {
            // One proforma makes one sale.
            shell::AppOverlay::showError(QStringLiteral("Cette proforma est déjà confirmée en vente."));
            co_return;
        }
        if (!now.record)
            key.clear(); // deleted meanwhile: the sale is made, no proforma entry is written back
    }
    // Only "OK" marks the proforma and closes this page; with another result it stays open as it
    // was. The key is captured by value, so clearing it above for a deleted proforma also keeps
    // finishConfirm from writing to it.
    sales::ClosedFn onClosed = [self, key](const QString& result) {
        if (result == QLatin1String("OK"))
            finishConfirm(self, key);
    };
    sales::openSalePayment(this, saleForPayment(), key, onClosed);
}

// Printing needs no prior save: the document is made from the sale and the customer as edited, and
// carries the unsaved placeholder when there is no stored number. share() builds its document in
// the same way.
QCoro::Task<> ProformaPage::print() {
    if (!m_profile || m_running)
        co_return;
    const ProformaDocument document =
        ProformaDocument::ofEditor(m_sale, m_customerName, m_customerPhone, numberText(), QDate::currentDate());
    co_await proforma::printProforma(document, *m_profile, proforma::kEditorErrors.print);
}

QCoro::Task<> ProformaPage::share() {
    if (!m_profile || m_running)
        co_return;
    const ProformaDocument document =
        ProformaDocument::ofEditor(m_sale, m_customerName, m_customerPhone, numberText(), QDate::currentDate());
    co_await proforma::shareProforma(document, *m_profile, proforma::kEditorErrors.share);
}

// Reports to the opener once and then leaves. The result is empty for back or cancel, "SAVED"
// after a save and "OK" after a sale; m_reported makes later calls do nothing, for instance a
// second click before the page is gone.
void ProformaPage::closeWith(const QString& result) {
    if (m_reported)
        return;
    m_reported = true;
    // A local copy, so the callback being run does not live in a page that the opener's answer
    // might destroy.
    const sales::ClosedFn report = m_onClosed;
    QPointer<ProformaPage> self(this);
    // Popped once it is the top page again (the payment page that answered may still be closing).
    QTimer::singleShot(0, [self] {
        if (!self)
            return;
        if (shell::Navigator* nav = shell::Navigator::of(self))
            nav->popIfOnTop(self);
    });
    if (report)
        report(result);
}

namespace {

// Registers the editor's opener when the program's static objects are initialised, so sales code
// can open this page without including it. The opener passes a key and no proforma, which makes
// the constructor read the stored record. The constant exists only to run the lambda.
[[maybe_unused]] const bool kInstalled = [] {
    sales::setProformaEditorOpener([](QWidget* context, SaleTransactionModel record, QString proformaKey, bool readOnly,
                                      sales::ClosedFn onClosed) {
        shell::pushPage(context, new ProformaPage(std::move(record), std::nullopt, readOnly, std::move(onClosed),
                                                  std::move(proformaKey)));
    });
    return true;
}();

} // namespace

} // namespace tindrel
