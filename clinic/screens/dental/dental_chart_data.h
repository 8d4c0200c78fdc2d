#pragma once

#include "value.h"

#include <optional>

#include <QString>

class Clinic;

// What the dental chart shows of a patient: every dental item that is not deleted, oldest
// first, and the open treatment plan, if any.
struct DentalChartData
{
    Rows items;
    std::optional<Row> plan;
};

DentalChartData loadDentalChart(Clinic &clinic, const QString &patientId);

// The chart's view last chosen on this computer ("2d" or "3d"), kept for the next chart;
// nothing before the first choice. Both throw when the store fails or holds an unreadable
// choice.
std::optional<QString> storedDentalMode(Clinic &clinic);
void storeDentalMode(Clinic &clinic, const QString &mode);
