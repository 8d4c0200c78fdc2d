/*
 * Gathers a stored invoice with its patient and lines in one read, giving up early when the
 * invoice row is missing.
 */
#include "invoice_data.h"

#include "clinic/repo.h"
#include "local_db.h"
#include "session.h"

std::optional<InvoiceRecord> InvoiceRecord::load(const Clinic &clinic, const QString &invoiceId)
{
    LocalDb &db = clinic.session().db();
    std::optional<Row> invoice = db.find(QStringLiteral("cl_invoices"), invoiceId);
    if (!invoice)
        return std::nullopt;
    InvoiceRecord record;
    record.patient = clinic.patient(s(invoice->value(QStringLiteral("patient_id"))));
    record.lines = db.q(QStringLiteral("SELECT * FROM cl_invoice_lines WHERE invoice_id = ?"), { invoiceId });
    // Moved only now, because patient_id above is still read from this row.
    record.invoice = std::move(*invoice);
    return record;
}
