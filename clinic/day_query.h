#pragma once

#include "clinic/day_row.h"

#include <vector>

#include <QHash>
#include <QString>
#include <QVariantList>

class LocalDb;

// Reading the day's appointments (Clinic::day and DayWatch): the rows of a range of starts, all
// of them or those a condition picks, and the boards' order of rows.
namespace DayQuery {

// Rows as read, with what their order needs besides the row: the queue number as the order
// takes it, for the waiting patients.
struct Read
{
    DayRows rows;
    QHash<QString, double> queues; // appointment id to its rounded queue number, waiting rows only
    // Each row's start as its place among the distinct starts read (0, 1, ...), when one read
    // gave all the rows in order of start; empty otherwise.
    std::vector<int> starts;
};

// The statement: the appointments whose start lies between its two arguments, joined with their
// patient, service and visit, in order of start; `condition` (SQL on the appointment `a`, may be
// empty) narrows it, taking its own arguments after the two.
QString sql(const QString &condition = {});

// Appends the rows of [from, to] that `condition` picks to `into`, replacing none.
void read(LocalDb &db, const QString &from, const QString &to, Read &into, const QString &condition = {},
          const QVariantList &args = {});

// The boards' order: with the doctor, waiting (by queue number), booked, done, no-show,
// cancelled, anything else; then by start and by id, as SQL compares texts.
void sort(DayRows &rows, const QHash<QString, double> &queues);

// The same order for the rows of one read, taking their starts' places from the read instead of
// comparing the texts where it has them.
void sort(Read &read);

} // namespace DayQuery
