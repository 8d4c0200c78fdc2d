// The demo clinic's money: today's and yesterday's invoices, a payment made without an
// invoice, and a service the clinic no longer offers.
#include "clinicservice.h"
#include "demoseed.h"
#include "rowstore.h"
#include "servicetables.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSet>

namespace {

// One invoice line. A service of -1 marks work outside the base services, stored without a
// service_id. Name and price are written as given here, not looked up from the service.
struct DemoLine
{
    int service; // index into the base services
    const char *name;
    int qty;
    int price;
};

// Only the discount and the amount paid are given; subtotal and total are worked out from the
// lines. A paid amount below the total leaves the rest as the patient's debt, as with the invoice
// of 23,000 on which 0 is paid.
struct DemoInvoice
{
    int daysAgo;
    int hour;
    int minute;
    int patient; // index into the base patients
    int discount;
    int paid;
    const char *method;
    QList<DemoLine> lines;
};

} // namespace

void DemoSeed::billing(const DemoClinic &demo)
{
    using ServiceSeed::put;
    using ServiceSeed::rowId;
    using ServiceSeed::utcText;

    const QString currency = ServiceSeed::demoSpec().currency;

    // A service the clinic stopped offering: listed on the services page, no chip on invoices.
    put(demo.service, demo.workspaceId, QStringLiteral("cl_services"),
        { { QStringLiteral("id"), rowId() },
          { QStringLiteral("name"), QStringLiteral("تبييض الأسنان") },
          { QStringLiteral("kind"), QStringLiteral("procedure") },
          { QStringLiteral("price"), 150000 },
          { QStringLiteral("minutes"), 60 },
          { QStringLiteral("is_active"), 0 },
          { QStringLiteral("sort"), 20 } });

    // The base seed wrote invoice 1 this morning; these follow it.
    const QList<DemoInvoice> invoices = {
        { 0, 10, 40, 2, 0, 10000, "cash", { { 1, "مراجعة", 1, 10000 } } },
        { 0, 11, 15, 3, 5000, 85000, "card", { { 3, "حشوة تجميلية", 1, 90000 } } },
        { 0, 12, 30, 5, 0, 0, "cash", { { 7, "استشارة", 1, 15000 }, { -1, "تحليل سكر الدم", 1, 8000 } } },
        { 0, 13, 20, 1, 0, 120000, "sham_cash", { { 2, "تنظيف أسنان", 2, 60000 } } },
        { 1, 9, 45, 6, 0, 25000, "cash", { { 0, "كشف", 1, 25000 } } },
        { 1,
          11,
          0,
          8,
          10000,
          100000,
          "card",
          { { 4, "قلع سن", 1, 50000 }, { 5, "صورة أشعة بانورامية", 1, 40000 }, { 0, "كشف", 1, 25000 } } },
        { 1, 16, 10, 10, 0, 50000, "cash", { { 6, "معالجة لبية", 1, 200000 } } },
    };

    const ServiceTable table = *ServiceTables::find(QStringLiteral("cl_invoices"));
    // Patients whose money changes below. A set, so that a patient with several entries has the
    // balance recomputed once.
    QSet<QString> charged;
    // Raised before each use, so the seven invoices get numbers 2 to 8. These are fixed and not
    // asked from the store, so they must still be free when this runs.
    int number = 1;
    for (const DemoInvoice &item : invoices) {
        QJsonArray lines;
        double subtotal = 0;
        for (const DemoLine &line : item.lines) {
            // Multiplied as double, so a large quantity and price cannot overflow int: 2 × 60,000
            // gives 120,000.
            const double total = double(line.qty) * line.price;
            subtotal += total;
            QJsonObject row { { QStringLiteral("id"), rowId() },
                              { QStringLiteral("name"), QString::fromUtf8(line.name) },
                              { QStringLiteral("qty"), line.qty },
                              { QStringLiteral("price"), line.price },
                              { QStringLiteral("total"), total } };
            // Checked before the lookup, because at() needs a valid index and -1 has none.
            if (line.service >= 0)
                row.insert(QStringLiteral("service_id"), demo.serviceIds.at(line.service));
            lines.append(row);
        }
        // For the invoice with three lines: 50,000 + 40,000 + 25,000 = 115,000, less 10,000 is
        // 105,000. With 100,000 paid, 5,000 stays open.
        const double total = subtotal - item.discount;
        const QString id = rowId();
        const QString patient = demo.patientIds.at(item.patient);
        // A local clock time on the clinic's own day; utcText turns it into the stored form.
        const QDateTime issued(demo.today.addDays(-item.daysAgo), QTime(item.hour, item.minute));
        put(demo.service, demo.workspaceId, table.name,
            { { QStringLiteral("id"), id },
              { QStringLiteral("number"), ++number },
              { QStringLiteral("patient_id"), patient },
              { QStringLiteral("subtotal"), subtotal },
              { QStringLiteral("discount"), item.discount },
              { QStringLiteral("total"), total },
              { QStringLiteral("paid"), item.paid },
              { QStringLiteral("method"), QString::fromUtf8(item.method) },
              { QStringLiteral("currency"), currency },
              { QStringLiteral("user_id"), demo.home.reception.id },
              { QStringLiteral("issued_at"), utcText(issued) } });
        // The lines hang on the invoice through the same id that its row was just written with.
        demo.service.rows().replaceChildren(demo.workspaceId, table, id, lines);
        charged.insert(patient);
    }

    // A payment towards an open balance, made today without an invoice.
    const QString payer = demo.patientIds.at(0);
    // Stands on its own with no invoice id. The payer has no invoice in the list above, so the
    // patient is added to the set by hand below.
    put(demo.service, demo.workspaceId, QStringLiteral("cl_payments"),
        { { QStringLiteral("id"), rowId() },
          { QStringLiteral("patient_id"), payer },
          { QStringLiteral("amount"), 30000 },
          { QStringLiteral("method"), QStringLiteral("cash") },
          { QStringLiteral("currency"), currency },
          { QStringLiteral("paid_on"), demo.today.toString(QStringLiteral("yyyy-MM-dd")) },
          { QStringLiteral("note"), QStringLiteral("دفعة من الرصيد") },
          { QStringLiteral("user_id"), demo.home.reception.id } });
    charged.insert(payer);

    // Runs after all invoices and the payment are stored, since a balance computed earlier would
    // miss the later rows.
    for (const QString &patient : std::as_const(charged))
        demo.service.rows().recomputeBalance(demo.workspaceId, patient, currency);
}
