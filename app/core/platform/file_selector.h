#pragma once

#include "core/platform/file_picker.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

namespace tindrel {

namespace FileSelector {

inline const QStringList kWorkbookExtensions{QStringLiteral("xlsx"), QStringLiteral("xls")};

// Lets the user choose one file to open; none when cancelled. Throws
// PlatformError when the file is refused or cannot be read.
QCoro::Task<std::optional<PickedFile>> openFile(QStringList extensions, QString dialogTitle = QString());

// Lets the user choose where to save `bytes`; the saved path, or none when cancelled.
QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, QStringList extensions, QByteArray bytes,
                                             QString dialogTitle = QString());

} // namespace FileSelector

namespace ShareSheet {
// Hands a document to the user to send on (here: a copy saved where they choose).
QCoro::Task<std::optional<QString>> shareFile(QString name, QByteArray bytes);
} // namespace ShareSheet

} // namespace tindrel
