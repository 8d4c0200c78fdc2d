#pragma once

#include <QList>
#include <QString>

// One appointment of a day as the front desk shows it (Clinic::day): the appointment's own
// columns that the board, the list, the grid and the reminders read, with its patient's
// name, phone, file number, balance and birth date, its service's name and the id of its
// visit. Empty texts stand for missing values. Anything else is read by id when it is needed.
struct DayRow
{
    QString id;
    QString patientId;
    QString startsAt; // UTC text "yyyy-MM-dd HH:mm:ss"
    QString endsAt;
    QString status;
    qint64 queueNo = 0; // 0 when none was given
    QString source;
    QString notes;
    QString patient; // the patient's name
    QString phone;
    qint64 fileNo = 0;
    double balance = 0; // what the patient owes; below 0 is credit
    QString birthDate;
    QString service; // the service's name, or empty
    QString visitId; // a visit of this appointment that is not deleted, or empty

    bool operator==(const DayRow &) const = default;
};

// Its members move by memory copy, so a growing list moves whole rows instead of copying
// each text.
Q_DECLARE_TYPEINFO(DayRow, Q_RELOCATABLE_TYPE);

using DayRows = QList<DayRow>;
