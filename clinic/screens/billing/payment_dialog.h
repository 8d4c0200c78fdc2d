#pragma once

#include "clinic/repo.h"

#include <QCoroTask>

class QWidget;

// The payment dialog: money received from a patient (a cl_patients row) outside any
// invoice, through Clinic::payment. The amount starts at the patient's open balance.
// Completes when the dialog has closed.
QCoro::Task<void> patientPayment(QWidget *context, Clinic clinic, Row patient);
