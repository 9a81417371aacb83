#pragma once

#include "model/finance_models.h"
#include "model/finance_rules.h"
#include "provider/async_value.h"
#include "repository/finance_writes.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>
#include <variant>

class QPushButton;
class QToolButton;

namespace tindrel {

namespace shell {
class ChoiceField;
class TextField;
} // namespace shell

// The full-page form of one expense or income: new (routes
// "/expenseslist/newexpense" and "/IncomeList/NewIncome") or the edit of a
// stored one (pushed by the register with the record as loaded). A new entry
// is stored once under a key kept across presses and moves the cash journal;
// an edit finds its entry by content and rewrites it, leaving the journal as it is.
class FinanceEntryForm : public QWidget {
    Q_OBJECT
public:
    using Record = std::variant<ExpenseModel, IncomeModel>;

    // A new entry of `side`.
    explicit FinanceEntryForm(FinanceSide side, QWidget* parent = nullptr);
    // The edit of `record`.
    explicit FinanceEntryForm(Record record, QWidget* parent = nullptr);

    FinanceSide side() const { return m_side; }
    bool isEdit() const { return m_original.has_value(); }

    shell::TextField* dateField() const { return m_date; }
    shell::TextField* nameField() const { return m_name; }
    shell::TextField* amountField() const { return m_amount; }
    shell::TextField* referenceField() const { return m_reference; }
    shell::TextField* noteField() const { return m_note; }
    shell::ChoiceField* categoryField() const { return m_category; }
    shell::ChoiceField* paymentField() const { return m_payment; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QToolButton* closeButton() const { return m_close; }

    QString dateText() const { return m_dateText; }
    QString chosenCategory() const { return m_chosenCategory; }
    QString chosenPayment() const { return m_chosenPayment; }
    QStringList categoryChoices() const { return m_categoryChoices; }
    // The edit's entry key once found (empty before).
    QString entryKey() const { return m_entryKey; }
    bool lookupDone() const { return m_lookupDone; }

    // Keeps `day` at midnight as the entry's date, unless it is the date shown already.
    void setDay(const QDate& day);
    QCoro::Task<> pickDate();
    // Every field check; the failing fields show their messages.
    bool validateAndSave();
    // The record the save writes, as the form stands.
    Record recordFromForm() const;
    // "Enregistrer".
    QCoro::Task<> save();

private:
    void build();
    void showDate();
    void watchCategories();
    template <typename Category> void onCategories(const AsyncValue<QList<Category>>& value);
    QCoro::Task<> lookUp();
    void closePage();

    FinanceSide m_side;
    std::optional<Record> m_original;
    QString m_dateText;
    QStringList m_categoryChoices;
    QStringList m_paymentChoices;
    QString m_chosenCategory;
    QString m_chosenPayment;
    bool m_categoryChosenByUser = false;
    // Chosen at the first press and kept: a press after an unclear outcome stores the same entry.
    QString m_newKey;
    // The same for an edit: its cash movement is booked once under it.
    QString m_editId;
    QString m_entryKey;
    bool m_lookupDone = false;
    bool m_lookupRunning = false;

    shell::TextField* m_date = nullptr;
    shell::TextField* m_name = nullptr;
    shell::TextField* m_amount = nullptr;
    shell::TextField* m_reference = nullptr;
    shell::TextField* m_note = nullptr;
    shell::ChoiceField* m_category = nullptr;
    shell::ChoiceField* m_payment = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
    QToolButton* m_close = nullptr;
};

// The two new-entry route screens.
class NewExpense : public FinanceEntryForm {
    Q_OBJECT
public:
    explicit NewExpense(QWidget* parent = nullptr)
        : FinanceEntryForm(FinanceSide::Expense, parent) {}
};

class NewIncome : public FinanceEntryForm {
    Q_OBJECT
public:
    explicit NewIncome(QWidget* parent = nullptr)
        : FinanceEntryForm(FinanceSide::Income, parent) {}
};

} // namespace tindrel
