/*
 * Shows the stored proformas as a searchable table and runs the actions on each row: preview,
 * print, share, edit, delete and confirm as a sale. A load fills the record list, the search turns
 * it into a list of indexes, and one method picks what is on screen: error, loader, empty notice
 * or rows. Rows are rebuilt from those indexes, and their buttons carry the record index back to
 * the actions. Actions that wait on the server or a dialog hold a guarded pointer to the page and
 * test it before touching the page again, since it may have been closed meanwhile.
 */
#include "screens/proforma/proforma_list_page.h"

#include "core/util/dates.h"
#include "provider/providers.h"
#include "repository/proforma_writes.h"
#include "screens/proforma/proforma_actions.h"
#include "screens/proforma/proforma_page.h"
#include "screens/sale_hooks/sale_hooks.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/navigator.h"
#include "shell/kit/buttons.h"
#include "shell/kit/icons.h"
#include "shell/kit/placeholders.h"
#include "shell/overlay/app_overlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tindrel {

namespace {

// Least width of the table; in a narrower window the scroll area scrolls sideways instead of
// squeezing the columns.
constexpr int kMinWidth = 1000;
// Column weights shared by the header and the rows, which is what lines them up. They add up to
// 14, so the client column gets about 3/14 of the width. A new column needs an entry here and in
// the titles and alignments of showRows().
const QList<int> kStretches{2, 3, 2, 2, 1, 4};

// The tips also identify the buttons: actionTips() returns them and actionButton() searches by
// them, so they must stay different from each other within a row.
const QString kPreviewTip = QStringLiteral("Aperçu");
const QString kPrintTip = QStringLiteral("Imprimer");
const QString kShareTip = QStringLiteral("Partager (WhatsApp, Mail…)");
const QString kEditTip = QStringLiteral("Modifier");
const QString kDoneTip = QStringLiteral("Déjà confirmée");
const QString kDeleteTip = QStringLiteral("Supprimer");
const QString kConfirmTip = QStringLiteral("Confirmer → Vente");

QLabel* label(const QString& text, const QString& css, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    // Without this QLabel guesses the format, and a customer name containing tags would be drawn
    // as rich text instead of as typed.
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(css);
    return l;
}

QToolButton* iconButton(shell::KitIcon icon, QRgb color, const QString& tip, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setIcon(shell::kitIcon(icon, QColor::fromRgba(color), 20));
    b->setIconSize(QSize(20, 20));
    b->setToolTip(tip);
    // The button has no text, so the tip also serves as its name for screen readers.
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(34, 34);
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 6px; background: transparent; }"
                                    "QToolButton:hover { background: #F3F4F6; }"));
    return b;
}

// After the ticket save, which leaves the marking to the opener; a failure
// leaves what the payment page's own save wrote.
QCoro::Task<> markConfirmed(QPointer<ProformaListPage> page, QString key) {
    // The key is held by value, so the marking goes on even when the page has been closed; only
    // the reload needs the page. The reload follows a failed marking too, and then shows the
    // status the server still holds.
    co_await ProformaWrites::confirm(key);
    if (page)
        page->load();
}

} // namespace

ProformaListPage::ProformaListPage(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ProformaListPage"));
    // A QWidget subclass does not paint a style sheet background without this attribute. The
    // selector by object name keeps the style from spreading to the child widgets.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#ProformaListPage { background: #F3F4F6; }"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("ProformaListBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral("#ProformaListBar { background: white; border-bottom: 1px solid #E5E7EB; }"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 10, 16, 10);
    auto* back = iconButton(shell::KitIcon::ArrowBack, 0xFF111827, QStringLiteral("Retour"), bar);
    connect(back, &QToolButton::clicked, this, [this] {
        if (auto* nav = shell::Navigator::of(this))
            nav->popIfOnTop(this);
    });
    barRow->addWidget(back);
    barRow->addWidget(label(QStringLiteral("Factures Proforma"),
                            QStringLiteral("font-size: 20px; font-weight: 700; color: #111827;"), bar));
    barRow->addStretch(1);
    m_search = new QLineEdit(bar);
    m_search->setPlaceholderText(QStringLiteral("Rechercher n° ou client…"));
    m_search->setFixedWidth(260);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #D1D5DB; border-radius: 8px; padding: 7px "
                                           "10px; background: white; font-size: 13px; }"));
    connect(m_search, &QLineEdit::textChanged, this, &ProformaListPage::setSearch);
    barRow->addWidget(m_search);
    auto* refresh = iconButton(shell::KitIcon::Refresh, 0xFF007AD0, QStringLiteral("Actualiser"), bar);
    // The returned task is dropped on purpose in handlers like this one: a QCoro task starts at
    // once and runs on without its handle, which is why load() has to check that the page still
    // exists.
    connect(refresh, &QToolButton::clicked, this, [this] { load(); });
    barRow->addWidget(refresh);
    root->addWidget(bar);

    m_stack = new QStackedWidget(this);
    m_loader = new QWidget(m_stack);
    auto* loaderBox = new QVBoxLayout(m_loader);
    loaderBox->addWidget(new shell::CardLoaderLottie(80, m_loader), 0, Qt::AlignCenter);
    m_error = label(QStringLiteral("Oups, erreur"), QStringLiteral("font-size: 16px; color: #374151;"), m_stack);
    m_error->setAlignment(Qt::AlignCenter);

    m_empty = new QWidget(m_stack);
    auto* emptyBox = new QVBoxLayout(m_empty);
    emptyBox->addStretch(1);
    auto* emptyTitle = label(QStringLiteral("Aucune facture proforma"),
                             QStringLiteral("font-size: 18px; font-weight: 700; color: #111827;"), m_empty);
    emptyTitle->setAlignment(Qt::AlignCenter);
    auto* emptyText = label(QStringLiteral("Les proformas enregistrées depuis le POS apparaîtront ici."),
                            QStringLiteral("font-size: 13px; color: #6B7280;"), m_empty);
    emptyText->setAlignment(Qt::AlignCenter);
    auto* again = shell::makeFilledButton(QStringLiteral("Actualiser"), 0xFF007AD0, m_empty);
    connect(again, &QPushButton::clicked, this, [this] { load(); });
    emptyBox->addWidget(emptyTitle);
    emptyBox->addWidget(emptyText);
    emptyBox->addSpacing(12);
    emptyBox->addWidget(again, 0, Qt::AlignCenter);
    emptyBox->addStretch(2);

    auto* scroll = new QScrollArea(m_stack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("ProformaRows"));
    m_list->setStyleSheet(QStringLiteral("#ProformaRows { background: #F3F4F6; }"));
    // The scroll area resizes this widget with the window, but not below this minimum.
    m_list->setMinimumWidth(kMinWidth);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(20, 16, 20, 20);
    m_rows->setSpacing(8);
    scroll->setWidget(m_list);

    // The order counts: the scroll area has no member of its own, and showState() selects it by
    // its index, 3.
    m_stack->addWidget(m_loader);
    m_stack->addWidget(m_error);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(scroll);
    root->addWidget(m_stack, 1);

    // The value that watch() returns is handled at once and the callback takes the later ones.
    // This has to come after the stack is filled, because onProfile() and load() both end up in
    // showState().
    onProfile(
        profileDetailsProvider().watch(this, [this](const AsyncValue<PersonalInformationModel>& v) { onProfile(v); }));
    load();
}

// A profile once received is kept: a later error changes nothing, and the rows stay usable with
// the last known details. Only an error before the first profile sets the failed state, and a
// profile arriving afterwards clears it.
void ProformaListPage::onProfile(const AsyncValue<PersonalInformationModel>& value) {
    if (const PersonalInformationModel* p = value.value()) {
        m_profile = *p;
        m_profileFailed = false;
    } else if (value.hasError() && !m_profile) {
        m_profileFailed = true;
    }
    showState();
}

bool ProformaListPage::emptyShown() const {
    return m_stack->currentWidget() == m_empty;
}

// Gives the error text only while the error page is on screen, otherwise an empty string.
QString ProformaListPage::stateText() const {
    return m_stack->currentWidget() == m_error ? m_error->text() : QString();
}

QCoro::Task<> ProformaListPage::load() {
    QPointer<ProformaListPage> self(this);
    // Each load takes the next number, and an answer counts only if its number is still the
    // latest. If load 1 answers after load 2 has started, 1 differs from 2 and the answer is
    // dropped; the loader stays until load 2 answers.
    const quint64 generation = ++m_loadGeneration;
    m_loading = true;
    showState();
    const ProformaWrites::ReadAll all = co_await ProformaWrites::readAll();
    // The page pointer is tested first, because reading the member of a deleted page would be
    // undefined behaviour.
    if (!self || generation != self->m_loadGeneration)
        co_return;
    m_loading = false;
    // A failed read leaves m_records alone, so rows loaded earlier come back once the error has
    // been shown.
    if (all.result.ok()) {
        m_records = all.list.records;
        // A record that cannot be read is said, not silently left out of the list;
        // once, not again on each reload after a change.
        if (all.list.skipped > 0 && all.list.skipped != m_unreadableShown)
            shell::AppOverlay::showError(QStringLiteral("Erreur chargement : ") +
                                         unreadableProformasText(all.list.skipped));
        // Stored even when it is 0, so the notice can return: 2 unreadable records are reported
        // once, a drop to 0 resets the count, and 2 again are reported again.
        m_unreadableShown = all.list.skipped;
    } else {
        shell::AppOverlay::showError(QStringLiteral("Erreur chargement : ") + proforma::writeFailureText(all.result));
    }
    // Filtered again with the present search text, which may have changed while the read was under
    // way.
    m_shown = filterProformas(m_records, m_searchText);
    showState();
}

void ProformaListPage::setSearch(const QString& text) {
    m_searchText = text;
    // Keeps the field in step when the search is set from code. setText() emits textChanged and so
    // calls this method again, but the texts are equal by then and the recursion stops there.
    if (m_search->text() != text)
        m_search->setText(text);
    // The search works on the records already loaded and does not ask the server.
    m_shown = filterProformas(m_records, m_searchText);
    showState();
}

// The order of the tests decides what is seen. The failed profile must come first: no profile is
// held in that case, so the next test would keep the loader up. The loader then waits for both the
// profile and the records.
void ProformaListPage::showState() {
    if (m_profileFailed) {
        m_stack->setCurrentWidget(m_error);
        return;
    }
    if (!m_profile || m_loading) {
        m_stack->setCurrentWidget(m_loader);
        return;
    }
    // True when nothing is stored and also when the search matches nothing.
    if (m_shown.isEmpty()) {
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    // Rows are rebuilt each time before they are shown, so the indexes held by their buttons match
    // the current m_records.
    showRows();
    m_stack->setCurrentIndex(3);
}

void ProformaListPage::showRows() {
    // Deleting a widget also takes its item out of the layout. What the second loop finds is the
    // stretch added last time; left in place, one more would pile up at each rebuild.
    for (QWidget* w : m_rowWidgets)
        delete w;
    m_rowWidgets.clear();
    while (QLayoutItem* item = m_rows->takeAt(0))
        delete item;

    auto* header = new QWidget(m_list);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 4, 16, 4);
    const QStringList titles{QStringLiteral("N° Proforma"),   QStringLiteral("Client"), QStringLiteral("Date"),
                             QStringLiteral("Montant total"), QStringLiteral("Statut"), QStringLiteral("Actions")};
    // One entry per title, in the same order; the loop below reads titles, alignments and
    // stretches with one index.
    const QList<Qt::Alignment> aligns{Qt::AlignLeft,  Qt::AlignLeft,    Qt::AlignLeft,
                                      Qt::AlignRight, Qt::AlignHCenter, Qt::AlignHCenter};
    for (int c = 0; c < titles.size(); ++c) {
        auto* t = label(titles[c], QStringLiteral("font-size: 12px; font-weight: 700; color: #6B7280;"), header);
        t->setAlignment(aligns[c] | Qt::AlignVCenter);
        headerRow->addWidget(t, kStretches[c]);
    }
    m_rows->addWidget(header);
    // The header takes place 0 of m_rowWidgets, so shown row n is at n + 1; actionTips() and
    // actionButton() count on that.
    m_rowWidgets.append(header);
    // m_shown holds indexes into m_records, not positions on screen. With a search that keeps
    // records 0 and 4, the second row is built for index 4.
    for (int index : m_shown) {
        QWidget* row = makeRow(index);
        m_rows->addWidget(row);
        m_rowWidgets.append(row);
    }
    m_rows->addStretch(1);
}

// The index is that of the record and is captured by the buttons. It stays right although load()
// replaces m_records, because the loader covers the rows meanwhile and they are made anew before
// they show again.
QWidget* ProformaListPage::makeRow(int index) {
    const ProformaModel& p = m_records[index];
    const bool confirmed = p.confirmed();
    auto* row = new QWidget(m_list);
    row->setObjectName(QStringLiteral("ProformaRow"));
    row->setAttribute(Qt::WA_StyledBackground, true);
    row->setStyleSheet(QStringLiteral("#ProformaRow { background: white; border: 1px solid %1; border-radius: 8px; }")
                           .arg(confirmed ? QStringLiteral("#22C55E") : QStringLiteral("#E5E7EB")));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 8, 16, 8);

    auto* number = label(p.proformaNumber, QStringLiteral("font-size: 14px; font-weight: 700; color: #007AD0;"), row);
    line->addWidget(number, kStretches[0]);

    auto* client = new QWidget(row);
    auto* clientBox = new QVBoxLayout(client);
    clientBox->setContentsMargins(0, 0, 0, 0);
    clientBox->setSpacing(1);
    clientBox->addWidget(
        label(p.customerName, QStringLiteral("font-size: 13px; font-weight: 700; color: #111827;"), client));
    clientBox->addWidget(label(p.customerPhone, QStringLiteral("font-size: 11px; color: #6B7280;"), client));
    line->addWidget(client, kStretches[1]);

    line->addWidget(label(proformaDateText(p.purchaseDate), QStringLiteral("font-size: 13px; color: #374151;"), row),
                    kStretches[2]);
    auto* amount = label(QStringLiteral("XOF ") + proformaAmountText(p.totalAmount),
                         QStringLiteral("font-size: 13px; font-weight: 600; color: #111827;"), row);
    amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(amount, kStretches[3]);

    auto* status = label(confirmed ? QStringLiteral("Confirmée") : QStringLiteral("Brouillon"),
                         confirmed ? QStringLiteral("background: #DCFCE7; color: #15803D; font-size: 12px; "
                                                    "font-weight: 700; padding: 3px 8px; border-radius: 10px;")
                                   : QStringLiteral("background: #FFEDD5; color: #C2410C; font-size: 12px; "
                                                    "font-weight: 700; padding: 3px 8px; border-radius: 10px;"),
                         row);
    status->setAlignment(Qt::AlignCenter);
    // The cell takes the column's width so that the coloured badge can keep its own size in the
    // middle of it.
    auto* statusCell = new QWidget(row);
    auto* statusBox = new QHBoxLayout(statusCell);
    statusBox->setContentsMargins(0, 0, 0, 0);
    statusBox->addWidget(status, 0, Qt::AlignCenter);
    line->addWidget(statusCell, kStretches[4]);

    auto* actions = new QWidget(row);
    // actionTips() finds the button area by this name.
    actions->setObjectName(QStringLiteral("actions"));
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(2);
    actionRow->addStretch(1);
    QPointer<ProformaListPage> self(this);
    // Buttons are laid out in the order of the calls. An empty function leaves the button visible
    // but without effect. Capturing by reference works because the helper is used only inside
    // makeRow().
    const auto add = [&](shell::KitIcon icon, QRgb color, const QString& tip, std::function<void()> run) {
        auto* b = iconButton(icon, color, tip, actions);
        if (run)
            connect(b, &QToolButton::clicked, this, std::move(run));
        actionRow->addWidget(b);
    };
    add(shell::KitIcon::Document, 0xFF007AD0, kPreviewTip, [this, index] { preview(index); });
    add(shell::KitIcon::Print, 0xFF374151, kPrintTip, [this, index] { print(index); });
    add(shell::KitIcon::UploadFile, 0xFF374151, kShareTip, [this, index] { share(index); });
    // A confirmed proforma can no longer be edited: its icon is grey, has another tip and gets no
    // handler.
    if (confirmed)
        add(shell::KitIcon::Edit, 0xFF9CA3AF, kDoneTip, {});
    else
        add(shell::KitIcon::Edit, 0xFFFF9800, kEditTip, [this, index] { edit(index); });
    add(shell::KitIcon::Delete, 0xFFF44336, kDeleteTip, [this, index] { remove(index); });
    if (confirmed) {
        // An empty square of the same 34 by 34 size as a button stands in for the missing confirm
        // icon, so the other icons stay aligned between confirmed and draft rows.
        auto* place = new QWidget(actions);
        place->setFixedSize(34, 34);
        actionRow->addWidget(place);
    } else {
        add(shell::KitIcon::CheckCircle, 0xFF16A34A, kConfirmTip, [this, index] { confirm(index); });
    }
    actionRow->addStretch(1);
    line->addWidget(actions, kStretches[5]);
    return row;
}

// Built from the record and not read from the labels, so the formats here must follow those of
// makeRow(). The row must be a valid position in m_shown.
QStringList ProformaListPage::rowTexts(int shownRow) const {
    const ProformaModel& p = m_records[m_shown[shownRow]];
    return {p.proformaNumber,
            p.customerName,
            p.customerPhone,
            proformaDateText(p.purchaseDate),
            QStringLiteral("XOF ") + proformaAmountText(p.totalAmount),
            p.confirmed() ? QStringLiteral("Confirmée") : QStringLiteral("Brouillon")};
}

// Tips in screen order, with an empty string for the placeholder. A confirmed row gives six
// entries: preview, print, share, "Déjà confirmée", delete and "".
QStringList ProformaListPage::actionTips(int shownRow) const {
    QStringList tips;
    // The + 1 skips the header. With 3 rows the list has 4 widgets: row 2 reads place 3, while row
    // 3 would need place 4 and gets an empty answer.
    if (shownRow + 1 >= m_rowWidgets.size())
        return tips;
    const QWidget* actions = m_rowWidgets[shownRow + 1]->findChild<QWidget*>(QStringLiteral("actions"));
    for (int i = 0; i < actions->layout()->count(); ++i) {
        QWidget* w = actions->layout()->itemAt(i)->widget();
        if (!w)
            continue; // the stretches
        auto* b = qobject_cast<QToolButton*>(w);
        tips << (b ? b->toolTip() : QString());
    }
    return tips;
}

// Returns null when the row is not there or has no such button, as with the confirm tip on a
// confirmed row.
QToolButton* ProformaListPage::actionButton(int shownRow, const QString& tip) const {
    if (shownRow + 1 >= m_rowWidgets.size())
        return nullptr;
    for (QToolButton* b : m_rowWidgets[shownRow + 1]->findChildren<QToolButton*>())
        if (b->toolTip() == tip)
            return b;
    return nullptr;
}

// Copies the customer, the products and the amounts as stored; nothing is recalculated. Only the
// date and the invoice number are new.
SaleTransactionModel ProformaListPage::saleOf(const ProformaModel& p) const {
    SaleTransactionModel s;
    s.customerName = p.customerName;
    s.customerType = p.customerType;
    s.customerPhone = p.customerPhone;
    // The sale happens now: it belongs to today's sales, journal and reports.
    s.purchaseDate = storedDateTextNow();
    s.productList = p.productList;
    s.totalAmount = p.totalAmount;
    s.vat = p.vat;
    s.serviceCharge = p.serviceCharge;
    s.discountAmount = p.discountAmount;
    // The shop's counter is used as it stands and is not advanced here. Without a profile the
    // number falls back to 1.
    s.invoiceNumber = QString::number(m_profile ? m_profile->saleInvoiceCounter : 1);
    return s;
}

void ProformaListPage::preview(int record) {
    if (record < 0 || record >= m_records.size())
        return;
    const ProformaModel p = m_records[record];
    QPointer<ProformaListPage> self(this);
    // The callback only sets a flag, so the list reloads when it is next shown and not while it
    // lies under the preview. The guarded pointer covers a list closed before the callback comes.
    shell::pushPage(this, new ProformaPage(saleOf(p), p, p.confirmed(), [self](const QString&) {
                        if (self)
                            self->m_reloadOnShow = true;
                    }));
}

void ProformaListPage::edit(int record) {
    // The record is tested again although confirmed rows have no edit handler, since the method
    // can be called with another index. The key is needed to tell the point of sale which proforma
    // it is editing.
    if (record < 0 || record >= m_records.size() || m_records[record].confirmed() || !m_records[record].key)
        return;
    const ProformaModel& p = m_records[record];
    // The point of sale gives no result when it closes: the list reloads when it shows again.
    m_reloadOnShow = true;
    sales::openPosSale(this,
                       sales::PosProforma{*p.key, p.productList, p.customerName, p.customerPhone, p.customerType});
}

void ProformaListPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_reloadOnShow) {
        // Cleared before the load so that one request gives one reload; showing the window again
        // later does not read the server each time.
        m_reloadOnShow = false;
        load();
    }
}

QCoro::Task<> ProformaListPage::remove(int record) {
    if (record < 0 || record >= m_records.size() || !m_records[record].key)
        co_return;
    QPointer<ProformaListPage> self(this);
    // Key and number are copied before the dialog opens: a reload may replace m_records while it
    // waits, and the index could then point to another proforma.
    const QString key = *m_records[record].key;
    const QString number = m_records[record].proformaNumber;
    // The number is captured by value, as the builder must not depend on the page's records.
    shell::DialogBuilder builder = [number](shell::DialogPage* page) -> QWidget* {
        auto* cancel = shell::makeTextButton(QStringLiteral("Annuler"), 0xFF6B7280);
        auto* yes = shell::makeFilledButton(QStringLiteral("Supprimer"), 0xFFF44336);
        yes->setObjectName(QStringLiteral("confirmDelete"));
        QObject::connect(cancel, &QPushButton::clicked, page, [page] { page->close(false); });
        QObject::connect(yes, &QPushButton::clicked, page, [page] { page->close(true); });
        shell::AppDialog::Options options;
        options.title = QStringLiteral("Supprimer la proforma");
        options.content = shell::makeDialogMessage(QStringLiteral("Supprimer ") + number +
                                                   QStringLiteral(" ? Cette action est irréversible."));
        options.icon = shell::KitIcon::Delete;
        options.color = 0xFFF44336;
        options.actions = {cancel, yes};
        return new shell::AppDialog(options);
    };
    const QVariant answer = co_await shell::showAppDialog(builder, this);
    // An invalid answer counts as no, so only the "Supprimer" button leads to a deletion.
    if (!self || !answer.isValid() || !answer.toBool())
        co_return;
    const WriteResult removed = co_await ProformaWrites::remove(key);
    // From here on only local values are used until the reload, so the outcome is reported even if
    // the page was closed during the deletion.
    if (!removed.ok()) {
        shell::AppOverlay::showError(QStringLiteral("Erreur : ") + proforma::writeFailureText(removed));
        co_return;
    }
    shell::AppOverlay::showSuccess(QStringLiteral("Supprimée"));
    if (self)
        self->load();
}

QCoro::Task<> ProformaListPage::confirm(int record) {
    if (record < 0 || record >= m_records.size() || m_records[record].confirmed() || !m_records[record].key)
        co_return;
    QPointer<ProformaListPage> self(this);
    const QString key = *m_records[record].key;
    // Read again first: another till may have confirmed it since the list was loaded.
    ProformaWrites::ReadOne now;
    {
        // The notice covers only the read; it is gone before an error is shown or the payment page
        // opens.
        shell::BusyScope busy(QStringLiteral("Chargement..."));
        now = co_await ProformaWrites::read(key);
    }
    if (!self)
        co_return;
    if (!now.result.ok()) {
        shell::AppOverlay::showError(QStringLiteral("Erreur : ") + proforma::writeFailureText(now.result));
        co_return;
    }
    // Either way the list is out of date, so it is reloaded after the message: the proforma was
    // deleted, or it has become a sale already and confirming it again would sell it twice.
    if (!now.record || now.record->confirmed()) {
        shell::AppOverlay::showError(now.record ? QStringLiteral("Cette proforma est déjà confirmée en vente.")
                                                : QStringLiteral("Cette proforma a été supprimée."));
        load();
        co_return;
    }
    // Only the result "OK" marks the proforma; after any other result it stays a draft. Page
    // pointer and key are captured by value because the callback runs long after this coroutine
    // has ended.
    sales::ClosedFn onClosed = [self, key](const QString& result) {
        if (result == QLatin1String("OK"))
            markConfirmed(self, key);
    };
    // The sale is made from the record just read, not from the list's copy, so changes saved
    // elsewhere since the last load are included.
    sales::openSalePayment(this, saleOf(*now.record), key, onClosed);
}

QCoro::Task<> ProformaListPage::print(int record) {
    // The profile is needed as well as the record, because the document carries the shop's
    // details.
    if (record < 0 || record >= m_records.size() || !m_profile)
        co_return;
    const std::optional<ProformaDocument> document = ProformaDocument::ofStored(m_records[record]);
    if (!document) {
        shell::AppOverlay::showError(QStringLiteral("Erreur : la date de la proforma n'est pas lisible."));
        co_return;
    }
    // Document and profile go in as copies and the page is not used afterwards, so no guarded
    // pointer is needed here. Errors are shown by printProforma() itself.
    co_await proforma::printProforma(*document, *m_profile, proforma::kListErrors.print);
}

QCoro::Task<> ProformaListPage::share(int record) {
    if (record < 0 || record >= m_records.size() || !m_profile)
        co_return;
    const std::optional<ProformaDocument> document = ProformaDocument::ofStored(m_records[record]);
    if (!document) {
        shell::AppOverlay::showError(QStringLiteral("Erreur : la date de la proforma n'est pas lisible."));
        co_return;
    }
    // The returned path is not used; shareProforma() has already shown any error.
    co_await proforma::shareProforma(*document, *m_profile, proforma::kListErrors.share);
}

namespace {

// Runs during static initialisation and registers the opener, so the sales code can open this page
// without including its header. The constant exists only to make the lambda run, hence the
// attribute against the unused warning.
[[maybe_unused]] const bool kInstalled = [] {
    sales::setProformaListOpener([](QWidget* context) { shell::pushPage(context, new ProformaListPage); });
    return true;
}();

} // namespace

} // namespace tindrel
