#pragma once

#include <optional>

#include <QDateTime>
#include <QPair>
#include <QString>
#include <QTimeZone>
#include <QVariant>

// The program's time texts: timestamps "yyyy-MM-dd HH:mm:ss" in UTC, calendar dates
// "yyyy-MM-dd" in local time; every text uses Latin digits.

QString nowUtc(); // current time as a UTC timestamp text
QString today(); // current local date "yyyy-MM-dd"
QString utcText(const QDateTime &moment); // any moment as a UTC timestamp text
// A UTC timestamp text (or an ISO date-time with its own offset) as a moment, or nothing.
std::optional<QDateTime> utcMoment(const QVariant &value);
std::optional<QDateTime> parseUtc(const QVariant &value); // local date-time, or nothing
// As above, in the given zone, converted with the zone's own rules rather than the C library's.
std::optional<QDateTime> parseUtc(const QVariant &value, const QTimeZone &zone);
std::optional<QDateTime> parseDate(const QVariant &value); // local midnight of the first 10 chars
// UTC texts of the local day's first instant and of the next local day's first instant minus one second.
QPair<QString, QString> dayRangeUtc(const QDateTime &day);
QString dateFmt(const std::optional<QDateTime> &moment, bool time = false); // "yyyy/MM/dd[  HH:mm]" or "—"
QString timeFmt(const std::optional<QDateTime> &moment); // "HH:mm" or "—"
QString longDate(const QDateTime &moment); // e.g. "الاثنين 5 شباط 2024"
QString monthName(int month); // the Levantine name of a month, 1 to 12: "كانون الثاني" … "كانون الأول"
// A text read as an ISO 8601 calendar date or date-time (four-digit year or more, two-digit
// month and day, dashes optional), after trimming and turning digits Latin; nothing otherwise.
std::optional<QDate> readIsoDate(const QString &text);
