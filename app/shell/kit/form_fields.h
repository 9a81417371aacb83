#pragma once

// The fields every form builds on: the text field with a floating label and
// its check, the group of fields checked together, the plain labelled field,
// the labelled choice, and the grid that sets fields two to a row.

#include "core/util/field_check.h"

#include <QIcon>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class QComboBox;
class QGridLayout;
class QLabel;

namespace tindrel::shell {

// A text field in a rounded box: its label stands in the empty field and
// floats above the text once there is text or focus; the check's message
// shows under the box. Enter runs onSubmitted, else moves to the next field.
class TextField : public QWidget {
    Q_OBJECT
public:
    using Validator = std::function<ValidationResult(const QString&)>;
    enum class InputKind { Text, Email, Password };

    struct Options {
        QString label;
        QString hint; // shown in the empty field once the label has floated up
        QIcon icon;   // at the start of the box, 20 px; none when null
        Validator validator;
        bool obscureText = false;
        QWidget* suffix = nullptr;
        std::function<void(const QString&)> onChanged;
        std::function<void(const QString&)> onSubmitted;
        InputKind keyboardType = InputKind::Text;
        bool autofocus = false;
        QStringList autofillHints;
    };

    explicit TextField(const Options& options, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_edit; }
    QString text() const { return m_edit->text(); }
    void setText(const QString& text) { m_edit->setText(text); }
    void setObscureText(bool obscure);
    bool obscureText() const { return m_edit->echoMode() != QLineEdit::Normal; }
    QWidget* suffix() const { return m_suffix; }
    // The text shown in the empty field once the label has floated up.
    QString hint() const { return m_options.hint; }

    // Runs the validator and shows its message under the field; true when accepted.
    bool validate();
    QString errorText() const;
    void clearError();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restyle();

    Options m_options;
    QWidget* m_box;
    QLabel* m_caption;
    QLineEdit* m_edit;
    QWidget* m_suffix;
    QLabel* m_error;
    QString m_placeholderSet; // what restyle() last put as placeholder
    bool m_shownOnce = false;
};

// The fields of one form, checked together when the form is submitted.
class TextFieldGroup {
public:
    void add(TextField* field) { m_fields << field; }
    // Validates every field (each shows its own message); true when all pass.
    bool validate();

private:
    QList<QPointer<TextField>> m_fields;
};

// A plain labelled line edit with its message line under it; a masked one
// has a trailing "Afficher" action that shows or hides the text.
class LabelledField : public QWidget {
    Q_OBJECT
public:
    LabelledField(const QString& label, const QString& hint, bool masked, QWidget* parent = nullptr);

    QLineEdit* edit() const { return m_edit; }
    QString text() const { return m_edit->text(); }
    // Shows the message under the field; an empty one clears it.
    void setError(const QString& message);
    QString error() const;

private:
    QLineEdit* m_edit;
    QLabel* m_error;
};

// A labelled choice: the loading animation while its list loads, a message
// when it cannot be read, else the list. `chosen` fires for a choice of the user only.
class ChoiceField : public QWidget {
    Q_OBJECT
public:
    ChoiceField(const QString& label, const QString& hint, QWidget* suffix = nullptr, QWidget* parent = nullptr);

    QComboBox* comboBox() const { return m_combo; }
    QWidget* suffix() const { return m_suffix; }
    QLabel* messageLabel() const { return m_message; }
    bool isLoading() const;

    void setLoading();
    void setFailed(const QString& message);
    // Shows `choices`, with `current` selected when it is one of them (no selection otherwise).
    void setChoices(const QStringList& choices, const QString& current);
    // A choice made for the user: shows `choices` with `text` selected, unless `text` is shown already.
    void showChoice(const QStringList& choices, const QString& text);
    QStringList choices() const;
    // Selects `text` as the user would, `chosen` included.
    void choose(const QString& text);

signals:
    void chosen(const QString& text);

private:
    void showPart(QWidget* part);

    QComboBox* m_combo;
    QWidget* m_suffix;
    QWidget* m_loader;
    QLabel* m_message;
    QWidget* m_box;
};

// The fields two to a row; a row may also hold one field across.
class FieldGrid : public QWidget {
    Q_OBJECT
public:
    explicit FieldGrid(QWidget* parent = nullptr);
    void addPair(QWidget* left, QWidget* right);
    void addWide(QWidget* field);

private:
    QGridLayout* m_grid;
    int m_rows = 0;
};

} // namespace tindrel::shell
