#pragma once

#include "clinic/repo.h"

#include <optional>

#include <QCoroTask>

class QWidget;

// The service dialog: a new service when service is not given, else that cl_services row.
// Saves name, price, minutes, kind and whether it is active; a new service gets sort 0.
// Completes when the dialog has closed.
QCoro::Task<void> editService(QWidget *context, Clinic clinic, std::optional<Row> service = std::nullopt);
