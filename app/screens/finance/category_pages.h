#pragma once

#include "model/finance_models.h"
#include "model/finance_rules.h"
#include "provider/async_value.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace tindrel {

namespace shell {
class ModernTable;
class TextField;
} // namespace shell

// A category as both sides store it.
struct FinanceCategory {
    QString name;
    QString description;
};

// The add or edit form of one category, shown in a dialog over the list. A new
// category is stored once under a key kept across presses; an edit finds its
// entry by the name it opened with.
class CategoryForm : public QWidget {
    Q_OBJECT
public:
    // `storedNames`: the side's names as the list had them when the dialog opened.
    CategoryForm(FinanceSide side, QStringList storedNames, std::optional<FinanceCategory> edited = {},
                 QWidget* parent = nullptr);

    shell::TextField* nameField() const { return m_name; }
    shell::TextField* descriptionField() const { return m_description; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QString entryKey() const { return m_entryKey; }
    bool lookupDone() const { return m_lookupDone; }

    // The name test; a refusal shows its notice.
    bool checkName();
    // "Enregistrer".
    QCoro::Task<> save();

private:
    QCoro::Task<> lookUp();

    FinanceSide m_side;
    QStringList m_storedNames;
    std::optional<FinanceCategory> m_edited;
    QString m_newKey;
    QString m_entryKey;
    bool m_lookupDone = false;
    shell::TextField* m_name = nullptr;
    shell::TextField* m_description = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
};

// Opens the form in its dialog (not closed by a tap beside it) and returns the form.
CategoryForm* openCategoryForm(QWidget* context, FinanceSide side, QStringList storedNames,
                               std::optional<FinanceCategory> edited = {});

// The list of one side's categories, newest first, with add, edit and delete.
class CategoryListPage : public QWidget {
    Q_OBJECT
public:
    explicit CategoryListPage(FinanceSide side, QWidget* parent = nullptr);

    FinanceSide side() const { return m_side; }
    // The categories as shown (newest first).
    const QList<FinanceCategory>& shown() const { return m_shown; }
    shell::ModernTable* table() const { return m_table; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* closeButton() const { return m_close; }
    QLineEdit* searchBox() const { return m_search; }
    QString stateText() const { return m_stateText; }

    CategoryForm* add();
    CategoryForm* edit(int shownRow);
    // "Supprimer" of a row: the in-use test, the confirmation, then the delete.
    QCoro::Task<> remove(int shownRow);

private:
    template <typename Category> void onCategories(const AsyncValue<QList<Category>>& value);
    void showList();
    QStringList storedNames() const;
    QStringList entryCategories(bool* loaded) const;

    FinanceSide m_side;
    QList<FinanceCategory> m_stored; // node order
    QList<FinanceCategory> m_shown;  // newest first
    QString m_stateText;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_message = nullptr;
    QWidget* m_empty = nullptr;
    shell::ModernTable* m_table = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_close = nullptr;
    QComboBox* m_pageSize = nullptr;
    QLineEdit* m_search = nullptr;
};

} // namespace tindrel
