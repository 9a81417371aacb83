#include "shell/kit/period_selector.h"

#include "core/util/clock.h"
#include "core/util/dates.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/kit/buttons.h"
#include "shell/kit/flow_layout.h"
#include "shell/kit/kit_font.h"
#include "shell/theme/colors.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace tindrel::shell {

using namespace colors;

namespace {

QDateTime at(QDate date, int h, int m, int s = 0, int ms = 0) {
    return QDateTime(date, QTime(h, m, s, ms));
}

QString dateText(const QDateTime& t) {
    return QLocale(QLocale::French, QLocale::France)
        .toString(t.date(), QStringLiteral("d MMM yyyy") /* Qt writes the full year as yyyy */);
}
QString timeText(const QDateTime& t) {
    return t.toString(QStringLiteral("HH:mm"));
}

QCoro::Task<std::optional<std::pair<QDate, QDate>>>
defaultRangePicker(QWidget* context, QDate firstDate, QDate lastDate, QDate initialStart, QDate initialEnd) {
    DialogBuilder builder = [=](DialogPage* page) -> QWidget* {
        QPointer<DialogPage> dialog(page);
        auto* body = new QWidget;
        auto* row = new QHBoxLayout(body);
        row->setContentsMargins(0, 0, 0, 0);
        QList<QCalendarWidget*> calendars;
        for (const auto& [caption, date] :
             {std::pair{QString::fromUtf8("Du"), initialStart}, std::pair{QString::fromUtf8("Au"), initialEnd}}) {
            auto* column = new QVBoxLayout;
            auto* label = new QLabel(caption);
            label->setFont(kitFont(13, 600));
            auto* calendar = new QCalendarWidget;
            calendar->setLocale(QLocale(QLocale::French, QLocale::France));
            calendar->setFirstDayOfWeek(Qt::Monday);
            calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
            calendar->setDateRange(firstDate, lastDate);
            calendar->setSelectedDate(date);
            column->addWidget(label);
            column->addWidget(calendar);
            row->addLayout(column);
            calendars << calendar;
        }
        auto* cancel = makeOutlinedButton(QString::fromUtf8("Annuler"));
        auto* ok = makeFilledButton(QString::fromUtf8("Valider"));
        QObject::connect(cancel, &QPushButton::clicked, page, [dialog] {
            if (dialog)
                dialog->close();
        });
        QObject::connect(ok, &QPushButton::clicked, page, [dialog, calendars] {
            QDate a = calendars.at(0)->selectedDate(), b = calendars.at(1)->selectedDate();
            if (b < a)
                std::swap(a, b);
            if (dialog)
                dialog->close(QVariant::fromValue(QList<QDate>{a, b}));
        });
        AppDialog::Options o;
        o.title = QString::fromUtf8("Période");
        o.content = body;
        o.icon = KitIcon::DateRange;
        o.maxWidth = 720;
        o.actions = {cancel, ok};
        return new AppDialog(o);
    };
    const QVariant value = co_await showAppDialog(builder, context, true);
    const QList<QDate> dates = value.value<QList<QDate>>();
    if (dates.size() != 2)
        co_return std::nullopt;
    co_return std::make_pair(dates.at(0), dates.at(1));
}

QCoro::Task<std::optional<QTime>> defaultTimePicker(QWidget* context, QString title, QTime initial) {
    DialogBuilder builder = [=](DialogPage* page) -> QWidget* {
        QPointer<DialogPage> dialog(page);
        auto* edit = new QTimeEdit(initial);
        edit->setDisplayFormat(QString::fromLatin1("HH:mm")); // always a 24-hour clock
        edit->setFont(kitFont(22, 600));
        edit->setMinimumHeight(48);
        auto* cancel = makeOutlinedButton(QString::fromUtf8("Annuler"));
        auto* ok = makeFilledButton(QString::fromUtf8("OK"));
        QObject::connect(cancel, &QPushButton::clicked, page, [dialog] {
            if (dialog)
                dialog->close();
        });
        QObject::connect(ok, &QPushButton::clicked, page, [dialog, edit] {
            if (dialog)
                dialog->close(edit->time());
        });
        AppDialog::Options o;
        o.title = title;
        o.content = edit;
        o.icon = KitIcon::Clock;
        o.maxWidth = 360;
        o.actions = {cancel, ok};
        return new AppDialog(o);
    };
    const QVariant value = co_await showAppDialog(builder, context, true);
    if (value.typeId() != QMetaType::QTime)
        co_return std::nullopt;
    co_return value.toTime();
}

PeriodSelector::RangePicker& rangePicker() {
    static PeriodSelector::RangePicker picker = defaultRangePicker;
    return picker;
}

PeriodSelector::TimePicker& timePicker() {
    static PeriodSelector::TimePicker picker = defaultTimePicker;
    return picker;
}

void styleChip(QPushButton* chip, bool selected) {
    chip->setStyleSheet(
        selected
            ? QStringLiteral(
                  "QPushButton { background: %1; color: %2; border: 1px solid %2; border-radius: 8px;"
                  " padding: 0 12px; min-height: 32px; font-family: Inter; font-size: 13px; font-weight: 600; }")
                  .arg(css(tint(kPrimary)), css(kPrimary))
            : QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2; border-radius: 8px;"
                             " padding: 0 12px; min-height: 32px; font-family: Inter; font-size: 13px; }"
                             "QPushButton:hover { background: %3; }")
                  .arg(css(kStrongText), css(kBorder), css(kLightFill)));
}

} // namespace

QString periodPresetText(PeriodPreset preset) {
    static const char* names[] = {"today", "week", "month", "all", "custom"};
    return QStringLiteral("PeriodPreset.") + QString::fromLatin1(names[int(preset)]);
}

DatePeriod DatePeriod::of(PeriodPreset preset) {
    const QDate today = Clock::now().date();
    DatePeriod p;
    p.preset = preset;
    p.end = at(today, 23, 59, 59, 999);
    switch (preset) {
    case PeriodPreset::today:
    case PeriodPreset::custom:
        p.start = at(today, 0, 0);
        break;
    case PeriodPreset::week:
        // Seven calendar days with the current one, whatever the length of the days.
        p.start = at(today.addDays(-6), 0, 0);
        break;
    case PeriodPreset::month:
        p.start = at(QDate(today.year(), today.month(), 1), 0, 0);
        break;
    case PeriodPreset::all:
        p.start = at(QDate(2000, 1, 1), 0, 0);
        p.end = at(QDate(2200, 1, 1), 0, 0);
        break;
    }
    return p;
}

bool DatePeriod::contains(const std::optional<QDateTime>& moment) const {
    if (!moment || !moment->isValid())
        return false;
    return *moment >= start && *moment <= end;
}

bool DatePeriod::containsDateText(QStringView text) const {
    return contains(parseDateTime(text));
}

QString DatePeriod::label() const {
    switch (preset) {
    case PeriodPreset::today:
        return QStringLiteral("Aujourd'hui");
    case PeriodPreset::week:
        return QStringLiteral("7 derniers jours");
    case PeriodPreset::month:
        return QStringLiteral("Ce mois-ci");
    case PeriodPreset::all:
        return QStringLiteral("Toute la période");
    case PeriodPreset::custom:
        break;
    }
    const bool wholeDays =
        start.time().hour() == 0 && start.time().minute() == 0 && end.time().hour() == 23 && end.time().minute() == 59;
    if (start.date() == end.date()) {
        QString text = dateText(start);
        if (!wholeDays)
            text += QStringLiteral(" · ") + timeText(start) + QStringLiteral(" – ") + timeText(end);
        return text;
    }
    QString text = dateText(start);
    if (!wholeDays)
        text += QLatin1Char(' ') + timeText(start);
    text += QStringLiteral(" → ") + dateText(end);
    if (!wholeDays)
        text += QLatin1Char(' ') + timeText(end);
    return text;
}

// ---- PeriodSelector ----

PeriodSelector::PeriodSelector(const DatePeriod& value, OnChanged onChanged, bool showTime, QWidget* parent)
    : QWidget(parent)
    , m_value(value)
    , m_onChanged(std::move(onChanged))
    , m_showTime(showTime) {
    auto* flow = new FlowLayout(this, 8);
    const std::pair<PeriodPreset, const char*> presets[] = {{PeriodPreset::today, "Aujourd'hui"},
                                                            {PeriodPreset::week, "7 jours"},
                                                            {PeriodPreset::month, "Ce mois"},
                                                            {PeriodPreset::all, "Tout"}};
    for (const auto& [preset, text] : presets) {
        auto* chip = new QPushButton(QString::fromUtf8(text), this);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setProperty("preset", int(preset));
        connect(chip, &QPushButton::clicked, this, [this, preset = preset] {
            // Computed anew from the clock, also for the chip already selected.
            if (m_onChanged)
                m_onChanged(DatePeriod::of(preset));
        });
        flow->addWidget(chip);
        m_presets << chip;
    }
    m_custom = new QPushButton(this);
    m_custom->setCursor(Qt::PointingHandCursor);
    m_custom->setIcon(kitIcon(KitIcon::DateRange, QColor::fromRgba(kStrongText), 16));
    connect(m_custom, &QPushButton::clicked, this, [this] { pickRange(); });
    flow->addWidget(m_custom);
    m_from = new QPushButton(this);
    m_to = new QPushButton(this);
    for (QPushButton* chip : {m_from, m_to}) {
        chip->setCursor(Qt::PointingHandCursor);
        chip->setIcon(kitIcon(KitIcon::Clock, QColor::fromRgba(kStrongText), 16));
        styleChip(chip, false);
        flow->addWidget(chip);
    }
    connect(m_from, &QPushButton::clicked, this, [this] { pickTime(true); });
    connect(m_to, &QPushButton::clicked, this, [this] { pickTime(false); });
    refresh();
}

void PeriodSelector::setValue(const DatePeriod& value) {
    m_value = value;
    refresh();
}

void PeriodSelector::setRangePicker(RangePicker picker) {
    rangePicker() = picker ? std::move(picker) : defaultRangePicker;
}
void PeriodSelector::setTimePicker(TimePicker picker) {
    timePicker() = picker ? std::move(picker) : defaultTimePicker;
}

QPushButton* PeriodSelector::presetChip(PeriodPreset preset) const {
    for (QPushButton* chip : m_presets)
        if (chip->property("preset").toInt() == int(preset))
            return chip;
    return preset == PeriodPreset::custom ? m_custom : nullptr;
}

void PeriodSelector::refresh() {
    for (QPushButton* chip : m_presets) {
        const bool selected = chip->property("preset").toInt() == int(m_value.preset);
        chip->setProperty("selected", selected);
        styleChip(chip, selected);
    }
    const bool custom = m_value.preset == PeriodPreset::custom;
    m_custom->setText(custom ? m_value.label() : QStringLiteral("Personnalisée"));
    m_custom->setProperty("selected", custom);
    styleChip(m_custom, custom);
    const bool times = m_showTime && m_value.preset != PeriodPreset::all;
    m_from->setText(QStringLiteral("De ") + timeText(m_value.start));
    m_to->setText(QStringLiteral("À ") + timeText(m_value.end));
    m_from->setVisible(times);
    m_to->setVisible(times);
    updateGeometry();
}

QCoro::Task<> PeriodSelector::pickRange() {
    QPointer<PeriodSelector> self(this);
    QDate initialStart = m_value.start.date(), initialEnd = m_value.end.date();
    if (m_value.preset == PeriodPreset::all)
        initialStart = initialEnd = Clock::now().date();
    RangePicker picker = rangePicker();
    const auto range = co_await picker(this, QDate(2015, 1, 1), QDate(2101, 1, 1), initialStart, initialEnd);
    if (!self || !range)
        co_return;
    DatePeriod p;
    p.preset = PeriodPreset::custom;
    p.start = at(range->first, 0, 0);
    p.end = at(range->second, 23, 59, 59, 999);
    if (self->m_onChanged)
        self->m_onChanged(p);
}

QCoro::Task<> PeriodSelector::pickTime(bool start) {
    QPointer<PeriodSelector> self(this);
    const QDateTime bound = start ? m_value.start : m_value.end;
    TimePicker picker = timePicker();
    const QString title = start ? QString::fromUtf8("Heure de début") : QString::fromUtf8("Heure de fin");
    const auto time = co_await picker(this, title, bound.time());
    if (!self || !time)
        co_return;
    // The edited bound keeps its date; the bounds are never reordered.
    DatePeriod p = self->m_value;
    p.preset = PeriodPreset::custom;
    if (start)
        p.start = at(p.start.date(), time->hour(), time->minute(), 0, 0);
    else
        p.end = at(p.end.date(), time->hour(), time->minute(), 59, 999);
    if (self->m_onChanged)
        self->m_onChanged(p);
}

} // namespace tindrel::shell
