#include "app_wide.h"

#include "kit/wheel_guard.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace tindrel::shell {

namespace {

bool loadQtFrench() {
    static QPointer<QTranslator> loaded;
    if (loaded)
        return true;
    auto* translator = new QTranslator(qApp);
    // "qt_fr" pulls in qtbase_fr and the other modules' French files that are installed.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qt_fr"), folder) && !translator->load(QStringLiteral("qtbase_fr"), folder)) {
        qWarning("Qt's French texts were not found in %s", qPrintable(folder));
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    loaded = translator;
    return true;
}

} // namespace

bool prepareApplication() {
    if (!qApp)
        return false;
    WheelGuard::install();
    return loadQtFrench();
}

} // namespace tindrel::shell
