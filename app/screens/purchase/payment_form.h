#pragma once

// The body both purchase payment pages are drawn with (a new purchase, and a
// stored one being corrected): the title and its close cross, the amount
// paid, the change, what stays due and the payment type, "Annuler" and
// "Soumettre", and the summary of the purchase's lines, discount and total.
// The whole waits for the shop profile (the loading animation, or "Oups,
// erreur"). The page decides what the fields mean and what the buttons do.

#include "model/trade_models.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace tindrel {

class PaymentSummary;

namespace shell {
class ChoiceField;
}

class PurchasePaymentForm : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString paidHint;
        QString changeHint;
        QString dueHint;
    };
    // `figuresTyped`: whether the change and due fields take typing (else
    // they only show what the amount paid leaves).
    PurchasePaymentForm(const Texts& texts, bool figuresTyped, const PurchaseTransactionModel& record,
                        QWidget* parent = nullptr);

    QLineEdit* paidEdit() const { return m_paid; }
    QLineEdit* changeEdit() const { return m_change; }
    QLineEdit* dueEdit() const { return m_due; }
    shell::ChoiceField* paymentTypeField() const { return m_type; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* submitButton() const { return m_submit; }
    QToolButton* closeButton() const { return m_close; }
    // The payment type chosen, the first of the list at opening.
    const QString& paymentType() const { return m_paymentType; }
    // The summary panel: (label, value) from top to bottom.
    QList<QPair<QString, QString>> summaryRows() const;
    // Whether the content shows (the shop profile is there).
    bool contentShown() const;

    // The change or, when there is none, what stays due; the other shows "0".
    void showChangeAndDue(double change, double due);
    // A warning above the buttons, in the page's flow (it covers nothing);
    // empty hides it.
    void showWarning(const QString& text);
    QString warningText() const;

signals:
    void closeRequested(); // the cross, "Annuler" and Escape
    void submitRequested();
    void paymentTypeChosen(const QString& type);
    // The content shows for the first time.
    void contentOpened();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildContent(const Texts& texts, bool figuresTyped, const PurchaseTransactionModel& record);
    void fitFields();

    QString m_paymentType;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_content = nullptr;
    QList<QWidget*> m_fields;
    QLineEdit* m_paid = nullptr;
    QLineEdit* m_change = nullptr;
    QLineEdit* m_due = nullptr;
    shell::ChoiceField* m_type = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_submit = nullptr;
    QToolButton* m_close = nullptr;
    QLabel* m_warning = nullptr;
    PaymentSummary* m_summary = nullptr;
};

// A purchase payment page: the form above filling the page, and the
// controls tests and screens reach through it. The page says what the
// fields mean and what the buttons do.
class PurchasePaymentPageBase : public QWidget {
    Q_OBJECT
public:
    QLineEdit* paidEdit() const { return m_form->paidEdit(); }
    QLineEdit* changeEdit() const { return m_form->changeEdit(); }
    QLineEdit* dueEdit() const { return m_form->dueEdit(); }
    shell::ChoiceField* paymentTypeField() const { return m_form->paymentTypeField(); }
    QPushButton* cancelButton() const { return m_form->cancelButton(); }
    QPushButton* submitButton() const { return m_form->submitButton(); }
    QToolButton* closeButton() const { return m_form->closeButton(); }
    QString paymentType() const { return m_form->paymentType(); }
    // The summary panel: (label, value) from top to bottom.
    QList<QPair<QString, QString>> summaryRows() const { return m_form->summaryRows(); }

protected:
    PurchasePaymentPageBase(const QString& name, const PurchasePaymentForm::Texts& texts, bool figuresTyped,
                            const PurchaseTransactionModel& record, QWidget* parent);

    PurchasePaymentForm* m_form = nullptr;
};

} // namespace tindrel
