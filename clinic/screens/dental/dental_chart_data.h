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
