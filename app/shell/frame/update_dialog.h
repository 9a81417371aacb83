#pragma once

// The update dialog offered by the update check: "Mise à jour disponible",
// "Plus tard" and "Mettre à jour" (which opens the download address).

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

namespace tindrel::shell {

// The dialog's two lines of text.
QString updateDialogText(const QString& versionName, const QString& installed);

// Opens the dialog over `context`; completes when it closes.
QCoro::Task<> showUpdateDialog(QWidget* context, QString versionName, QString installed);

// Makes the update check open this dialog.
void installUpdateDialog();

} // namespace tindrel::shell
