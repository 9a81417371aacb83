#include "shell/theme/page_transition.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QVariantAnimation>
#include <cmath>

namespace tindrel::shell {

double FadeSlidePageTransitionsBuilder::opacityAt(double t) {
    return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(qBound(0.0, t, 1.0));
}

int FadeSlidePageTransitionsBuilder::offsetAt(double t, int pageHeight) {
    return int(std::lround((1.0 - opacityAt(t)) * kSlideFraction * pageHeight));
}

void FadeSlidePageTransitionsBuilder::transition(QStackedWidget* stack, QWidget* page, int durationMs) {
    if (!stack || !page)
        return;
    if (stack->indexOf(page) < 0)
        stack->addWidget(page);
    QWidget* previous = stack->currentWidget();
    if (previous == page || durationMs <= 0 || !stack->isVisible()) {
        stack->setCurrentWidget(page);
        return;
    }
    // The page underneath stays still: a picture of it lies under the incoming page.
    auto* under = new QLabel(stack);
    if (previous)
        under->setPixmap(previous->grab());
    under->setGeometry(stack->rect());
    under->show();
    stack->setCurrentWidget(page);
    page->raise();
    auto* effect = new QGraphicsOpacityEffect(page);
    effect->setOpacity(0);
    page->setGraphicsEffect(effect);
    auto* animation = new QVariantAnimation(page);
    animation->setDuration(durationMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    QPointer<QWidget> target(page);
    QObject::connect(animation, &QVariantAnimation::valueChanged, page, [target, stack](const QVariant& v) {
        if (!target)
            return;
        const double t = v.toDouble();
        if (auto* e = qobject_cast<QGraphicsOpacityEffect*>(target->graphicsEffect()))
            e->setOpacity(opacityAt(t));
        target->move(0, offsetAt(t, stack->height()));
    });
    QObject::connect(animation, &QVariantAnimation::finished, page, [target, stack, under] {
        delete under;
        if (target) {
            target->setGraphicsEffect(nullptr);
            target->setGeometry(stack->contentsRect());
        }
    });
    QObject::connect(page, &QObject::destroyed, under, [under] { delete under; });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace tindrel::shell
