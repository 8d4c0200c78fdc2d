// The demo clinic's teeth: the dental codes of its services, and the first patient's chart:
// findings, work present before, an implant where a tooth was missing, an accepted treatment
// plan with a discount (one finished item invoiced and paid, one finished and not yet
// billed, the rest planned) and a fixed appliance on the upper jaw.
#include "clinicservice.h"
#include "demoseed.h"
#include "rowstore.h"
#include "servicetables.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>

namespace {

// One entry of the chart. Tooth 0 is used for work that belongs to no single tooth, here the
// appliance and the scaling. An empty surfaces or jaw text means that the field is left out of the
// stored row.
struct DemoItem
{
    int tooth;
    const char *code;
    const char *status;
    const char *surfaces;
    const char *jaw;
    int price;
    int daysAgo; // when it was recorded (and done, for done work)
    bool inPlan;
    // Such an item is linked to the one invoice written below. A done item without this flag is
    // work still to be billed.
    bool invoiced;
};

// Children's teeth for the chart's other dentitions: a new four-year-old patient with primary
// teeth only, and the demo's schoolboy (mixed teeth) with work on both kinds of teeth.
void childrenTeeth(const DemoClinic &demo)
{
    using ServiceSeed::put;
    using ServiceSeed::rowId;
    using ServiceSeed::utcText;

    const qint64 ws = demo.workspaceId;
    const qint64 doctorId = demo.home.doctor.id;
    // Made before the row is written, because the chart items below refer to the patient by this
    // id.
    const QString toddler = rowId();
    put(demo.service, ws, QStringLiteral("cl_patients"),
        { { QStringLiteral("id"), toddler },
          { QStringLiteral("file_no"),
            demo.service.rows().nextNumber(ws, *ServiceTables::find(QStringLiteral("cl_patients"))) },
          { QStringLiteral("name"), QStringLiteral("ليان يوسف حمدان") },
          { QStringLiteral("phone"), QStringLiteral("0977555666") },
          { QStringLiteral("gender"), QStringLiteral("f") },
          { QStringLiteral("birth_date"), demo.today.addYears(-4).addMonths(-3).toString(Qt::ISODate) },
          { QStringLiteral("balance"), 0 } });
    // Gives an empty id when there are fewer than five base patients; the loop below then skips
    // the boy's items and still writes the girl's.
    const QString schoolboy = demo.patientIds.value(4); // born 2015: mixed teeth

    struct ChildItem
    {
        // Points at one of the two ids above, which outlive the array.
        const QString *patient;
        int tooth;
        const char *code;
        const char *status;
        const char *surfaces;
        int daysAgo;
    };
    // Tooth numbers starting with 5 to 8 are primary teeth, those starting with 1 to 4 permanent
    // ones. That is why the girl has only the former and the boy has both.
    const ChildItem items[] = {
        { &toddler, 54, "caries", "existing", "O", 40 },  { &toddler, 64, "filling", "done", "O", 40 },
        { &toddler, 74, "caries", "existing", "D", 40 },  { &toddler, 84, "pulpotomy", "done", "", 12 },
        { &toddler, 84, "crown", "existing", "", 12 },    { &toddler, 52, "fracture", "existing", "", 5 },
        { &schoolboy, 16, "sealant", "done", "O", 60 },   { &schoolboy, 26, "sealant", "done", "O", 60 },
        { &schoolboy, 36, "filling", "done", "MO", 25 },  { &schoolboy, 55, "caries", "existing", "D", 25 },
        { &schoolboy, 85, "extraction", "done", "", 25 }, { &schoolboy, 46, "caries", "existing", "O", 3 },
    };
    int order = 0;
    for (const ChildItem &item : items) {
        if (item.patient->isEmpty())
            continue;
        const QString status = QString::fromLatin1(item.status);
        // The counter moves on with each stored item, so items of one day keep the order of the
        // list. On tooth 84 the pulpotomy is the fourth item, at 09:03, and the crown the fifth,
        // at 09:04.
        const QDateTime recorded(demo.today.addDays(-item.daysAgo), QTime(9, 0).addSecs(60 * order++));
        QJsonObject row { { QStringLiteral("id"), rowId() },
                          { QStringLiteral("patient_id"), *item.patient },
                          { QStringLiteral("tooth"), item.tooth },
                          { QStringLiteral("code"), QString::fromLatin1(item.code) },
                          { QStringLiteral("status"), status },
                          { QStringLiteral("price"), 0 },
                          { QStringLiteral("doctor_id"), doctorId },
                          { QStringLiteral("created_at"), utcText(recorded) } };
        // Tests the first character, so an empty text adds no field.
        if (*item.surfaces)
            row.insert(QStringLiteral("surfaces"), QString::fromLatin1(item.surfaces));
        // Finished work counts as done at the moment it was recorded; the other items carry no
        // done_at.
        if (status == QLatin1String("done"))
            row.insert(QStringLiteral("done_at"), utcText(recorded));
        put(demo.service, ws, QStringLiteral("cl_dental_items"), row);
    }
}

} // namespace

void DemoSeed::dental(const DemoClinic &demo)
{
    using ServiceSeed::put;
    using ServiceSeed::rowId;
    using ServiceSeed::utcText;

    const qint64 ws = demo.workspaceId;
    const QString currency = ServiceSeed::demoSpec().currency;

    // The base services that are dental work carry the code the chart records them under.
    const ServiceTable services = *ServiceTables::find(QStringLiteral("cl_services"));
    const struct
    {
        int service; // index into the base services
        const char *code;
    } codes[] = { { 2, "scaling" }, { 3, "filling" }, { 4, "extraction" }, { 5, "xray" }, { 6, "rct" } };
    // Chart code to service id, filled only for services that were found. The items further down
    // use it to link their work to a service.
    QHash<QString, QString> serviceOf;
    for (const auto &entry : codes) {
        const QString id = demo.serviceIds.value(entry.service);
        // The stored row is read, changed and put back, so that its name, price and other fields
        // are kept. A service that is missing is passed over.
        std::optional<QJsonObject> service = demo.service.rows().get(ws, services.name, id);
        if (!service)
            continue;
        service->insert(QStringLiteral("code"), QString::fromLatin1(entry.code));
        // Taken out so that the changed row is not written back with the time of its former
        // version.
        service->remove(QStringLiteral("updated_at"));
        put(demo.service, ws, services.name, *service);
        serviceOf.insert(QString::fromLatin1(entry.code), id);
    }

    // Without a first patient there is no chart to build, and the children's teeth are left out as
    // well. The service codes above are already stored by then.
    const QString patientId = demo.patientIds.value(0);
    if (patientId.isEmpty())
        return;
    const qint64 doctorId = demo.home.doctor.id;

    // The plan: accepted ten days ago with a discount of 50,000 on 1,000,000 of work.
    const QString planId = rowId();
    // The 1,000,000 is the sum of the items marked as in the plan: 500,000 + 60,000 + 90,000 +
    // 200,000 + 150,000. Changing a price there changes this base, and with it the implant's share
    // below.
    const int discount = 50000;
    // Thirty days ago; the 20 days added for accepted_at lead to ten days ago.
    const QDateTime planned(demo.today.addDays(-30), QTime(10, 30));
    put(demo.service, ws, QStringLiteral("cl_treatment_plans"),
        { { QStringLiteral("id"), planId },
          { QStringLiteral("patient_id"), patientId },
          { QStringLiteral("title"), QStringLiteral("خطة العلاج") },
          { QStringLiteral("status"), QStringLiteral("accepted") },
          { QStringLiteral("discount"), discount },
          { QStringLiteral("accepted_at"), utcText(planned.addDays(20)) },
          { QStringLiteral("doctor_id"), doctorId },
          { QStringLiteral("created_at"), utcText(planned) } });

    // The order matters where one tooth has several entries: 46 is first missing and then gets its
    // implant. Existing findings have price 0 and stay out of the plan, so they do not add to its
    // sum.
    const QList<DemoItem> items = {
        { 26, "crown", "existing", "", "", 0, 30, false, false },
        { 26, "rct", "existing", "", "", 0, 30, false, false },
        { 0, "ortho", "existing", "", "upper", 0, 30, false, false },
        { 16, "caries", "existing", "O", "", 0, 30, false, false },
        { 37, "caries", "existing", "D", "", 0, 30, false, false },
        { 21, "fracture", "existing", "", "", 0, 30, false, false },
        { 46, "missing", "existing", "", "", 0, 30, false, false },
        { 46, "implant", "done", "", "", 500000, 20, true, true },
        { 0, "scaling", "done", "", "", 60000, 2, true, false },
        { 16, "filling", "planned", "O", "", 90000, 30, true, false },
        { 37, "rct", "planned", "", "", 200000, 30, true, false },
        { 37, "crown", "planned", "", "", 150000, 30, true, false },
    };

    // The implant's invoice, paid in full: its share of the plan's discount is
    // 50,000 × 500,000 ÷ 1,000,000.
    const ServiceTable invoices = *ServiceTables::find(QStringLiteral("cl_invoices"));
    // Needed twice: for the invoice's own row and, in the loop below, for the implant's chart
    // item, which points back to it.
    const QString invoiceId = rowId();
    const QDateTime billed(demo.today.addDays(-20), QTime(11, 0));
    const int implantPrice = 500000;
    // Written out, not computed, so it has to follow the plan's discount and prices by hand. The
    // total is 500,000 - 25,000 = 475,000, and the same amount is paid, so this invoice adds no
    // debt.
    const int share = 25000;
    put(demo.service, ws, invoices.name,
        { { QStringLiteral("id"), invoiceId },
          { QStringLiteral("number"), demo.service.rows().nextNumber(ws, invoices) },
          { QStringLiteral("patient_id"), patientId },
          { QStringLiteral("subtotal"), implantPrice },
          { QStringLiteral("discount"), share },
          { QStringLiteral("total"), implantPrice - share },
          { QStringLiteral("paid"), implantPrice - share },
          { QStringLiteral("method"), QStringLiteral("card") },
          { QStringLiteral("currency"), currency },
          { QStringLiteral("user_id"), demo.home.reception.id },
          { QStringLiteral("issued_at"), utcText(billed) } });
    // The line keeps the full price, equal to the subtotal; the discount is held on the invoice
    // alone.
    demo.service.rows().replaceChildren(
        ws, invoices, invoiceId,
        { QJsonObject { { QStringLiteral("id"), rowId() },
                        { QStringLiteral("name"), QStringLiteral("زراعة · 46") },
                        { QStringLiteral("qty"), 1 },
                        { QStringLiteral("price"), implantPrice },
                        { QStringLiteral("total"), implantPrice } } });

    int order = 0;
    for (const DemoItem &item : items) {
        const QString code = QString::fromLatin1(item.code);
        const QString status = QString::fromLatin1(item.status);
        // Recorded a minute apart, in the order above.
        const QDateTime recorded(demo.today.addDays(-item.daysAgo), QTime(10, 30).addSecs(60 * order++));
        QJsonObject row {
            { QStringLiteral("id"), rowId() },         { QStringLiteral("patient_id"), patientId },
            { QStringLiteral("tooth"), item.tooth },   { QStringLiteral("code"), code },
            { QStringLiteral("status"), status },      { QStringLiteral("price"), item.price },
            { QStringLiteral("doctor_id"), doctorId }, { QStringLiteral("created_at"), utcText(recorded) }
        };
        if (*item.surfaces)
            row.insert(QStringLiteral("surfaces"), QString::fromLatin1(item.surfaces));
        if (*item.jaw)
            row.insert(QStringLiteral("jaw"), QString::fromLatin1(item.jaw));
        if (item.inPlan)
            row.insert(QStringLiteral("plan_id"), planId);
        if (status == QLatin1String("done"))
            row.insert(QStringLiteral("done_at"), utcText(recorded));
        // Only the implant gets this link. The scaling is done and in the plan but has none, which
        // leaves it as work to bill.
        if (item.invoiced)
            row.insert(QStringLiteral("invoice_id"), invoiceId);
        // Findings that were there before are not the clinic's work, so the existing rct on 26
        // gets no service while the planned one on 37 does. Crown and implant have no entry in the
        // map and go without.
        if (serviceOf.contains(code) && status != QLatin1String("existing"))
            row.insert(QStringLiteral("service_id"), serviceOf.value(code));
        put(demo.service, ws, QStringLiteral("cl_dental_items"), row);
    }
    // Comes after the invoice is stored. The children's items that follow bring no invoices or
    // payments, so they cannot change this balance.
    demo.service.rows().recomputeBalance(ws, patientId, currency);
    childrenTeeth(demo);
}
