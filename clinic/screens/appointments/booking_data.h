#pragma once

#include "value.h"

#include <QDate>
#include <QSet>
#include <QString>

class Clinic;

// What the booking dialog reads: the day's busy times and the bookable services. No widgets.
class BookingData
{
public:
    explicit BookingData(Clinic &clinic)
        : m_clinic(clinic)
    { }

    // The "HH:mm" starts of the day's appointments that are neither cancelled nor no-shows.
    QSet<QString> busyTimes(const QDate &date) const;
    // Services that can be booked, in their order.
    Rows services() const;

private:
    Clinic &m_clinic;
};
