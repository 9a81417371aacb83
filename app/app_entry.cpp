// The App library's one entry, called by the host once its window exists.
#include "core/platform/platform.h"
#include "core/util/big_buffers.h"
#include "shell/app_wide.h"
#include "shell/root_view.h"
#include "startup.h"

#include <QCoreApplication>
#include <QWidget>
#include <tindrel/channels/app_entry.h>

extern "C" Q_DECL_EXPORT int tindrelAppMain(const TindrelAppHost* host) {
    if (!host || host->abiVersion != kTindrelAppAbiVersion || !host->messenger || !host->view)
        return 1;
    tindrel::keepBigBuffersApart(); // before any list is read
    tindrel::Platform::setMessenger(host->messenger);
    // App frees what it made before the host takes the window and the pipe down.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
        tindrel::tearDownRootView();
        tindrel::Platform::setMessenger(nullptr);
    });
    tindrel::shell::prepareApplication();
    tindrel::appMain(host->view);
    return 0;
}
