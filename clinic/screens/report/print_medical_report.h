#pragma once

#include "value.h"

#include <QCoroTask>
#include <QString>

class Clinic;
class QWidget;
struct PrintDoc;

// Shows or prints a medical report: after a sync, the service's own printable page in a web
// window when the computer is online and in sync; otherwise (or when the service does not
// answer in time) an A4 print-out made on this computer. A failed print-out shows an error
// toast; the report stays saved.
QCoro::Task<void> printMedicalReport(QWidget *context, Clinic &clinic, QString reportId);

// The A4 print-out of a report for its patient.
PrintDoc medicalReportDoc(Clinic &clinic, const Row &report, const Row &patient);
