#pragma once

#include "clinic/repo.h"

#include <QCoroTask>
#include <QString>

class QWidget;

// Where a new invoice comes from: the appointment and the visit it belongs to, when any.
struct ChargeOptions
{
    QString apptId = {};
    QString visitId = {};
};

// The invoice dialog for a patient (a cl_patients row): the clinic's active services as
// chips, free lines, discount, paid now and the payment method. Saves through
// Clinic::charge; with automatic printing on, the new invoice is printed afterwards without
// holding up the dialog. Shows nothing when context is no longer on screen. Completes when
// the dialog has closed.
QCoro::Task<void> chargeDialog(QWidget *context, Clinic clinic, Row patient, ChargeOptions options = {});
