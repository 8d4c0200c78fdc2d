#pragma once

#include "clinic/day_row.h"

#include <memory>

#include <QDateTime>
#include <QHash>
#include <QString>

class Clinic;
struct RowChanges;

// The day's appointments for a view that shows them while the store changes (the today board,
// the appointments page). day() answers what Clinic::day answers; after the first read it reads
// again only the appointments that a write since touched: the appointment itself, its patient,
// its service or its visits. Whatever it cannot tell apart (rows gone from another table, many
// rows, a write from another connection, an open transaction) makes it read the whole day.
class DayWatch
{
public:
    explicit DayWatch(Clinic &clinic);
    ~DayWatch();
    DayWatch(const DayWatch &) = delete;
    DayWatch &operator=(const DayWatch &) = delete;

    DayRows day(const QDateTime &date);

    // How the last answer was made: the whole day read, or only the changed rows.
    bool lastWasWhole() const { return m_lastWhole; }

private:
    bool update();
    void readWhole();
    void forgetChanges();

    Clinic &m_clinic;
    std::shared_ptr<RowChanges> m_appointments;
    std::shared_ptr<RowChanges> m_patients;
    std::shared_ptr<RowChanges> m_services;
    std::shared_ptr<RowChanges> m_visits;
    QString m_from; // the UTC bounds of the day held, empty when none is
    QString m_to;
    DayRows m_rows; // in the boards' order
    QHash<QString, double> m_queues; // waiting rows' queue numbers as the order takes them
    bool m_lastWhole = true;
};
