#pragma once

#include <optional>

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

// One dose of the national vaccination schedule: its code, the child's age in months at which
// it falls due, and its label.
struct VaccineDose
{
    QString code;
    int months = 0;
    QString label;
};

// The gestational age shown for a pregnancy: whole weeks, the days over them and the trimester.
struct GestationalAge
{
    int weeks = 0;
    int days = 0;
    int trimester = 1;

    // "25 أسبوع و 6 يوم"
    QString text() const;
    // "الثلث 2"
    QString note() const;
};

enum class DoseStatus { Given, Late, DueSoon, Later };

// The dates the pregnancy and vaccination panels follow. Everything here is pure: "now" is
// always handed in.
namespace FollowUpDates {

// The national schedule: 21 doses in the order they are listed.
const QList<VaccineDose> &vaccineSchedule();
// The dose of a code of the schedule, or null.
const VaccineDose *doseOf(const QString &code);

// The gestational age at now from the stored expected date of delivery: 280 days less the whole
// days (truncated toward zero) from now to the EDD's local midnight. Nothing when the EDD does
// not read as a date, or when the age would fall below 0 days (an EDD more than 280 days ahead).
std::optional<GestationalAge> gestationalAge(const QVariant &edd, const QDateTime &now);
// The expected date of delivery from the first day of the last period: the calendar date 280
// days later (counted in dates, so a clock change in between does not move it).
QDate dueDateFromLmp(const QDate &lmp);
// The date a dose falls due for a child born on birth: the birth day in the month `months`
// after the birth month, with a day that month lacks carried into the next (born on 31
// December, due at 2 months on 2 March).
QDate doseDueDate(const QDate &birth, int months);
// Given when recorded; late when not given and the due date's local midnight lies more than
// 14 days before now; due soon when neither and it lies less than 30 days after now (doses
// that fell due in the last 14 days included); otherwise later.
DoseStatus doseStatus(bool given, const QDate &due, const QDateTime &now);
// A date typed into a form: trimmed, digits made Latin, "/" read as "-", then an ISO 8601 date
// ("2024-01-05", "20240105", or a date-time). Nothing for an empty or unreadable text.
std::optional<QDate> readTypedDate(const QString &text);

} // namespace FollowUpDates
