#pragma once

#include "value.h"

#include <QCoroTask>
#include <QString>

class Clinic;
class QWidget;

// Writes a medical report for the patient: the dialog proposes the text from a visit (the
// given one, else the newest), saves the report and then prints it. Completes when the dialog
// and any printing after it are done. visitId empty: the newest visit, if any.
QCoro::Task<void> newMedicalReport(QWidget *context, Clinic &clinic, Row patient, QString visitId = {});
