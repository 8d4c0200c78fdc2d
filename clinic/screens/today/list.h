#pragma once

#include "clinic/day_row.h"

#include <QDate>
#include <QWidget>

class Clinic;
class DataList;

// The appointments page's list of one day: time, patient with phone, service, status, notes and
// a messaging reminder for booked patients with a phone, in time order. A click on a row opens
// the patient's file; an empty day offers booking.
class AppointmentList : public QWidget
{
    Q_OBJECT
public:
    explicit AppointmentList(Clinic &clinic, QWidget *parent = nullptr);

    void setDay(const QDate &day, const DayRows &rows);
    DataList *table() const { return m_table; }
    const DayRows &rows() const { return m_rows; }

private:
    Clinic &m_clinic;
    QDate m_day;
    DayRows m_rows;
    DataList *m_table;
};
