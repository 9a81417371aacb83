#pragma once

// FadeSlidePageTransitionsBuilder: the incoming page fades in while it slides
// up from 1.5 % of its height below its place, both on an ease-out cubic
// curve; the page underneath does not move.

#include <QPoint>

class QStackedWidget;
class QWidget;

namespace tindrel::shell {

class FadeSlidePageTransitionsBuilder {
public:
    static constexpr int kDurationMs = 300; // the toolkit's usual page transition
    static constexpr double kSlideFraction = 0.015;

    // Opacity and vertical offset of the incoming page at animation value t (0..1).
    static double opacityAt(double t);
    static int offsetAt(double t, int pageHeight);

    // Makes `page` the current page of `stack` with the transition.
    static void transition(QStackedWidget* stack, QWidget* page, int durationMs = kDurationMs);
};

} // namespace tindrel::shell
