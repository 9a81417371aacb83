#pragma once

// Password reset: the dialog opened from the sign-in screen and the page of the
// route "/resetPassword" (a wide card from 1100 px, else the narrow page).

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;

namespace tindrel {

namespace shell {
class ButtonGlobal;
class DialogPage;
} // namespace shell

// Asks the service to send the reset e-mail to the trimmed address; none on
// success, else the French text to show.
QCoro::Task<std::optional<QString>> requestPasswordReset(QString email);
// The text of a reset failure code.
QString passwordResetErrorMessage(const QString& code);

class ForgotPasswordComponent : public QWidget {
    Q_OBJECT
public:
    static inline const QString kSent = QStringLiteral("Veuillez vérifier votre boîte de réception gmail.");

    explicit ForgotPasswordComponent(QWidget* parent = nullptr);

    QLineEdit* emailEdit() const { return m_edit; }
    QString errorText() const;
    QPushButton* sendButton() const { return m_send; }
    QPushButton* closeButton() const { return m_close; }
    bool loadingShown() const;

    // "Envoyer": sends only when online.
    QCoro::Task<> send();
    // Enter in the field: validates and sends.
    QCoro::Task<> submit();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool validate();
    void setLoading(bool loading);

    QLineEdit* m_edit;
    QLabel* m_error;
    QPushButton* m_send;
    QPushButton* m_close;
    QWidget* m_spinner;
    bool m_touched = false;
    bool m_running = false;
};

// Opens the dialog over `context`'s window, closable by a tap beside it.
shell::DialogPage* openForgotPasswordDialog(QWidget* context);

class PasswordResetCard;

// The narrow reset page (a 480 px card in a scrollable column).
class ResetPassword : public QWidget {
    Q_OBJECT
public:
    explicit ResetPassword(QWidget* parent = nullptr);
    PasswordResetCard* card() const { return m_card; }

private:
    PasswordResetCard* m_card;
};

// The page of "/resetPassword": its own wide card from 1100 px, else ResetPassword.
class ForgotPassword : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 1100;
    explicit ForgotPassword(QWidget* parent = nullptr);

    bool isWide() const;
    PasswordResetCard* wideCard() const { return m_wideCard; }
    ResetPassword* narrowPage() const { return m_narrow; }
    PasswordResetCard* currentCard() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_wide;
    PasswordResetCard* m_wideCard;
    ResetPassword* m_narrow;
    QStackedLayout* m_stack;
};

// The card of both reset pages.
class PasswordResetCard : public QWidget {
    Q_OBJECT
public:
    static inline const QString kBusy = QStringLiteral("Envoi d'un e-mail de réinitialisation");

    PasswordResetCard(bool wide, QWidget* parent = nullptr);

    QLineEdit* emailEdit() const { return m_edit; }
    QString errorText() const;
    QPushButton* resetButton() const;
    QPushButton* cancelButton() const;
    QString successText() const;

    bool validateAndSave();
    QCoro::Task<> reset();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_wide;
    QString m_email;
    QLineEdit* m_edit;
    QLabel* m_error;
    shell::ButtonGlobal* m_reset;
    shell::ButtonGlobal* m_cancel;
};

} // namespace tindrel
