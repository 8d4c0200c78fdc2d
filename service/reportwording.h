#pragma once

#include <optional>

#include <QDate>
#include <QJsonObject>
#include <QString>

// The wording of a medical report on the service's printable page: the same sentences, dates
// and times as the A4 print-out the desktop program makes when it is offline, so a report
// reads alike whichever of the two prints it. Rows are the stored JSON rows.
namespace ReportWording {

// "إفادة مراجعة طبية", "تقرير إجازة مرضية", "تقرير طبي"; "تقرير طبي" for any other kind.
QString title(const QString &kind);
// "dd/MM/yyyy".
QString dmy(const QDate &date);
// Weekday, day of the month, month name and year: "الاثنين 2 يونيو 2025".
QString longDay(const QDate &date);
// "يوم واحد", "يومين", "3 أيام" … "10 أيام", "11 يوماً" …
QString restDays(qint64 days);
// "16:30" → "4:30 مساءً"; none for a text that is not two whole numbers around one colon.
std::optional<QString> clock(const QString &time);
// Whole years from a "yyyy-MM-dd…" birth date to today; none when it does not read.
std::optional<int> age(const QJsonValue &birthDate, const QDate &today);

// The sentences, by the patient's gender (female when it begins with "f"). The visit date
// that does not read is today.
QString opening(const QJsonObject &patient, const QJsonObject &report, std::optional<int> age,
                const QDate &today);
// Empty when the report has no rest to word.
QString rest(const QJsonObject &patient, const QJsonObject &report);
QString closing(const QJsonObject &patient);

} // namespace ReportWording
