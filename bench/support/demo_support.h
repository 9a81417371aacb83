#pragma once

// The common start of the screenshot demos: the cloud program the harness
// runs, the output folder, the light theme, and a signed-in shop with its
// profile.

#include "app_harness.h"
#include "shell/theme/app_theme.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>

#if defined(__linux__)
#include <dlfcn.h>
#include <link.h>
#endif

namespace bench {

// A program built before the App library it loads makes the App's objects with the sizes
// they had then: a screen given a member since is written past its end, which wrecks the
// heap. The programs here are left out of the default build, so such a program stops
// at once, to be built again.
inline void refuseOlderThanApp() {
#if defined(__linux__)
    void* app = dlopen("libApp.so", RTLD_LAZY | RTLD_NOLOAD);
    if (!app)
        return;
    link_map* map = nullptr;
    QString appPath;
    if (dlinfo(app, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
        appPath = QString::fromLocal8Bit(map->l_name);
    dlclose(app);
    const QFileInfo self(QCoreApplication::applicationFilePath());
    if (appPath.isEmpty() || self.lastModified() >= QFileInfo(appPath).lastModified())
        return;
    std::fprintf(stderr, "%s is older than %s: build it again (cmake --build <build> --target %s)\n",
                 qPrintable(self.filePath()), qPrintable(appPath), qPrintable(self.fileName()));
    std::exit(2);
#endif
}

// The folder the pictures go to (the first argument, else the current folder),
// made ready, with the cloud program set and the theme applied.
inline QString startDemo(QApplication& app, int argc, char** argv, const char* cloudProgram) {
    refuseOlderThanApp();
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
