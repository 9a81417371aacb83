// The account screens in a window, saved as a PNG after their entrance
// animations, used by bench/auth/screenshots.sh:
//   auth_demo signin|signin-narrow|signin-errors|signup|signup-typing|signup-narrow|reset|reset-narrow|forgot <out.png>
#include "screens/auth/auth_widgets.h"
#include "screens/auth/forgot_password.h"
#include "screens/auth/new_login_screen.h"
#include "screens/auth/sign_up_screen.h"
#include "shell/overlay/app_overlay.h"
#include "shell/theme/app_theme.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>

using namespace tindrel;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    shell::AppTheme::light().apply(app);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("signin");
    const QString out = argc > 2 ? QString::fromLocal8Bit(argv[2]) : mode + QStringLiteral(".png");

    QWidget window;
    window.setWindowTitle(QStringLiteral("Tindrel"));
    const bool narrow = mode.endsWith(QLatin1String("-narrow"));
    window.resize(narrow ? 900 : 1366, 820);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    shell::AppOverlay::install(&window);

    if (mode.startsWith(QLatin1String("signup"))) {
        auto* screen = new SignUp;
        column->addWidget(screen);
        if (mode == QLatin1String("signup-typing")) {
            screen->emailField()->setText(QStringLiteral("boutique@exemple.com"));
            screen->passwordField()->setText(QStringLiteral("AbcdEfgh"));
            screen->confirmField()->setText(QStringLiteral("Abcdefgh"));
            QTimer::singleShot(300, screen, [screen] { screen->confirmField()->validate(); });
        }
    } else if (mode.startsWith(QLatin1String("reset"))) {
        column->addWidget(new ForgotPassword);
    } else {
        auto* screen = new NewLoginScreen;
        column->addWidget(screen);
        if (mode == QLatin1String("signin-errors")) {
            screen->emailField()->setText(QStringLiteral("pas-une-adresse"));
            QTimer::singleShot(300, screen, [screen] {
                screen->emailField()->validate();
                screen->passwordField()->validate();
            });
        }
        if (mode == QLatin1String("forgot"))
            QTimer::singleShot(200, screen, [screen] { openForgotPasswordDialog(screen); });
    }
    window.show();
    QTimer::singleShot(2200, &app, [&] {
        window.grab().save(out);
        app.quit();
    });
    return app.exec();
}
