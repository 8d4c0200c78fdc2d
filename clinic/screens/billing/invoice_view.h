#pragma once

#include "clinic/repo.h"

#include <QCoroTask>
#include <QString>

class QWidget;

// Shows one stored invoice read-only: its number and issue time, the patient, the lines,
// the discount when there is one, the total and what was paid. Opens nothing for an id that
// is not in the store, or when context is no longer on screen. Completes when it closes.
QCoro::Task<void> showInvoice(QWidget *context, Clinic clinic, QString invoiceId);
