#pragma once

#include "value.h"

#include <optional>

#include <QCoroTask>
#include <QString>

class Clinic;
class QWidget;

// Where the front desk hands over to the patients', billing and visit screens. Each is one
// call into the screen that owns the work.
namespace FrontDeskLinks {
// The patient picker: the chosen (or newly made) patient row, or nothing.
QCoro::Task<std::optional<Row>> pickPatient(QWidget *context, Clinic &clinic);
// Pushes the patient's file on the page stack of context.
void openPatient(QWidget *context, Clinic &clinic, const QString &patientId);
// The invoice dialog for a patient, tied to an appointment and its visit (either may be empty).
QCoro::Task<void> charge(QWidget *context, Clinic &clinic, Row patient, QString apptId, QString visitId);
// Pushes the visit page on the page stack of context.
void openVisit(QWidget *context, Clinic &clinic, const QString &visitId);
} // namespace FrontDeskLinks
