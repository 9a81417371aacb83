/*
 * Shows the categories of one finance side, expense or income, and lets the user add, rename,
 * describe and delete them. The list page watches the side's category provider and keeps the
 * result both in stored order and reversed for the table. Its buttons either open the form in a
 * dialog or start a deletion, and both kinds of write go through runSave. A write does not touch
 * the lists itself: its refresh step invalidates the provider, and the page redraws when the
 * provider reports again. Coroutines here outlive the click that started them, so widgets are held
 * through QPointer and tested after a wait.
 */
#include "screens/finance/category_pages.h"

#include "core/connectivity.h"
#include "provider/providers.h"
#include "repository/exact_writes.h"
#include "repository/finance_writes.h"
#include "screens/finance/finance_kit.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/navigator.h"
#include "shell/kit/buttons.h"
#include "shell/kit/figure_kit.h"
#include "shell/kit/form_fields.h"
#include "shell/kit/kit_font.h"
#include "shell/kit/placeholders.h"
#include "shell/kit/save_run.h"
#include "shell/kit/table_kit.h"
#include "shell/kit/text_block.h"
#include "shell/overlay/app_overlay.h"
#include "shell/theme/colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tindrel {

using namespace shell;
using namespace finance;
using colors::css;

namespace {

// Takes its parameters by value so that they live in the coroutine frame: the write can finish
// after the form that supplied them is gone. Without an edited category it creates one under
// newKey; otherwise it patches the entry at entryKey and newKey is unused.
QCoro::Task<SaveOutcome> writeCategory(FinanceSide side, std::optional<FinanceCategory> edited, QString newKey,
                                       QString entryKey, QString name, QString description) {
    if (!edited) {
        const WriteResult stored = co_await FinanceWrites::createCategory(side, newKey, name, description);
        co_return SaveOutcome::of(stored, kSaveFailedText);
    }
    // An empty key means the form's early look-up has not finished or did not succeed, so the
    // entry is searched again here. The search uses the old name: when "Eau" is renamed to "Eau et
    // gaz", the store still holds "Eau" until the patch below.
    if (entryKey.isEmpty()) {
        const FinanceWrites::Lookup found = co_await FinanceWrites::findCategory(side, edited->name);
        // A missing entry gets its own message. Other look-up failures carry a result, which is
        // passed on with the general save text as fallback.
        if (found.outcome == FinanceWrites::Lookup::Outcome::NotFound)
            co_return SaveOutcome::failed(kNotFoundText);
        if (!found.found())
            co_return SaveOutcome::of(found.failure, kSaveFailedText);
        entryKey = found.key;
    }
    const WriteResult written = co_await FinanceWrites::patchCategory(side, entryKey, name, description);
    co_return SaveOutcome::of(written, kSaveFailedText);
}

// The expense and income models are different types that share these two field names, hence the
// template. The order of the list is kept, because showList() derives the display order from it.
template <typename Category> QList<FinanceCategory> categoriesOf(const QList<Category>& list) {
    QList<FinanceCategory> out;
    for (const Category& c : list)
        out.append({c.categoryName, c.categoryDescription});
    return out;
}

} // namespace

// ---------------------------------------------------------------- form

CategoryForm::CategoryForm(FinanceSide side, QStringList storedNames, std::optional<FinanceCategory> edited,
                           QWidget* parent)
    : QWidget(parent)
    , m_side(side)
    , m_storedNames(std::move(storedNames))
    , m_edited(std::move(edited)) {
    setObjectName(QStringLiteral("CategoryForm"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(plainLabel(QString::fromUtf8("Veuillez entrer des données valides"),
                                 QStringLiteral("color: %1;").arg(css(colors::kMutedText)), this));
    TextField::Options name;
    name.label = QString::fromUtf8("Nom de catégorie");
    name.hint = QString::fromUtf8("Entrez le nom de la catégorie");
    name.autofocus = true;
    m_name = new TextField(name, this);
    TextField::Options description;
    description.label = QStringLiteral("Description");
    description.hint = QStringLiteral("Ajouter une description...");
    // Submitting the description field takes the same path as the save button, name check
    // included. The returned task is dropped; a QCoro task starts at once and runs on without its
    // handle.
    description.onSubmitted = [this](const QString&) { save(); };
    m_description = new TextField(description, this);
    column->addWidget(m_name);
    column->addWidget(m_description);
    // Neither this button nor the save button is placed in the form's column. openCategoryForm()
    // hands both to the dialog as its actions.
    m_cancel = makeFilledButton(QStringLiteral("Annuler"), colors::kDanger);
    m_cancel->setMinimumWidth(120);
    connect(m_cancel, &QPushButton::clicked, this, [this] { closeDialogOf(this, false); });
    m_save = makeFilledButton(QStringLiteral("Enregistrer"), colors::kPrimary);
    m_save->setMinimumWidth(140);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    if (m_edited) {
        m_name->setText(m_edited->name);
        m_description->setText(m_edited->description);
        lookUp();
    }
}

// Fetches the key of the edited entry while the user is still typing, so that a later save can
// patch directly. If nothing is found, m_entryKey stays empty and writeCategory() repeats the
// search; m_lookupDone is set in either case.
QCoro::Task<> CategoryForm::lookUp() {
    QPointer<CategoryForm> self(this);
    const FinanceWrites::Lookup found = co_await FinanceWrites::findCategory(m_side, m_edited->name);
    // The dialog may have been closed during the look-up, so no member may be touched before this
    // test.
    if (!self)
        co_return;
    self->m_lookupDone = true;
    if (found.found())
        self->m_entryKey = found.key;
}

// Tests the typed name against the names handed over when the form was opened; categories added
// since then are not among them. For an edit, the check also receives the category's old name. A
// refused name is reported here, so the caller needs only the bool.
bool CategoryForm::checkName() {
    const QString typed = m_name->text();
    const CategoryNameCheck check = m_edited ? checkEditedCategoryName(typed, m_edited->name, m_storedNames)
                                             : checkNewCategoryName(typed, m_storedNames);
    if (check == CategoryNameCheck::Accepted)
        return true;
    AppOverlay::showError(categoryNameMessage(check));
    return false;
}

// Describes the save as a SaveRun and leaves its execution to runSave(). The steps reach the form
// through a QPointer, or copy what they need, since they may run after the form is destroyed.
QCoro::Task<> CategoryForm::save() {
    QPointer<CategoryForm> self(this);
    // The key is drawn once per form and kept in the member. If a first attempt fails and the user
    // saves again, the second attempt sends the same key instead of a fresh one. An edit needs
    // none.
    if (!m_edited && m_newKey.isEmpty())
        m_newKey = ExactWrites::newKey();
    const FinanceSide side = m_side;
    SaveRun run;
    run.form = this;
    run.button = m_save;
    run.validate = [self] { return self && self->checkName(); };
    // This lambda is not a coroutine itself: it reads the fields when called and passes them by
    // value to writeCategory(). Text typed after that moment does not reach the running write. If
    // the form is gone, a small coroutine without captures supplies the failure, so nothing
    // dangles when its lambda is destroyed.
    run.write = [self]() -> QCoro::Task<SaveOutcome> {
        if (!self)
            return []() -> QCoro::Task<SaveOutcome> { co_return SaveOutcome::failed(kSaveFailedText); }();
        // Stored exactly as typed: later look-ups compare the text itself.
        return writeCategory(self->m_side, self->m_edited, self->m_newKey, self->m_entryKey, self->m_name->text(),
                             self->m_description->text());
    };
    run.failureText = kSaveFailedText;
    run.failureShown = SaveRun::FailureShown::SnackBar;
    run.successText = m_edited ? textsOf(side).editedText : QString::fromUtf8("Ajouté avec succès");
    run.successMs = 500;
    // Captures only the side, so the categories can be reloaded even when the form no longer
    // exists.
    run.refresh = [side] { invalidateCategories(side); };
    // The form is the timer's context object, so Qt drops the call if the form is destroyed within
    // the 100 ms.
    run.close = [self] {
        if (self)
            QTimer::singleShot(100, self, [self] { closeDialogOf(self, true); });
    };
    co_await runSave(std::move(run));
}

CategoryForm* openCategoryForm(QWidget* context, FinanceSide side, QStringList storedNames,
                               std::optional<FinanceCategory> edited) {
    // Must be read before the next line, which moves the content out of the optional.
    const QString title = edited ? textsOf(side).categoryEditTitle : textsOf(side).categoryFormTitle;
    auto* form = new CategoryForm(side, std::move(storedNames), std::move(edited));
    QPointer<CategoryForm> guard(form);
    openAppDialog(
        [guard, title](DialogPage*) -> QWidget* {
            AppDialog::Options o;
            o.title = title;
            o.content = guard;
            o.icon = KitIcon::Edit;
            o.color = colors::kPrimary;
            o.maxWidth = 600;
            o.actions = {guard->cancelButton(), guard->saveButton()};
            return new AppDialog(o);
        },
        context, false);
    return form;
}

// ---------------------------------------------------------------- list

CategoryListPage::CategoryListPage(FinanceSide side, QWidget* parent)
    : QWidget(parent)
    , m_side(side) {
    setObjectName(QStringLiteral("CategoryListPage"));
    const SideTexts& t = textsOf(side);

    auto* card = new Card;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(14);
    auto* head = new QHBoxLayout;
    auto* heading = plainLabel(t.categoryHeading, card);
    heading->setFont(kitFont(20, 700));
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(css(colors::kStrongText)));
    head->addWidget(heading, 1);
    m_close = makeOutlinedButton(QStringLiteral("Fermer"), card);
    m_close->setIcon(kitIcon(KitIcon::Close, QColor::fromRgba(colors::kStrongText), 18));
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (auto* nav = Navigator::of(this))
            nav->popIfOnTop(this);
    });
    m_add = makeFilledButton(QString::fromUtf8("Ajouter une catégorie"), colors::kPrimary, card);
    connect(m_add, &QPushButton::clicked, this, [this] { add(); });
    head->addWidget(m_close);
    head->addWidget(m_add);
    column->addLayout(head);
    auto* line = new QFrame(card);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(css(colors::kBorder)));
    column->addWidget(line);

    auto* tools = new QHBoxLayout;
    tools->addStretch(1);
    m_search = new QLineEdit(card);
    m_search->setPlaceholderText(QStringLiteral("Recherche..."));
    m_search->addAction(kitIcon(KitIcon::Search, QColor::fromRgba(colors::kMutedText), 18), QLineEdit::LeadingPosition);
    m_search->setClearButtonEnabled(true);
    m_search->setFixedWidth(280);
    m_search->setMinimumHeight(38);
    tools->addWidget(m_search);
    column->addLayout(tools);

    // The first column has no header and holds the running number. The last holds the row's action
    // buttons.
    m_table = new ModernTable({{QString(), 1, Qt::AlignLeft, 64.0},
                               {t.categoryNameHeader, 3},
                               {QStringLiteral("Description"), 4},
                               {QStringLiteral("Action"), 1, Qt::AlignRight, 90.0}},
                              card);
    // The row number goes to edit() and remove() as an index into m_shown, not m_stored.
    m_table->setActions(
        [](int) {
            return QList<ActionItem>{
                actionItem(QStringLiteral("edit"), KitIcon::Edit, QStringLiteral("Modifier")),
                actionItem(QStringLiteral("delete"), KitIcon::Delete, QStringLiteral("Supprimer"), colors::kDanger)};
        },
        [this](int row, const QString& value) {
            if (value == QLatin1String("edit"))
                edit(row);
            else if (value == QLatin1String("delete"))
                remove(row);
        });
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_table->setFilterText(text); });

    // One page is visible at a time: loader, error message, empty notice or table. The loader is
    // added first, so it is what the stack shows until a list or an error arrives.
    m_stack = new QStackedWidget(card);
    m_loading = new CardLoaderLottie(80);
    m_message = new QWidget;
    m_empty = noDataFoundImage(t.emptyCategories);
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_message);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_table);
    m_stack->setMinimumHeight(420);
    column->addWidget(m_stack, 1);

    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("categoryListPage"));
    auto* innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(24, 20, 24, 24);
    innerColumn->addWidget(card, 1);

    TopBar::Options bar;
    fillWithFrame(this, t.navIndex, bar, pageScroll(inner));

    // Must stay at the end of the constructor: the value returned by watch() goes straight into
    // onCategories(), which uses the stack, the table, the search field and the message page.
    // Later changes arrive through the callback.
    if (side == FinanceSide::Expense) {
        onCategories(expenseCategoryProvider().watch(this, [this](const auto& v) { onCategories(v); }));
        expenseProvider().watch(this, {}); // the in-use test reads them
    } else {
        onCategories(incomeCategoryProvider().watch(this, [this](const auto& v) { onCategories(v); }));
        incomeProvider().watch(this, {});
    }
}

// Chooses the stack page for the provider's state. The error test comes first, so an error is
// shown even if the value also holds data; m_stored then keeps its last list.
template <typename Category> void CategoryListPage::onCategories(const AsyncValue<QList<Category>>& value) {
    if (value.hasError()) {
        m_stateText = QStringLiteral("Oups, un soucis...");
        // A widget can hold only one layout, so the old one has to go before a new row is
        // installed. Deleting a layout leaves its widgets alive, hence the loop. It takes direct
        // children only: deeper ones die with their parents and would be left as dangling pointers
        // in a recursive list. On the first error both steps do nothing.
        delete m_message->layout();
        for (QWidget* child : m_message->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            delete child;
        auto* row = new QHBoxLayout(m_message);
        row->addStretch(1);
        row->addWidget(plainLabel(m_stateText, m_message));
        auto* retry = makeTextButton(QStringLiteral("Réessayer"), colors::kMutedText, m_message);
        retry->setIcon(kitIcon(KitIcon::Refresh, QColor::fromRgba(colors::kMutedText), 18));
        const FinanceSide side = m_side;
        connect(retry, &QPushButton::clicked, this, [side] { invalidateCategories(side); });
        row->addWidget(retry);
        row->addStretch(1);
        m_stack->setCurrentWidget(m_message);
        return;
    }
    if (!value.hasData()) {
        // The loader appears only while no categories are held. During a reload the current page
        // stays, which avoids a flash of the loader over a filled table.
        if (m_stored.isEmpty())
            m_stack->setCurrentWidget(m_loading);
        return;
    }
    m_stored = categoriesOf(*value.value());
    showList();
}

// Rebuilds the table from m_stored with the last stored category on top. Stored as A, B, C, the
// rows read 1 C, 2 B, 3 A, so row 0 means C for edit() and remove(). m_shown has to be complete
// before setRows(), whose cell callback reads it.
void CategoryListPage::showList() {
    m_stateText.clear();
    m_shown = m_stored;
    std::reverse(m_shown.begin(), m_shown.end());
    if (m_shown.isEmpty()) {
        m_stateText = textsOf(m_side).emptyCategories;
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    m_table->setRows(int(m_shown.size()), [this](int row) -> QList<TableCell> {
        const FinanceCategory& c = m_shown.at(row);
        return {CellText{QString::number(row + 1), false, QColor::fromRgba(colors::kMutedText)}, CellText{c.name, true},
                CellText{c.description, false, QColor::fromRgba(colors::kMutedText)}, TableCell::actions()};
    });
    // Applies the text still standing in the search field to the new rows, so a reload does not
    // leave the field and the table disagreeing.
    m_table->setFilterText(m_search->text());
    m_stack->setCurrentWidget(m_table);
}

// Taken from the full stored list, not from the filtered table, so the form's name check also sees
// categories that the search currently hides.
QStringList CategoryListPage::storedNames() const {
    QStringList names;
    for (const FinanceCategory& c : m_stored)
        names << c.name;
    return names;
}

// Returns the category name of each entry on this side, repeats included, since the caller counts
// them. The flag separates two empty results: true means there are no entries, false means they
// are not loaded and nothing can be concluded.
QStringList CategoryListPage::entryCategories(bool* loaded) const {
    QStringList out;
    *loaded = false;
    if (m_side == FinanceSide::Expense) {
        const auto value = expenseProvider().read();
        if (value.hasData()) {
            *loaded = true;
            for (const ExpenseModel& e : *value.value())
                out << e.category;
        }
    } else {
        const auto value = incomeProvider().read();
        if (value.hasData()) {
            *loaded = true;
            for (const IncomeModel& i : *value.value())
                out << i.category;
        }
    }
    return out;
}

CategoryForm* CategoryListPage::add() {
    return openCategoryForm(this, m_side, storedNames());
}

CategoryForm* CategoryListPage::edit(int shownRow) {
    // With three rows, 0 to 2 pass. Anything else opens no form, and the caller gets null.
    if (shownRow < 0 || shownRow >= m_shown.size())
        return nullptr;
    return openCategoryForm(this, m_side, storedNames(), m_shown.at(shownRow));
}

// Deletes in stages: connection, a quick in-use test on the loaded entries, the user's
// confirmation, then the write.
QCoro::Task<> CategoryListPage::remove(int shownRow) {
    if (shownRow < 0 || shownRow >= m_shown.size())
        co_return;
    QPointer<CategoryListPage> self(this);
    // Copied before the first wait. The provider may replace m_shown meanwhile, and the same row
    // number could then mean another category.
    const QString name = m_shown.at(shownRow).name;
    const FinanceSide side = m_side;
    const bool online = co_await checkInternet();
    if (!self)
        co_return;
    if (!online) {
        AppOverlay::showInfo(kOfflineText);
        co_return;
    }
    bool loaded = false;
    const QStringList used = self->entryCategories(&loaded);
    // If the entries are not loaded, this early refusal is skipped and the decision is left to
    // deleteCategory(). The number in the message counts exact matches: for entries filed under
    // Loyer, Eau, Loyer, deleting Loyer reports 2.
    if (loaded && !categoryUnused(used, name)) {
        AppOverlay::showError(refusedInUseText(side, int(used.count(name))));
        co_return;
    }
    // Named, not a temporary of the co_await expression: GCC 12 destroys those twice.
    ConfirmAction onConfirm = [name, side](DialogPage* page) -> QCoro::Task<> {
        QPointer<DialogPage> dialog(page);
        // A coroutine lambda reads its captures from the closure object, not from its own frame,
        // so that object must outlive the write. The copy stored in the SaveRun is the one
        // runSave() receives.
        auto write = [name, side]() -> QCoro::Task<SaveOutcome> {
            // The entries are read again by the delete: one filed meanwhile still protects its category.
            const FinanceWrites::ContentChange change = co_await FinanceWrites::deleteCategory(side, name);
            switch (change.outcome) {
            case FinanceWrites::ContentChange::Outcome::Written:
                co_return SaveOutcome::done();
            case FinanceWrites::ContentChange::Outcome::InUse:
                co_return SaveOutcome::failed(refusedInUseText(side, change.inUse));
            case FinanceWrites::ContentChange::Outcome::NotFound:
                co_return SaveOutcome::failed(kNotFoundText);
            // Leaves the switch for the return below, which builds the message from the stored
            // result.
            case FinanceWrites::ContentChange::Outcome::Failed:
                break;
            }
            co_return SaveOutcome::of(change.result, kDeleteFailedText);
        };
        SaveRun run;
        run.form = page;
        run.busyText = textsOf(side).deletingText;
        // No validate step is set: the confirmation has no input to check, and the in-use test is
        // part of the write.
        run.write = write;
        run.failureText = kDeleteFailedText;
        run.successText = textsOf(side).deletedText;
        run.refresh = [side] { invalidateCategories(side); };
        co_await runSave(std::move(run));
        closeDialogOf(dialog, true);
    };
    // Waiting here keeps this coroutine's frame alive, and with it onConfirm and the name and side
    // it captured, until the dialog call has finished.
    co_await showAppConfirmDialog(self, QStringLiteral("Confirmer la suppression"), textsOf(side).confirmDelete,
                                  QStringLiteral("Supprimer"), onConfirm);
}

} // namespace tindrel
