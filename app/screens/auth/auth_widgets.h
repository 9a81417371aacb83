#pragma once

// The frame and parts shared by the screens that come before the main
// application: AuthLayout (brand panel and form side), AuthField,
// PrimaryButton and AuthForm (checks its fields only when submitted).

#include "screens/auth/auth_icons.h"
#include "screens/auth/auth_validation.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QVariantAnimation;

namespace tindrel {

namespace shell {
class FadeInUp;
}

// The animated brand panel of wide windows: a dark gradient with three
// drifting colour spots, the logo, the headline and four feature lines.
class AuthBrandPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLoopMs = 14000;
    explicit AuthBrandPanel(QWidget* parent = nullptr);

    // Progress of the 14-second loop, 0..1.
    double loopProgress() const;
    bool looping() const;
    // Centre of spot i (0..2) in alignment coordinates at loop progress p.
    static QPointF spotAlignment(int i, double p);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* m_loop;
};

class AuthLayout : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 980;
    static constexpr int kFormMaxWidth = 420;

    AuthLayout(const QString& title, const QString& subtitle, QWidget* form, QWidget* footer = nullptr,
               QWidget* parent = nullptr);

    bool isWide() const { return m_wide; }
    AuthBrandPanel* brandPanel() const { return m_brand; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QLabel* narrowLogo() const { return m_logo; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyWidth(int width);

    QPointer<AuthBrandPanel> m_brand;
    QLabel* m_logo;
    QLabel* m_title;
    QLabel* m_subtitle;
    QScrollArea* m_scroll;
    QPointer<shell::FadeInUp> m_fade;
    bool m_wide = false;
    bool m_widthApplied = false;
};

class AuthField : public QWidget {
    Q_OBJECT
public:
    using Validator = std::function<ValidationResult(const QString&)>;
    enum class InputKind { Text, Email, Password };

    struct Options {
        QString label;
        QString hint; // shown in the empty field once the label has floated up
        AuthIcon icon = AuthIcon::None;
        Validator validator;
        bool obscureText = false;
        QWidget* suffix = nullptr;
        std::function<void(const QString&)> onChanged;
        std::function<void(const QString&)> onSubmitted;
        InputKind keyboardType = InputKind::Text;
        bool autofocus = false;
        QStringList autofillHints;
    };

    explicit AuthField(const Options& options, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_edit; }
    QString text() const { return m_edit->text(); }
    void setText(const QString& text) { m_edit->setText(text); }
    void setObscureText(bool obscure);
    bool obscureText() const { return m_edit->echoMode() != QLineEdit::Normal; }
    QWidget* suffix() const { return m_suffix; }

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
class AuthForm {
public:
    void add(AuthField* field) { m_fields << field; }
    // Validates every field (each shows its own message); true when all pass.
    bool validate();

private:
    QList<QPointer<AuthField>> m_fields;
};

// The green main action of the account screens; in loading it is disabled and
// shows a white spinning ring instead of its label.
class PrimaryButton : public QPushButton {
    Q_OBJECT
public:
    PrimaryButton(const QString& label, AuthIcon icon, QWidget* parent = nullptr);

    void setLoading(bool loading);
    bool loading() const { return m_loading; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    AuthIcon m_icon;
    bool m_loading = false;
    double m_fade = 0; // 0: label shown, 1: spinner shown
    QVariantAnimation* m_fadeAnimation;
    QVariantAnimation* m_spin;
    double m_angle = 0;
};

// The e-mail field and the hidden password field of the account screens, with
// their checks; callers add their own callbacks.
AuthField::Options emailFieldOptions(const QString& label);
AuthField::Options passwordFieldOptions(QWidget* showButton, const QString& autofillHint);

// A small icon button at the end of a field (show or hide the password).
QPushButton* makeFieldIconButton(AuthIcon icon, const QString& toolTip, QWidget* parent = nullptr);
void setFieldIconButton(QPushButton* button, AuthIcon icon, const QString& toolTip);

} // namespace tindrel
