// The dashboard's sales line drawn by the chart library.
#include "extras/extras_module.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QEasingCurve>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace tindrel::extras {

// Builds the whole widget in one go: series, axes, then the view that takes ownership of the
// chart. Nothing keeps a reference to the spec afterwards.
QWidget* salesChart(const SalesChartSpec& spec, ChartHover hover) {
    auto* line = new QLineSeries;
    auto* base = new QLineSeries;
    for (int i = 0; i < 30; ++i) {
        line->append(i, spec.days[size_t(i)]);
        base->append(i, 0);
    }
    QPen pen(spec.line, 3);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    line->setPen(pen);
    // The area is what lies between the sales line and a flat line at zero.
    auto* area = new QAreaSeries(line, base);
    area->setPen(Qt::NoPen);
    QLinearGradient fill(QPointF(0, 0), QPointF(0, 1));
    // In this mode the gradient runs from 0 to 1 over the shape's own box, so the fade fits
    // whatever height the area has.
    fill.setCoordinateMode(QGradient::ObjectBoundingMode);
    QColor top = spec.line;
    top.setAlphaF(0.25);
    QColor bottom = spec.line;
    bottom.setAlphaF(0.0);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    area->setBrush(fill);

    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setPlotAreaBackgroundVisible(false);
    chart->setMargins(QMargins(0, 6, 28, 0)); // room for the last day's label
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setAnimationOptions(QChart::SeriesAnimations);
    chart->setAnimationDuration(450);
    chart->setAnimationEasingCurve(QEasingCurve::Linear);
    // Series are painted in the order they are added, so the line comes second to lie on top of
    // the fill.
    chart->addSeries(area);
    chart->addSeries(line);

    QPen grid(spec.grid, 1);
    grid.setDashPattern({4, 4});

    auto* values = new QCategoryAxis;
    values->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    values->setRange(0, spec.top);
    values->setStartValue(0);
    // QCategoryAxis drops a label that repeats or whose value is not above the previous one, so
    // the marks have to come in rising order with distinct labels.
    for (const auto& [label, value] : spec.valueMarks)
        values->append(label, value);
    values->setLabelsFont(spec.axisFont);
    values->setLabelsColor(spec.labels);
    values->setGridLinePen(grid);
    values->setLineVisible(false);
    values->setMinorGridLineVisible(false);
    values->setTruncateLabels(false);

    auto* daysAxis = new QCategoryAxis;
    daysAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    daysAxis->setRange(0, 29);
    daysAxis->setStartValue(0);
    for (const auto& [label, day] : spec.dayMarks)
        daysAxis->append(label, day);
    daysAxis->setLabelsFont(spec.axisFont);
    daysAxis->setLabelsColor(spec.labels);
    daysAxis->setGridLineVisible(false);
    daysAxis->setLineVisible(false);
    daysAxis->setTruncateLabels(false);

    // The axes must belong to the chart before a series can attach to them. Both series attach to
    // the same pair, which keeps fill and line on one scale.
    chart->addAxis(values, Qt::AlignLeft);
    chart->addAxis(daysAxis, Qt::AlignBottom);
    for (QAbstractSeries* series : chart->series()) {
        series->attachAxis(values);
        series->attachAxis(daysAxis);
    }

    auto* view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFrameShape(QFrame::NoFrame);
    view->setStyleSheet(QStringLiteral("background:transparent;"));
    view->setRubberBand(QChartView::NoRubberBand);

    // A copy for the handler, which runs long after the caller's spec may be gone.
    const std::array<double, 30> days = spec.days;
    QPointer<QChartView> viewGuard(view);
    QObject::connect(line, &QLineSeries::hovered, view,
                     [viewGuard, chart, days, hover = std::move(hover)](const QPointF& point, bool state) {
                         if (!viewGuard)
                             return;
                         // Snaps the pointer to the nearest day: 12.6 gives 13, and 29.4 rounds to
                         // 29. The clamp keeps the index inside the 30 values.
                         const int index = std::clamp(int(std::lround(point.x())), 0, 29);
                         // The position reported is that of the day's point on the line, not of
                         // the pointer, converted from chart to scene to view coordinates.
                         const QPointF at = viewGuard->mapFromScene(
                             chart->mapToScene(chart->mapToPosition(QPointF(index, days[size_t(index)]))));
                         hover(index, QPoint(int(at.x()), int(at.y())), state);
                     });
    return view;
}

} // namespace tindrel::extras
