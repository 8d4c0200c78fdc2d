/*
 * Builds the printable form of a stored invoice or prescription and hands it to the desk's
 * printer. The two builders read their rows through the clinic's session and write nothing back.
 * The two coroutines run a builder to completion before they create the printer, so a missing row
 * ends the job with ClinicError before printing starts. In both documents the main row is
 * required, while a missing patient row still gives a document.
 */
#include "clinic/screens/printing.h"

#include "clinic/clinic_error.h"
#include "clinic/repo.h"
#include "desk.h"
#include "local_db.h"
#include "money.h"
#include "time_text.h"
#include "value.h"

namespace {

// An empty id counts as a missing row and the database is not asked. The row is returned by value,
// so the caller's copy does not depend on the lookup's optional.
Row found(LocalDb &db, const QString &table, const QString &id, const QString &missing)
{
    const std::optional<Row> row = id.isEmpty() ? std::nullopt : db.find(table, id);
    if (!row)
        throw ClinicError(missing);
    return *row;
}

// Formatting goes through an integer, so a number prints without decimals or group separators:
// 1250 gives "1250".
QString wholeNumber(const QVariant &value)
{
    return QString::number(i(value));
}

} // namespace

PrintDoc invoiceDoc(Clinic &clinic, const QString &invoiceId)
{
    LocalDb &db = clinic.session().db();
    const Row invoice
        = found(db, QStringLiteral("cl_invoices"), invoiceId, QStringLiteral("الفاتورة غير موجودة."));
    // Unlike the invoice, the patient is not required: without a row an empty Row stands in, and
    // the document is built with whatever the empty values give.
    const Row patient = db.find(QStringLiteral("cl_patients"), s(invoice.value(QStringLiteral("patient_id"))))
                            .value_or(Row {});
    // The lines have no sort column in this query; rowid gives them a stable order, normally the
    // one in which they were inserted here.
    const Rows lines = db.q(
        QStringLiteral("SELECT * FROM cl_invoice_lines WHERE invoice_id = ? ORDER BY rowid"), { invoiceId });

    PrintDoc doc;
    doc.title = QStringLiteral("فاتورة");
    doc.number = wholeNumber(invoice.value(QStringLiteral("number")));
    doc.date = parseUtc(invoice.value(QStringLiteral("issued_at")));
    doc.party = QStringLiteral("المريض: ") + s(patient.value(QStringLiteral("name")))
        + QStringLiteral(" — ملف ") + wholeNumber(patient.value(QStringLiteral("file_no")));
    // Must follow the assignments above, because the optional number is dereferenced and the date
    // is passed on.
    doc.jobName
        = printJobName(doc.title + u' ' + *doc.number, s(patient.value(QStringLiteral("name"))), doc.date);
    for (const Row &line : lines) {
        const qint64 qty = i(line.value(QStringLiteral("qty")));
        // A quantity of 3 gives "3 × " and the unit price; 1, and also 0 or less, leaves the
        // detail empty, so the line shows just its name and total.
        const QString detail = qty < 2 ? QString()
                                       : QString::number(qty) + QStringLiteral(" × ")
                + Money::fmt(line.value(QStringLiteral("price")), false);
        doc.lines.append({ s(line.value(QStringLiteral("name"))), detail,
                           Money::fmt(line.value(QStringLiteral("total")), false) });
    }

    const double discount = n(invoice.value(QStringLiteral("discount")));
    const double total = n(invoice.value(QStringLiteral("total")));
    const double paid = n(invoice.value(QStringLiteral("paid")));
    // A zero discount adds no row, so the totals start with the paid amount on an invoice without
    // one.
    if (discount > 0)
        doc.totals.append({ QStringLiteral("الحسم"), Money::fmt(discount) });
    doc.totals.append({ QStringLiteral("المدفوع (")
                            + clinic.methodLabel(invoice.value(QStringLiteral("method")))
                            + QStringLiteral(")"),
                        Money::fmt(paid) });
    // The amounts are doubles, so a tiny rest from rounding must not print as a debt. A total of
    // 100 with 60 paid adds a row of 40; a difference of 0.0005, or an overpayment, adds none.
    if (total - paid > 0.001)
        doc.totals.append({ QStringLiteral("الباقي"), Money::fmt(total - paid) });
    doc.totals.append({ QStringLiteral("الإجمالي"), Money::fmt(total) });
    return doc;
}

PrintDoc prescriptionDoc(Clinic &clinic, const QString &visitId)
{
    LocalDb &db = clinic.session().db();
    const Row visit = found(db, QStringLiteral("cl_visits"), visitId, QStringLiteral("المعاينة غير موجودة."));
    const Row patient = db.find(QStringLiteral("cl_patients"), s(visit.value(QStringLiteral("patient_id"))))
                            .value_or(Row {});
    // The order decides which prescription is printed when a visit has several: the lowest number
    // comes first.
    const std::optional<Row> prescription = db.one(
        QStringLiteral("SELECT * FROM cl_prescriptions WHERE visit_id = ? ORDER BY number"), { visitId });
    if (!prescription)
        throw ClinicError(QStringLiteral("لا وصفة في هذه المعاينة."));
    const Rows lines
        = db.q(QStringLiteral("SELECT * FROM cl_prescription_lines WHERE prescription_id = ? ORDER BY sort"),
               { prescription->value(QStringLiteral("id")) });

    PrintDoc doc;
    doc.title = QStringLiteral("وصفة طبية");
    doc.number = wholeNumber(prescription->value(QStringLiteral("number")));
    // The date on the paper is the start of the visit, not a date of the prescription row.
    doc.date = parseUtc(visit.value(QStringLiteral("started_at")));
    doc.jobName = printJobName(doc.title, s(patient.value(QStringLiteral("name"))), doc.date);

    QString party = QStringLiteral("المريض: ") + s(patient.value(QStringLiteral("name")));
    // The age is left out when none can be worked out from the birth date; the diagnosis below
    // gets its own line for the same party text.
    if (const std::optional<int> age = Clinic::age(patient.value(QStringLiteral("birth_date"))))
        party += QStringLiteral(" — ") + QString::number(*age) + QStringLiteral(" سنة");
    const QString diagnosis = s(visit.value(QStringLiteral("diagnosis")));
    if (!diagnosis.isEmpty())
        party += QStringLiteral("\nالتشخيص: ") + diagnosis;
    doc.party = party;

    for (const Row &line : lines) {
        PrintSection section { QStringLiteral("℞ ") + s(line.value(QStringLiteral("name"))), {} };
        QStringList parts;
        // Empty parts are skipped before joining, so no dash is left dangling: dose "500 mg", no
        // frequency and duration "5 days" give "500 mg — 5 days".
        for (const QString &key :
             { QStringLiteral("dose"), QStringLiteral("frequency"), QStringLiteral("duration") }) {
            const QString part = s(line.value(key));
            if (!part.isEmpty())
                parts << part;
        }
        if (!parts.isEmpty())
            section.lines << parts.join(QStringLiteral(" — "));
        const QString instructions = s(line.value(QStringLiteral("instructions")));
        if (!instructions.isEmpty())
            section.lines << instructions;
        doc.sections << section;
    }

    QStringList note;
    const QString notes = s(prescription->value(QStringLiteral("notes")));
    if (!notes.isEmpty())
        note << notes;
    const QString followUp = s(visit.value(QStringLiteral("follow_up_on")));
    if (!followUp.isEmpty())
        note << QStringLiteral("المراجعة: ") + dateFmt(parseDate(followUp));
    // When the visit's doctor yields no name, the signed-in user's name is printed, so the
    // signature line is still filled where the session has one.
    QString doctor = clinic.session().memberName(visit.value(QStringLiteral("doctor_id")));
    if (doctor.isEmpty())
        doctor = clinic.session().userName();
    note << QStringLiteral("الطبيب: ") + doctor;
    doc.note = note.join(u'\n');
    return doc;
}

// The id is taken by value because the coroutine may outlive the caller's string; the clinic is a
// reference and has to outlive the job.
QCoro::Task<void> printInvoice(Clinic &clinic, QString invoiceId, QPointer<QWidget> context)
{
    const PrintDoc doc = invoiceDoc(clinic, invoiceId);
    const DeskPrint printer(clinic.desk);
    // doc and printer are locals of the coroutine, so both stay alive while the job is suspended.
    QCoro::Task<void> job = printer.print(doc, std::nullopt, context);
    co_await std::move(job);
}

QCoro::Task<void> printPrescription(Clinic &clinic, QString visitId, QPointer<QWidget> context)
{
    const PrintDoc doc = prescriptionDoc(clinic, visitId);
    const DeskPrint printer(clinic.desk);
    // The fixed paper size overrides the choice that printInvoice leaves open with std::nullopt.
    QCoro::Task<void> job = printer.print(doc, QStringLiteral("a5"), context);
    co_await std::move(job);
}
