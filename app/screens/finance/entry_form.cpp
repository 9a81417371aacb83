/*
 * Shows the full-page form of one expense or income and writes it as a new entry or as the edit of
 * a stored one. Both constructors settle the choices first, then build the widgets, then subscribe
 * to the category provider, whose names only extend the list. A save fixes its key on the first
 * press, snapshots the form into a record and hands it to a coroutine that owns its copies. An
 * edit looks for its entry's key as soon as it opens, and the write searches again if none has
 * arrived.
 */
#include "screens/finance/entry_form.h"

#include "core/util/clock.h"
#include "core/util/dates.h"
#include "provider/providers.h"
#include "repository/exact_writes.h"
#include "screens/finance/finance_kit.h"
#include "services/finance_saves.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/navigator.h"
#include "shell/kit/buttons.h"
#include "shell/kit/form_fields.h"
#include "shell/kit/icons.h"
#include "shell/kit/kit_font.h"
#include "shell/kit/save_run.h"
#include "shell/kit/text_block.h"
#include "shell/theme/colors.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tindrel {

using namespace shell;
using colors::css;
using namespace finance;

namespace {

// Opens the picker when the read-only date field is pressed anywhere.
class PressOpens : public QObject {
public:
    // The watched widget is also the parent, so the filter lives as long as the field and the
    // caller can drop the pointer.
    PressOpens(QWidget* widget, std::function<void()> action)
        : QObject(widget)
        , m_action(std::move(action)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Returning true consumes the left press, so the line edit doesn't handle it as well;
        // other events pass through unchanged.
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_action();
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_action;
};

// The variant's alternative is the only mark of the side, so an edit needs no separate side
// argument.
FinanceSide sideOf(const FinanceEntryForm::Record& record) {
    return std::holds_alternative<ExpenseModel>(record) ? FinanceSide::Expense : FinanceSide::Income;
}

struct Fields {
    QString date, category, amount, label, paymentType, referenceNo, note;
};

// Brings both models to one shape so the edit constructor can fill the form without branching. The
// initialisers follow the order in Fields; all members are strings, so the compiler would not
// notice two swapped ones.
Fields fieldsOf(const FinanceEntryForm::Record& record) {
    if (const auto* e = std::get_if<ExpenseModel>(&record))
        return {e->expenseDate, e->category, e->amount, e->expanseFor, e->paymentType, e->referenceNo, e->note};
    const auto& i = std::get<IncomeModel>(record);
    return {i.incomeDate, i.category, i.amount, i.incomeFor, i.paymentType, i.referenceNo, i.note};
}

// The save's write, with everything it needs taken by value: the form may close meanwhile.
QCoro::Task<SaveOutcome> writeEntry(FinanceEntryForm::Record record, std::optional<FinanceEntryForm::Record> original,
                                    QString newKey, QString entryKey, QString editId) {
    // No original means a new entry: nothing has to be found first, and the same newKey is passed
    // on a repeated press.
    if (!original) {
        WriteResult stored;
        if (const auto* e = std::get_if<ExpenseModel>(&record))
            stored = co_await FinanceSaves::createExpense(newKey, *e);
        else
            stored = co_await FinanceSaves::createIncome(newKey, std::get<IncomeModel>(record));
        co_return SaveOutcome::of(stored, kSaveFailedText);
    }
    // The key is still empty when the lookup started by the constructor has not finished or found
    // nothing, so the search runs here before the write.
    if (entryKey.isEmpty()) {
        FinanceWrites::Lookup found;
        // The search takes the original, not the form's values: an entry changed from 100 to 150
        // is still stored with 100 and would not be found by its new content.
        if (const auto* e = std::get_if<ExpenseModel>(&*original))
            found = co_await FinanceWrites::findExpense(*e);
        else
            found = co_await FinanceWrites::findIncome(std::get<IncomeModel>(*original));
        // A missing entry gets its own message; any other unsuccessful lookup passes its failure
        // on, and in both cases nothing is written.
        if (found.outcome == FinanceWrites::Lookup::Outcome::NotFound)
            co_return SaveOutcome::failed(kNotFoundText);
        if (!found.found())
            co_return SaveOutcome::of(found.failure, kSaveFailedText);
        entryKey = found.key;
    }
    WriteResult written;
    // Both variants must hold the same alternative or std::get throws. That holds because m_side
    // comes from the original and recordFromForm() picks its model by m_side.
    if (const auto* e = std::get_if<ExpenseModel>(&record))
        written = co_await FinanceSaves::editExpense(entryKey, editId, std::get<ExpenseModel>(*original), *e);
    else
        written = co_await FinanceSaves::editIncome(entryKey, editId, std::get<IncomeModel>(*original),
                                                    std::get<IncomeModel>(record));
    co_return SaveOutcome::of(written, kSaveFailedText);
}

} // namespace

// The chosen values read the first element of the choice lists, so those lists must stay declared
// before them in the class: members are initialised in declaration order.
FinanceEntryForm::FinanceEntryForm(FinanceSide side, QWidget* parent)
    : QWidget(parent)
    , m_side(side)
    , m_dateText(storedDateTextNow())
    , m_categoryChoices(builtInCategories(side))
    , m_paymentChoices(paymentTypes())
    , m_chosenCategory(m_categoryChoices.first())
    , m_chosenPayment(m_paymentChoices.first()) {
    build();
    watchCategories();
}

// Keeps a copy of the record as loaded, which later serves to find the entry and to tell the write
// what it replaces. Both sides start from the same built-in edit list.
FinanceEntryForm::FinanceEntryForm(Record record, QWidget* parent)
    : QWidget(parent)
    , m_side(sideOf(record))
    , m_original(record)
    , m_categoryChoices(builtInEditCategories())
    , m_paymentChoices(paymentTypes()) {
    const Fields f = fieldsOf(record);
    // The stored text is kept as it came, so an edit that leaves the date alone writes back
    // exactly the same string.
    m_dateText = f.date;
    // The entry's own category and payment type are offered and chosen, whatever the lists hold.
    if (!f.category.isEmpty() && !m_categoryChoices.contains(f.category))
        m_categoryChoices << f.category;
    m_chosenCategory = f.category;
    // An empty payment type passes this test too and becomes a choice, while an empty category is
    // kept as the selection without being added to the list.
    if (!m_paymentChoices.contains(f.paymentType))
        m_paymentChoices << f.paymentType;
    m_chosenPayment = f.paymentType;
    // The fields exist only after build(), so the texts are filled in afterwards; the choices
    // above had to be ready before it.
    build();
    m_name->setText(f.label);
    m_amount->setText(f.amount);
    m_reference->setText(f.referenceNo);
    m_note->setText(f.note);
    // A QCoro task starts at once and keeps running when its handle is dropped, so the form is
    // usable while the key is being searched.
    lookUp();
    watchCategories();
}

// Creates the widgets and connects them. It reads m_side, m_original, the date text and the
// choices, so the constructors set those first, and it must run once per form.
void FinanceEntryForm::build() {
    setObjectName(QStringLiteral("FinanceEntryForm"));
    const SideTexts& t = textsOf(m_side);

    // The card has no parent yet; adding it to the inner page's layout below gives it one.
    auto* card = new Card;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(14);

    auto* head = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* heading = plainLabel(m_original ? t.editHeading : t.formHeading, card);
    heading->setObjectName(QStringLiteral("financeFormHeading"));
    heading->setFont(kitFont(20, 700));
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(css(colors::kStrongText)));
    auto* sub = plainLabel(t.formSubheading, card);
    sub->setStyleSheet(QStringLiteral("color: %1;").arg(css(colors::kMutedText)));
    titles->addWidget(heading);
    titles->addWidget(sub);
    head->addLayout(titles, 1);
    m_close = new QToolButton(card);
    m_close->setIcon(kitIcon(KitIcon::Close, QColor::fromRgba(colors::kMutedText), 22));
    m_close->setAutoRaise(true);
    m_close->setToolTip(QStringLiteral("Fermer"));
    m_close->setCursor(Qt::PointingHandCursor);
    connect(m_close, &QToolButton::clicked, this, [this] { closePage(); });
    head->addWidget(m_close, 0, Qt::AlignTop);
    column->addLayout(head);
    auto* line = new QFrame(card);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(css(colors::kBorder)));
    column->addWidget(line);

    TextField::Options date;
    date.label = t.dateLabel;
    date.icon = kitIcon(KitIcon::DateRange, QColor::fromRgba(colors::kMutedText), 20);
    m_date = new TextField(date);
    // Typing is blocked so the date changes only through setDay(), which keeps m_dateText and the
    // shown text in step.
    m_date->lineEdit()->setReadOnly(true);
    m_date->lineEdit()->setCursor(Qt::PointingHandCursor);
    new PressOpens(m_date->lineEdit(), [this] { pickDate(); });

    m_category = new ChoiceField(QString::fromUtf8("Catégorie"), QString());
    m_category->setChoices(m_categoryChoices, m_chosenCategory);
    // The selection is mirrored in a member because recordFromForm() and later list refreshes read
    // it from there, not from the widget.
    connect(m_category, &ChoiceField::chosen, this, [this](const QString& name) {
        m_chosenCategory = name;
        m_categoryChosenByUser = true;
    });

    TextField::Options name;
    name.label = t.nameLabel;
    name.hint = QStringLiteral("Entrez le nom");
    name.validator = [](const QString& text) { return checkEntryName(text); };
    m_name = new TextField(name);

    m_payment = new ChoiceField(QStringLiteral("Type de paiement"), QString());
    m_payment->setChoices(m_paymentChoices, m_chosenPayment);
    connect(m_payment, &ChoiceField::chosen, this, [this](const QString& type) { m_chosenPayment = type; });

    TextField::Options amount;
    amount.label = QStringLiteral("Montant");
    amount.hint = QStringLiteral("Entrer le montant");
    amount.validator = [](const QString& text) { return checkEntryAmount(text); };
    m_amount = new TextField(amount);

    TextField::Options reference;
    reference.label = QString::fromUtf8("Numéro de référence");
    reference.hint = QString::fromUtf8("Entrez le numéro de référence");
    m_reference = new TextField(reference);

    TextField::Options note;
    note.label = QStringLiteral("Note");
    note.hint = m_original ? kEditNoteHint : t.noteHint;
    // Enter in the last field saves through the same path as the button.
    note.onSubmitted = [this](const QString&) { save(); };
    m_note = new TextField(note);

    auto* grid = new FieldGrid(card);
    grid->addPair(m_date, m_category);
    grid->addPair(m_name, m_payment);
    grid->addPair(m_amount, m_reference);
    grid->addWide(m_note);
    column->addWidget(grid);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = makeFilledButton(QStringLiteral("Annuler"), colors::kDanger, card);
    m_cancel->setMinimumWidth(140);
    connect(m_cancel, &QPushButton::clicked, this, [this] { closePage(); });
    m_save = makeFilledButton(QStringLiteral("Enregistrer"), colors::kPrimary, card);
    m_save->setMinimumWidth(160);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    buttons->addWidget(m_cancel);
    buttons->addSpacing(16);
    buttons->addWidget(m_save);
    buttons->addStretch(1);
    column->addSpacing(6);
    column->addLayout(buttons);

    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("financeFormPage"));
    auto* innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(24, 20, 24, 24);
    innerColumn->addWidget(card);
    innerColumn->addStretch(1);

    TopBar::Options bar;
    fillWithFrame(this, t.navIndex, bar, pageScroll(inner));

    // Ctrl+S goes through the same save as the button: one press, one write.
    auto* saveKey = new QShortcut(QKeySequence::Save, this);
    // The shortcut fires only while the focus is on this form or one of its children, so Ctrl+S
    // elsewhere in the window does not save it.
    saveKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(saveKey, &QShortcut::activated, this, [this] { save(); });
    closeOnEscape(this, [this] { closePage(); });

    showDate();
}

// Only the display is reformatted; m_dateText keeps the stored form. 5 March 2024 shows as
// 5/3/2024, and text that can't be parsed is shown as it is.
void FinanceEntryForm::showDate() {
    const std::optional<QDateTime> moment = parseDateTime(m_dateText);
    m_date->setText(moment && moment->isValid() ? moment->date().toString(QStringLiteral("d/M/yyyy")) : m_dateText);
}

// The value returned by watch() is applied at once and the callback handles later ones. The
// generic lambda lets one template serve both category models. It needs m_category, so it runs
// after build().
void FinanceEntryForm::watchCategories() {
    if (m_side == FinanceSide::Expense)
        onCategories(expenseCategoryProvider().watch(this, [this](const auto& v) { onCategories(v); }));
    else
        onCategories(incomeCategoryProvider().watch(this, [this](const auto& v) { onCategories(v); }));
}

template <typename Category> void FinanceEntryForm::onCategories(const AsyncValue<QList<Category>>& value) {
    // The shop's names only extend the list: a failed load leaves it, and the choice stays.
    if (!value.hasData())
        return;
    // Names are compared exactly and appended after the existing ones: with four choices and two
    // loaded names, one of them already listed, the list grows to five. The field is refilled only
    // if something was added, with the current choice passed again.
    bool added = false;
    for (const Category& c : *value.value()) {
        if (!c.categoryName.isEmpty() && !m_categoryChoices.contains(c.categoryName)) {
            m_categoryChoices << c.categoryName;
            added = true;
        }
    }
    if (added)
        m_category->setChoices(m_categoryChoices, m_chosenCategory);
}

QCoro::Task<> FinanceEntryForm::lookUp() {
    if (!m_original || m_lookupRunning)
        co_return;
    QPointer<FinanceEntryForm> self(this);
    // The search works on a copy in the coroutine's frame, because the form and its m_original may
    // be destroyed while it waits.
    const Record original = *m_original;
    m_lookupRunning = true;
    FinanceWrites::Lookup found;
    if (const auto* e = std::get_if<ExpenseModel>(&original))
        found = co_await FinanceWrites::findExpense(*e);
    else
        found = co_await FinanceWrites::findIncome(std::get<IncomeModel>(original));
    // No member may be touched after the wait until this check has passed.
    if (!self)
        co_return;
    self->m_lookupRunning = false;
    // Done means the search ended, not that it succeeded; on a miss m_entryKey stays empty and
    // writeEntry() searches again.
    self->m_lookupDone = true;
    if (found.found())
        self->m_entryKey = found.key;
}

void FinanceEntryForm::setDay(const QDate& day) {
    const QDateTime midnight(day, QTime(0, 0));
    const std::optional<QDateTime> current = parseDateTime(m_dateText);
    // The comparison includes the time. An entry dated 5 March at 14:30 moves to midnight when 5
    // March is picked, while one already at midnight keeps its stored text.
    if (current && *current == midnight)
        return;
    m_dateText = storedDateText(midnight);
    showDate();
}

QCoro::Task<> FinanceEntryForm::pickDate() {
    QPointer<FinanceEntryForm> self(this);
    const std::optional<QDateTime> current = parseDateTime(m_dateText);
    // The calendar opens on the entry's own day, or on today if the stored text is not a valid
    // date.
    const QDate initial = current && current->isValid() ? current->date() : Clock::now().date();
    const std::optional<QDate> day = co_await pickDay(this, textsOf(m_side).dateLabel, initial);
    // A picker closed without a day leaves the date as it was, and the form may be gone by then.
    if (self && day)
        self->setDay(*day);
}

// Only the name and the amount are grouped, being the fields built with a validator.
bool FinanceEntryForm::validateAndSave() {
    TextFieldGroup group;
    group.add(m_name);
    group.add(m_amount);
    return group.validate();
}

// Takes the date and the choices from the members and the rest from the fields. The amount goes
// through storedAmountText() and the name is trimmed; reference and note are kept as typed.
FinanceEntryForm::Record FinanceEntryForm::recordFromForm() const {
    const QString amount = storedAmountText(m_amount->text());
    const QString label = m_name->text().trimmed();
    if (m_side == FinanceSide::Expense) {
        ExpenseModel e;
        e.expenseDate = m_dateText;
        e.category = m_chosenCategory;
        e.amount = amount;
        e.expanseFor = label;
        e.paymentType = m_chosenPayment;
        e.referenceNo = m_reference->text();
        e.note = m_note->text();
        return e;
    }
    IncomeModel i;
    i.incomeDate = m_dateText;
    i.category = m_chosenCategory;
    i.amount = amount;
    i.incomeFor = label;
    i.paymentType = m_chosenPayment;
    i.referenceNo = m_reference->text();
    i.note = m_note->text();
    return i;
}

QCoro::Task<> FinanceEntryForm::save() {
    QPointer<FinanceEntryForm> self(this);
    // The keys are created once and kept in members, so pressing again after a failed or unclear
    // save reuses them instead of starting a second entry.
    if (!m_original && m_newKey.isEmpty())
        m_newKey = ExactWrites::newKey();
    if (m_original && m_editId.isEmpty())
        m_editId = ExactWrites::newKey();
    // Copied out so the refresh step can run without the form.
    const FinanceSide side = m_side;
    SaveRun run;
    run.form = this;
    run.button = m_save;
    run.busyText = QStringLiteral("Chargement...");
    run.validate = [self] { return self && self->validateAndSave(); };
    // This lambda is not a coroutine itself: it reads the form at once and passes everything by
    // value to writeEntry(), so nothing refers back to the form or the captures during the wait.
    // The fallback lambda captures nothing for the same reason.
    run.write = [self]() -> QCoro::Task<SaveOutcome> {
        if (!self)
            return []() -> QCoro::Task<SaveOutcome> { co_return SaveOutcome::failed(kSaveFailedText); }();
        return writeEntry(self->recordFromForm(), self->m_original, self->m_newKey, self->m_entryKey, self->m_editId);
    };
    run.failureText = kSaveFailedText;
    run.failureShown = SaveRun::FailureShown::SnackBar;
    run.successText = QString::fromUtf8("Ajouté avec succès");
    run.successMs = 500;
    run.refresh = [side] { invalidateEntries(side, true); };
    run.close = [self] {
        // The form is also the timer's context, so the delayed close is dropped if the form is
        // destroyed within the 100 ms.
        if (self)
            QTimer::singleShot(100, self, [self] {
                if (self)
                    self->closePage();
            });
    };
    co_await runSave(std::move(run));
}

// Cancel, the close button, Escape and a finished save all end here. Without a navigator around
// the form nothing happens.
void FinanceEntryForm::closePage() {
    if (auto* nav = Navigator::of(this))
        nav->popIfOnTop(this);
}

} // namespace tindrel
