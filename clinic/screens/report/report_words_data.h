#pragma once

#include "value.h"

#include <optional>

#include <QDate>
#include <QString>
#include <QStringList>

// The fixed Arabic wording of a medical report printed on this computer, and the date and
// time texts it uses. Pure functions of their arguments.
namespace ReportWords {

// The report kinds in their order: "attendance", "sick_leave", "report".
QStringList kinds();
// The kind's label; empty for a key outside the three.
QString kindLabel(const QString &kind);

// "yyyy-MM-dd".
QString _ymd(const QDate &date);
// "dd/MM/yyyy".
QString _dmy(const QDate &date);
// Weekday, day of the month, month name and year, e.g. "الاثنين 2 يونيو 2025".
QString _longDay(const QDate &date);
// "يوم واحد", "يومين", "3 أيام" … "10 أيام", "11 يوماً" …
QString _restDays(qint64 days);
// "16:30" → "4:30 مساءً"; none for a text that is not two whole numbers around one colon.
std::optional<QString> _clock(const QString &time);
// Whether a typed time is H:MM with H 0–23 and M 0–59 (digits of any script).
bool isClockTime(const QString &time);

// The sentences of the printed report for a patient row, its report row and the patient's
// age (none when unknown). Female when the patient's gender begins with "f".
QString openingSentence(const Row &patient, const Row &report, std::optional<int> age);
// Empty when the report has no rest to word.
QString restSentence(const Row &patient, const Row &report);
QString closingSentence(const Row &patient);

} // namespace ReportWords
