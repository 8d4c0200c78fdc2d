#pragma once

#include "value.h"

#include <optional>

#include <QString>

class Clinic;

// One stored invoice as its view shows it: the invoice row, its patient (when the row is
// there) and its lines. No widgets.
struct InvoiceRecord
{
    Row invoice;
    std::optional<Row> patient;
    Rows lines;

    // Nothing for an unknown invoice.
    static std::optional<InvoiceRecord> load(const Clinic &clinic, const QString &invoiceId);
};
