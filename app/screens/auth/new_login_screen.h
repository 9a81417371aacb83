#pragma once

// The sign-in screen of the routes "/" and "/login".

#include <QWidget>
#include <qcoro/qcorotask.h>

class QPushButton;

namespace tindrel {

namespace shell {
class TextField;
class TextFieldGroup;
} // namespace shell
class AuthLayout;
class PrimaryButton;

class NewLoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit NewLoginScreen(QWidget* parent = nullptr);
    ~NewLoginScreen() override;

    AuthLayout* frame() const { return m_layout; }
    shell::TextField* emailField() const { return m_email; }
    shell::TextField* passwordField() const { return m_password; }
    QPushButton* showPasswordButton() const { return m_eye; }
    QPushButton* forgotPasswordButton() const { return m_forgot; }
    QPushButton* createAccountButton() const { return m_createAccount; }
    PrimaryButton* submitButton() const { return m_submit; }
    bool passwordHidden() const { return m_passwordHidden; }

    // The button's and Enter's action: check, test the connection, remember the
    // e-mail, sign in. Completes when the attempt has ended.
    QCoro::Task<> submit();

private:
    QCoro::Task<> loadLastEmail();
    void togglePassword();
    void openForgotPassword();
    void createAccount();

    AuthLayout* m_layout = nullptr;
    shell::TextField* m_email = nullptr;
    shell::TextField* m_password = nullptr;
    QPushButton* m_eye = nullptr;
    QPushButton* m_forgot = nullptr;
    QPushButton* m_createAccount = nullptr;
    PrimaryButton* m_submit = nullptr;
    shell::TextFieldGroup* m_form = nullptr;
    bool m_passwordHidden = true;
    bool m_submitting = false; // from the first check until the attempt has ended
};

} // namespace tindrel
