#pragma once

#include "value.h"

#include <memory>
#include <optional>

#include <QList>
#include <QString>

class Clinic;
struct RowChanges;

// What the dental chart shows of a patient: every dental item that is not deleted, oldest
// first, and the open treatment plan, if any.
struct DentalChartData
{
    Rows items;
    std::optional<Row> plan;
    // The store's row number of each item, in the items' order: it tells a changed row apart
    // and places a new one among items made in the same second.
    QList<qint64> rowids;
};

DentalChartData loadDentalChart(Clinic &clinic, const QString &patientId);

// What a chart keeps between its loads: the data of the last load and the item rows written
// since it.
struct DentalChartLoads
{
    std::optional<DentalChartData> last;
    std::shared_ptr<RowChanges> itemChanges;
};

// The chart's data after the dental item rows in `changes` were written: only those rows
// are read again and take their places in `last` (a row that no longer belongs to the
// patient, or is deleted, leaves it); the open plan is read again. Reads everything again
// when the changes name too many rows or cannot name them. Empties `changes`.
DentalChartData reloadDentalChart(Clinic &clinic, const QString &patientId, const DentalChartData &last,
                                  RowChanges &changes);

// The chart's view last chosen on this computer ("2d" or "3d"), kept for the next chart;
// nothing before the first choice. Both throw when the store fails or holds an unreadable
// choice.
std::optional<QString> storedDentalMode(Clinic &clinic);
void storeDentalMode(Clinic &clinic, const QString &mode);
