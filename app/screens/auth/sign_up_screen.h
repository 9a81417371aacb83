/*
 * Declares the sign-up form and the strength meter it places under the password field. The form
 * feeds the meter through setPassword(); the meter keeps its own animation state and exposes
 * targets, not half-way values, through its getters.
 */
#pragma once

// The sign-up screen of the route "/signup".

#include <QWidget>
#include <qcoro/qcorotask.h>

// Used here as pointers only, so the header needs no widget includes.
class QCheckBox;
class QLabel;
class QPushButton;
class QVariantAnimation;

namespace tindrel {

namespace shell {
class TextField;
class TextFieldGroup;
} // namespace shell
class AuthLayout;
class PrimaryButton;

// Four bars and a label that follow the password's strength score.
class PasswordStrengthMeter : public QWidget {
    Q_OBJECT
public:
    // Shared by the colour change and the fold, so they take equally long.
    static constexpr int kAnimationMs = 260;
    explicit PasswordStrengthMeter(QWidget* parent = nullptr);

    // Shows the score of `password`, or folds away when it is empty.
    void setPassword(const QString& password);
    int score() const { return m_score; }
    bool shown() const { return m_shown; }
    QString label() const;
    // The colour bar i is heading to.
    QColor barTarget(int i) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_score = 0;
    // The state the fold is heading to: it flips when the animation starts, not when it ends.
    bool m_shown = false;
    // A bar's visible colour lies between m_from and m_to at position m_colourT, where 1 means the
    // target is reached.
    QColor m_from[4];
    QColor m_to[4];
    double m_colourT = 1;
    double m_height = 0; // 0..1 of the full height
    QVariantAnimation* m_colour;
    QVariantAnimation* m_fold;
};

class SignUp : public QWidget {
    Q_OBJECT
public:
    explicit SignUp(QWidget* parent = nullptr);
    ~SignUp() override;

    AuthLayout* frame() const { return m_layout; }
    shell::TextField* emailField() const { return m_email; }
    shell::TextField* passwordField() const { return m_password; }
    shell::TextField* confirmField() const { return m_confirm; }
    PasswordStrengthMeter* strengthMeter() const { return m_meter; }
    QCheckBox* termsBox() const { return m_terms; }
    PrimaryButton* submitButton() const { return m_submit; }
    QPushButton* signInButton() const { return m_signIn; }
    bool busy() const { return m_busy; }
    bool passwordsHidden() const { return m_passwordsHidden; }

    QCoro::Task<> submit();

    static inline const QString kAcceptTerms = QStringLiteral("Veuillez accepter les conditions d'utilisation.");

private:
    void setBusy(bool busy);
    void togglePasswords();

    AuthLayout* m_layout = nullptr;
    shell::TextField* m_email = nullptr;
    shell::TextField* m_password = nullptr;
    shell::TextField* m_confirm = nullptr;
    QPushButton* m_eye = nullptr;
    PasswordStrengthMeter* m_meter = nullptr;
    QCheckBox* m_terms = nullptr;
    PrimaryButton* m_submit = nullptr;
    QPushButton* m_signIn = nullptr;
    // Owned by the screen and deleted in its destructor, unlike the child widgets, which Qt frees.
    shell::TextFieldGroup* m_form = nullptr;
    // Set from the connection test until the attempt has ended; submit() returns at once while it
    // is true.
    bool m_busy = false;
    bool m_passwordsHidden = true;
};

} // namespace tindrel
