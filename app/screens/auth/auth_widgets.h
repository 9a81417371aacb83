#pragma once

// The frame and parts shared by the screens that come before the main
// application: AuthLayout (brand panel and form side) and PrimaryButton, with
// the options of their e-mail and password fields (the kit's TextField).

#include "screens/auth/auth_icons.h"
#include "screens/auth/auth_validation.h"
#include "shell/kit/form_fields.h"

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

// The green main action of the account screens; in loading it is disabled and
// shows the kit's turning ring, in white, instead of its label.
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
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeRing();

    QString m_label;
    AuthIcon m_icon;
    bool m_loading = false;
    double m_fade = 0; // 0: label shown, 1: faded out for the ring
    QVariantAnimation* m_fadeAnimation;
    QWidget* m_ring; // the kit's turning ring, shown while loading
};

// The e-mail field and the hidden password field of the account screens, with
// their checks; callers add their own callbacks.
shell::TextField::Options emailFieldOptions(const QString& label);
shell::TextField::Options passwordFieldOptions(QWidget* showButton, const QString& autofillHint);

// The muted icon at the start of an account screen's field.
QIcon fieldIcon(AuthIcon icon);

// A small icon button at the end of a field (show or hide the password).
QPushButton* makeFieldIconButton(AuthIcon icon, const QString& toolTip, QWidget* parent = nullptr);
void setFieldIconButton(QPushButton* button, AuthIcon icon, const QString& toolTip);

} // namespace tindrel
