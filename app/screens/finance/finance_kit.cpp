/*
 * Supplies what the expense and income screens share: wording and colours per side, choice lists,
 * provider refreshes, the card and scroll frames, and the day picker. Callers pass a FinanceSide
 * and get that side's variant, which lets one form serve both. Function-local statics hold the
 * state: the text tables, built on first use and then constant, and the current picker, which
 * setDayPicker() can replace.
 */
#include "screens/finance/finance_kit.h"

#include "provider/providers.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/nav_table.h"
#include "shell/kit/buttons.h"
#include "shell/theme/colors.h"

#include <QCalendarWidget>
#include <QGraphicsDropShadowEffect>
#include <QLocale>
#include <QPointer>
#include <QScrollArea>

namespace tindrel::finance {

using namespace shell;
using colors::css;

namespace {

SideTexts expenseTexts() {
    SideTexts t;
    // The colour is written as alpha, red, green, blue; the leading FF makes it opaque.
    t.color = 0xFFDC2626;
    t.navIndex = NavIndex::kExpenses;
    t.pageTitle = QString::fromUtf8("Dépenses");
    t.totalLabel = QString::fromUtf8("Total des dépenses");
    t.amountPrefix = QStringLiteral("- ");
    t.newButton = QString::fromUtf8("Nouvelle dépense");
    t.newRoute = QStringLiteral("/expenseslist/newexpense");
    t.emptyTable = QString::fromUtf8("Aucune dépense sur la période.");
    t.deleteTitle = QString::fromUtf8("Supprimer la dépense");
    t.formHeading = QString::fromUtf8("Nouvelle dépense");
    t.editHeading = QString::fromUtf8("Modifier la dépense");
    t.formSubheading = QString::fromUtf8("Ajouter/Mettre à jour la liste des dépenses");
    t.dateLabel = QString::fromUtf8("Date de dépense");
    t.nameLabel = QString::fromUtf8("Dépense pour");
    t.noteHint = QStringLiteral("Entrer une note");
    t.categoryHeading = QString::fromUtf8("Liste des catégories de dépenses");
    t.categoryNameHeader = QString::fromUtf8("Nom de catégorie");
    // The leading space belongs to the suffix, so 10 followed by it reads "10 articles".
    t.pageSizeSuffix = QStringLiteral(" articles");
    t.emptyCategories = QString::fromUtf8("Aucune catégorie de dépenses trouvée");
    t.confirmDelete = QString::fromUtf8("Voulez-vous supprimer cette catégorie ?");
    t.refusedDelete = QString::fromUtf8("Cette catégorie ne peut pas être supprimée");
    t.deletingText = QStringLiteral("Suppression..");
    t.deletedText = QStringLiteral("Fait");
    t.categoryFormTitle = QString::fromUtf8("Saisir la catégorie de dépenses");
    t.categoryEditTitle = QString::fromUtf8("Modifier la catégorie de dépenses");
    t.editedText = QStringLiteral("Modifier avec succès");
    t.detailsTitle = QString::fromUtf8("Détail dépense");
    t.categoryRowLabel = QString::fromUtf8("Catégorie");
    return t;
}

// Fills the same fields as expenseTexts() with separate strings, so a wording changed on one side
// does not reach the other, and a new field has to be set in both.
SideTexts incomeTexts() {
    SideTexts t;
    t.color = 0xFF16A34A;
    t.navIndex = NavIndex::kIncome;
    t.pageTitle = QStringLiteral("Revenus");
    t.totalLabel = QStringLiteral("Total des revenus");
    t.amountPrefix = QStringLiteral("+ ");
    t.newButton = QStringLiteral("Nouveau revenu");
    t.newRoute = QStringLiteral("/IncomeList/NewIncome");
    t.emptyTable = QStringLiteral("Aucun revenu sur la période.");
    t.deleteTitle = QStringLiteral("Supprimer le revenu");
    t.formHeading = QStringLiteral("Revenu");
    t.editHeading = QStringLiteral("Modifier le revenu");
    t.formSubheading = QString::fromUtf8("Ajouter/Mettre à jour la liste des revenus");
    t.dateLabel = QStringLiteral("Date de revenu");
    t.nameLabel = QStringLiteral("Revenu pour");
    t.noteHint = QStringLiteral("Entrer une remarque");
    t.categoryHeading = QString::fromUtf8("Liste des catégories de revenu");
    t.categoryNameHeader = QString::fromUtf8("Nom de catégorie");
    t.pageSizeSuffix = QStringLiteral(" articles");
    t.emptyCategories = QString::fromUtf8("Aucune catégorie de revenu trouvée");
    t.confirmDelete = QStringLiteral("Vous confirmez la suppression?");
    t.refusedDelete = QString::fromUtf8("Cette catégorie ne peut pas être supprimé");
    t.deletingText = QStringLiteral("Suppression...");
    t.deletedText = QStringLiteral("C'est OK !");
    t.categoryFormTitle = QString::fromUtf8("Entrez la catégorie de revenu");
    t.categoryEditTitle = QString::fromUtf8("Modifier la catégorie de revenu");
    t.editedText = QString::fromUtf8("Modification réussie");
    t.detailsTitle = QString::fromUtf8("Détails du revenu");
    t.categoryRowLabel = QStringLiteral("Categorie");
    return t;
}

// Shows a French calendar in a dialog and waits for its answer. OK and activating a day close the
// dialog with a date; Cancel closes it without one.
QCoro::Task<std::optional<QDate>> calendarPicker(QWidget* context, QString title, QDate initial) {
    // The title and day are captured by value, so the builder does not depend on the caller's
    // variables.
    DialogBuilder builder = [title, initial](DialogPage* page) -> QWidget* {
        QPointer<DialogPage> dialog(page);
        auto* calendar = new QCalendarWidget;
        calendar->setLocale(QLocale(QLocale::French, QLocale::France));
        calendar->setFirstDayOfWeek(Qt::Monday);
        calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        // A start day outside this range is moved to its nearest end: an entry of 3 May 2014 opens
        // on 1 August 2015.
        calendar->setDateRange(QDate(2015, 8, 1), QDate(2101, 1, 1));
        calendar->setSelectedDate(initial);
        auto* cancel = makeOutlinedButton(QStringLiteral("Annuler"));
        auto* ok = makeFilledButton(QStringLiteral("OK"));
        QObject::connect(cancel, &QPushButton::clicked, page, [dialog] {
            if (dialog)
                dialog->close();
        });
        // The calendar is part of the dialog's content, so its raw pointer is read only after the
        // check that the dialog still exists.
        QObject::connect(ok, &QPushButton::clicked, page, [dialog, calendar] {
            if (dialog)
                dialog->close(calendar->selectedDate());
        });
        // Qt emits this on a double click or Enter, so a day can be taken without pressing OK.
        QObject::connect(calendar, &QCalendarWidget::activated, page, [dialog](QDate day) {
            if (dialog)
                dialog->close(day);
        });
        AppDialog::Options o;
        o.title = title;
        o.content = calendar;
        o.icon = KitIcon::DateRange;
        o.maxWidth = 420;
        o.actions = {cancel, ok};
        return new AppDialog(o);
    };
    co_return co_await showAppDialogFor<QDate>(builder, context, true);
}

// Returns a reference so setDayPicker() can assign through it. The static starts as the calendar
// on the first call.
DayPicker& dayPicker() {
    static DayPicker picker = calendarPicker;
    return picker;
}

} // namespace

const SideTexts& textsOf(FinanceSide side) {
    // Both tables are built on the first call, whichever side is asked for, and live until the
    // program ends, so callers may keep the reference.
    static const SideTexts expense = expenseTexts();
    static const SideTexts income = incomeTexts();
    return side == FinanceSide::Expense ? expense : income;
}

QStringList builtInCategories(FinanceSide side) {
    // The income side's first choice is stored as it has always been written.
    const QString first = side == FinanceSide::Expense ? QStringLiteral("Accessoires") : QStringLiteral("Accessories");
    // The order matters: a new entry starts with the first name selected. The two sides differ
    // only in that name.
    return {first, QStringLiteral("Ordinateur"), QStringLiteral("Accessoires de bureau"),
            QString::fromUtf8("Déjeuner")};
}

// Serves edits of both sides. An income stored under "Accessories" is not in this list, so the
// edit form appends it as a fifth choice.
QStringList builtInEditCategories() {
    return builtInCategories(FinanceSide::Expense);
}

QString refusedInUseText(FinanceSide side, int entries) {
    const bool expense = side == FinanceSide::Expense;
    QString reason;
    // Zero or a negative number gives a reason without a count, for a caller that knows the
    // category is used but not how often.
    if (entries <= 0)
        reason = expense ? QString::fromUtf8("des dépenses y sont classées.")
                         : QString::fromUtf8("des revenus y sont classés.");
    else if (entries == 1)
        reason = expense ? QString::fromUtf8("une dépense l'utilise.") : QString::fromUtf8("un revenu l'utilise.");
    else
        reason =
            (expense ? QString::fromUtf8("%1 dépenses l'utilisent.") : QString::fromUtf8("%1 revenus l'utilisent."))
                .arg(entries);
    // For three expenses the result is "Cette catégorie ne peut pas être supprimée : 3 dépenses
    // l'utilisent."
    return textsOf(side).refusedDelete + QString::fromUtf8(" : ") + reason;
}

// The first type is preselected for a new entry. These strings are also what gets stored, so after
// a respelling, older entries no longer match and their type appears as an extra choice when
// edited.
QStringList paymentTypes() {
    return {QString::fromUtf8("Espèce (Cash)"), QStringLiteral("Virement bancaire"),
            QString::fromUtf8("Carte de crédit ou de débit"), QStringLiteral("Paiment Mobile"),
            QString::fromUtf8("Chèque")};
}

void invalidateEntries(FinanceSide side, bool journalToo) {
    if (side == FinanceSide::Expense)
        expenseProvider().invalidate();
    else
        incomeProvider().invalidate();
    // Needed when the change may also affect the cash journal; the entry form's save asks for it,
    // for new entries and edits alike.
    if (journalToo) {
        dailyTransactionProvider().invalidate();
        profileDetailsProvider().invalidate();
    }
}

// Refreshes only the given side's category list; entries and journal are left alone.
void invalidateCategories(FinanceSide side) {
    if (side == FinanceSide::Expense)
        expenseCategoryProvider().invalidate();
    else
        incomeCategoryProvider().invalidate();
}

Card::Card(QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("financeCard"));
    // The rule is bound to the object name, so the border and radius do not spread to child
    // widgets. Renaming the object would drop the style.
    setStyleSheet(QStringLiteral("#financeCard { background: white; border: 1px solid %1; border-radius: 16px; }")
                      .arg(css(colors::kBorder)));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(15, 23, 42, 18));
    // The widget takes ownership of the effect. An alpha of 18 out of 255 keeps the shadow at
    // about 7 percent.
    setGraphicsEffect(shadow);
}

QScrollArea* pageScroll(QWidget* inner) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The page follows the viewport's width down to 840 pixels; in a viewport of 700 a horizontal
    // bar scrolls the remaining 140.
    inner->setMinimumWidth(840);
    // The style rule below selects by object name, so an unnamed page gets one, while a given name
    // such as "financeFormPage" stays.
    inner->setObjectName(inner->objectName().isEmpty() ? QStringLiteral("financePage") : inner->objectName());
    inner->setStyleSheet(
        inner->styleSheet() +
        QStringLiteral("#%1 { background: %2; }").arg(inner->objectName(), css(colors::kPageBackground)));
    // The scroll area takes ownership of the page; the area itself is returned without a parent,
    // for the caller to place.
    scroll->setWidget(inner);
    return scroll;
}

void setDayPicker(DayPicker picker) {
    // An empty function brings back the built-in calendar, so the stored picker can be called
    // without a test.
    dayPicker() = picker ? std::move(picker) : DayPicker(calendarPicker);
}

QCoro::Task<std::optional<QDate>> pickDay(QWidget* context, QString title, QDate initial) {
    // The copy stays in this coroutine's frame, so replacing the picker while a dialog is open
    // does not destroy the one still running.
    const DayPicker picker = dayPicker();
    co_return co_await picker(context, std::move(title), initial);
}

} // namespace tindrel::finance
