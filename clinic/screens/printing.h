#pragma once

#include "print.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

class Clinic;

// The clinic's own print-outs, read from the stored rows. An id that no row has throws
// ClinicError and prints nothing; failures of the printing itself reach the caller.

// The invoice as it is printed.
PrintDoc invoiceDoc(Clinic &clinic, const QString &invoiceId);
// The visit's prescription as it is printed; throws ClinicError "لا وصفة في هذه المعاينة."
// when the visit has none.
PrintDoc prescriptionDoc(Clinic &clinic, const QString &visitId);

// Prints the invoice on the paper of the print settings.
QCoro::Task<void> printInvoice(Clinic &clinic, QString invoiceId, QPointer<QWidget> context = {});
// Prints the visit's prescription on A5.
QCoro::Task<void> printPrescription(Clinic &clinic, QString visitId, QPointer<QWidget> context = {});
