#pragma once

// The common start of the screenshot demos: the cloud program the harness
// runs, the output folder, the light theme, and a signed-in shop with its
// profile.

#include "app_harness.h"
#include "shell/theme/app_theme.h"

#include <QApplication>
#include <QDir>

namespace bench {

// The folder the pictures go to (the first argument, else the current folder),
// made ready, with the cloud program set and the theme applied.
inline QString startDemo(QApplication& app, int argc, char** argv, const char* cloudProgram) {
    if (qEnvironmentVariableIsEmpty("TINDREL_CLOUD_BIN"))
        qputenv("TINDREL_CLOUD_BIN", cloudProgram);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(out);
    tindrel::shell::AppTheme::light().apply(app);
    return out;
}

// A new owner signed in, whose shop profile is "Boutique Awa".
inline CloudFixture::Account openDemoShop(AppHarness& harness) {
    const CloudFixture::Account owner = harness.signInNewOwner();
    harness.cloud().put(
        harness.cloud().dbUrl(owner.uid + QStringLiteral("/Personal Information"), owner.idToken),
        "{\"companyName\":\"Boutique Awa\",\"phoneNumber\":\"0700000000\",\"countryName\":\"Abidjan\","
        "\"businessCategory\":\"Boutiques\",\"shopOpeningBalance\":150000,\"remainingShopBalance\":150000}");
    return owner;
}

} // namespace bench
