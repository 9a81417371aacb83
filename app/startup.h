#pragma once

#include "core/platform/platform_services.h"

#include <QRgb>
#include <QSize>
#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

namespace tindrel {

inline constexpr QSize kWindowSize{1366, 820};
inline constexpr QSize kWindowMinimumSize{1000, 600};
inline constexpr QRgb kWindowBackground = 0xFFF4F6FA;
inline const QString kProductName = QStringLiteral("Tindrel");

// A display whose usable area is narrower than 1406 or lower than 860 is small;
// the visible size counts, the full size only when no visible size is known.
// No size at all means the display could not be read: treat it as large.
bool isSmallDisplay(const DisplayInfo& display);

// Reads the primary display; any failure counts as a large display.
QCoro::Task<bool> readSmallDisplayFlag();

// Normalises, sizes, centres, titles and finally shows the window.
QCoro::Task<> windowReadyToShow(bool smallDisplay);

// The start-up sequence: cloud core, window control, display, window sequence
// (not awaited) and the root view inside `view`.
QCoro::Task<> appMain(QWidget* view);

} // namespace tindrel
