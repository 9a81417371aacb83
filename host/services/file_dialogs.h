#pragma once

#include <QCborMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <tindrel/channels/method_channel.h>

class QWidget;

namespace tindrel::host {

// The system's open and save dialogs, behind one seam so that tests can answer
// them without a person at the screen. An empty answer means "cancelled".
enum class FileDialogMode { Open, Save };

using FileDialogStandIn = std::function<QString(FileDialogMode mode, const QString& title, const QString& suggested,
                                                const QStringList& extensions)>;
void setFileDialogStandIn(FileDialogStandIn standIn);

QString askForFile(QWidget* parent, FileDialogMode mode, const QString& title, const QString& suggested,
                   const QStringList& extensions);

// The extensions a call allows, lower-cased, without patterns or separators.
QStringList cleanExtensions(const QStringList& raw);
// The same, read from the call's list argument `key`.
QStringList extensionsArgument(const tindrel::channels::MethodCall& call, const QString& key);

// The chosen file as the open services answer it: "name", "path" and, with
// `withData`, its "bytes". A file of another extension, too large or unreadable
// answers the call with the error and gives none.
std::optional<QCborMap> readChosenFile(const QString& path, const QStringList& extensions, bool withData,
                                       tindrel::channels::ResultSink& result);

// Asks where to save and writes the call's "bytes" there (adding the first of
// "extensions" when the chosen name has none of them); answers the path, or
// null when cancelled.
void saveChosenFile(QWidget* parent, const tindrel::channels::MethodCall& call, tindrel::channels::ResultSink result);

} // namespace tindrel::host
