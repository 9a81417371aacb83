#include "shell/extras/extras.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#if defined(Q_OS_UNIX)
#include <dlfcn.h>
#endif

namespace tindrel::extras {

namespace {

// The folder of the App library itself (programs and tests load it from theirs):
// never the working directory or the loader's search path.
QString appLibraryFolder() {
#if defined(Q_OS_UNIX)
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&appLibraryFolder), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
#endif
    return QCoreApplication::applicationDirPath();
}

const Module* load() {
    const QString path = QDir(appLibraryFolder()).absoluteFilePath(QStringLiteral(TINDREL_EXTRAS_LIBRARY_FILE));
    // Kept loaded for the life of the program: its widgets and animations may live to the end.
    auto* library = new QLibrary(path);
    using Entry = const Module* (*)();
    const auto entry = reinterpret_cast<Entry>(library->resolve(kModuleSymbol));
    const Module* found = entry ? entry() : nullptr;
    if (!found || found->version != kModuleVersion)
        qFatal("Tindrel ne peut pas continuer : le module %s est absent ou endommagé. Réinstallez Tindrel. (%s)",
               qPrintable(path), qPrintable(library->errorString()));
    return found;
}

} // namespace

const Module& module() {
    static const Module* const loaded = load();
    return *loaded;
}

} // namespace tindrel::extras
