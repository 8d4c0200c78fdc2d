#pragma once

#include "value.h"

#include <functional>

#include <QString>

class Clinic;
class QWidget;

// The dental chart where the patient file and the visit screen show it. The chart itself is
// set once at start; until then there is none and the screens leave its place out.
namespace DentalSlot {

// Builds the chart of a patient under parent; visitId is empty for the chart without a visit.
using Factory
    = std::function<QWidget *(Clinic &clinic, const Row &patient, const QString &visitId, QWidget *parent)>;

// Sets (or, with an empty factory, clears) the chart's builder.
void setFactory(Factory factory);
bool isSet();
// The chart for the patient, or null while no builder is set.
QWidget *chart(Clinic &clinic, const Row &patient, const QString &visitId, QWidget *parent);

} // namespace DentalSlot
