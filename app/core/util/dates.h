#pragma once

// Stored dates are local date-time texts, year first with fixed-width fields,
// so text order is time order: "2025-01-05 14:30:00.000".

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <optional>

namespace tindrel {

// "yyyy-MM-dd HH:mm:ss.zzz" in local time; `microseconds` (0-999, the part
// below the millisecond) adds three more digits when it is not zero.
QString storedDateText(const QDateTime& moment, int microseconds = 0);
// The stored text of the clock's current moment.
QString storedDateTextNow();

// Lenient reading of a stored or ISO 8601 date-time: "YYYY-MM-DD", optionally
// followed by "T" (or "t") or a blank and "HH:MM", "HH:MM:SS" or "HH:MM:SS"
// with a fraction ("." or ","; digits past the millisecond are dropped),
// optionally followed by "Z" or an offset "+HH", "+HHMM", "+HH:MM". Without a
// zone the result is local time; with one it is the UTC moment (Qt::UTC).
// Blanks around the text are ignored. None when the text is no valid date.
std::optional<QDateTime> parseDateTime(QStringView text);

// The date of a stored date-time text as French documents write it,
// "16/12/2026", whatever the system's language; none when the text is no date.
std::optional<QString> frenchDate(QStringView text);
// The same with the time of day: "16/12/2026 14:03".
std::optional<QString> frenchDateTime(QStringView text);

} // namespace tindrel
