#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

namespace tindrel {

// -1, 0 or 1: dotted numbers, the first three compared, a build suffix after
// "+" ignored, a part that is not a whole number read as 0.
int compareVersions(const QString& a, const QString& b);

// Checks the update manifest once per run and offers a newer version.
namespace UpdateCheck {

// Opens the update dialog over `context` (installed by the shell).
using DialogOpener = std::function<void(QWidget* context, const QString& versionName, const QString& installed)>;
void setDialogOpener(DialogOpener opener);

bool versionChecked();
QString updateUrl();
// For tests: forget this run's check and use `url` as the default address.
void reset(const QString& defaultUrl = QString());

} // namespace UpdateCheck

QCoro::Task<> checkVersion(QPointer<QWidget> context);

// Opens the download address in the browser; silent on failure.
QCoro::Task<> launchInBrowser();

} // namespace tindrel
