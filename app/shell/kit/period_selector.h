#pragma once

// The period every list, report and journal screen filters by (DatePeriod with
// its PeriodPreset) and the row of chips that picks it (PeriodSelector).
// Presets are computed from the injectable clock in calendar days.

#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QTime>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

class QPushButton;

namespace tindrel::shell {

enum class PeriodPreset { today, week, month, all, custom };

// "PeriodPreset.today", ...
QString periodPresetText(PeriodPreset preset);

struct DatePeriod {
    PeriodPreset preset = PeriodPreset::today;
    QDateTime start;
    QDateTime end;

    // The period of `preset` from the clock's current local time.
    static DatePeriod of(PeriodPreset preset);

    // Both bounds included; an absent (or invalid) moment is outside.
    bool contains(const std::optional<QDateTime>& moment) const;
    // A record's date text, read as stored dates are; unreadable is outside.
    bool containsDateText(QStringView text) const;
    // "Aujourd'hui", "7 derniers jours", "Ce mois-ci", "Toute la période", or
    // the dates (and times when not whole days) of a custom period.
    QString label() const;

    bool operator==(const DatePeriod& other) const = default;
};

class PeriodSelector : public QWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<void(const DatePeriod&)>;
    // Returns the chosen first and last day, or none when cancelled.
    using RangePicker = std::function<QCoro::Task<std::optional<std::pair<QDate, QDate>>>(
        QWidget* context, QDate firstDate, QDate lastDate, QDate initialStart, QDate initialEnd)>;
    // Returns the chosen time (24-hour), or none when cancelled.
    using TimePicker = std::function<QCoro::Task<std::optional<QTime>>(QWidget* context, QString title, QTime initial)>;

    PeriodSelector(const DatePeriod& value, OnChanged onChanged, bool showTime = false, QWidget* parent = nullptr);

    const DatePeriod& value() const { return m_value; }
    // The screen stores the new period and hands it back here.
    void setValue(const DatePeriod& value);

    // The pickers (a dialog by default); tests replace them.
    static void setRangePicker(RangePicker picker);
    static void setTimePicker(TimePicker picker);

    QPushButton* presetChip(PeriodPreset preset) const;
    QPushButton* customChip() const { return m_custom; }
    QPushButton* startTimeChip() const { return m_from; }
    QPushButton* endTimeChip() const { return m_to; }

private:
    void refresh();
    QCoro::Task<> pickRange();
    QCoro::Task<> pickTime(bool start);

    DatePeriod m_value;
    OnChanged m_onChanged;
    bool m_showTime;
    QList<QPushButton*> m_presets;
    QPushButton* m_custom;
    QPushButton* m_from;
    QPushButton* m_to;
};

} // namespace tindrel::shell
