// The demo clinic's visit screen: the patient with an allergy who is with the doctor now has an
// open visit (begun from her appointment of this morning) (vital signs, history and two prescribed drugs) and
// four earlier finished visits, each with its prescription.
#include "clinicservice.h"
#include "demoseed.h"
#include "rowstore.h"
#include "servicetables.h"

#include <QDateTime>
#include <QJsonArray>

namespace {

// One prescription line as plain UTF-8 text; dose, frequency and duration are wording to show, not
// values to calculate with. The pointers refer to string literals, so copying a Drug is cheap and
// nothing has to be freed.
struct Drug
{
    const char *name;
    const char *strength;
    const char *form;
    const char *dose;
    const char *frequency;
    const char *duration;
    const char *instructions;
};

// One row of the table in DemoSeed::visits. The rows are filled by position, so reordering or
// inserting a field here means changing each row there too.
struct DemoVisit
{
    // Also decides the state of the visit: 0 makes it the open one, and any other value a finished
    // one.
    int daysAgo;
    QTime time;
    const char *complaint;
    const char *illness;
    const char *examination;
    const char *diagnosis;
    const char *plan;
    // Ready-made JSON text that is stored as it stands, without being parsed here, so a typing
    // mistake would reach the row. A visit without measurements uses {}.
    const char *vitals;
    QList<Drug> drugs;
    // Goes on the prescription, not on the visit, so it has no effect when the drug list is empty.
    const char *notes;
};

// Writes a visit with its prescription (when it has drugs).
void putVisit(const DemoClinic &demo, const QString &patientId, const DemoVisit &item)
{
    using ServiceSeed::put;
    using ServiceSeed::rowId;
    using ServiceSeed::utcText;

    const qint64 ws = demo.workspaceId;
    // Day and time are combined as local time. The stored timestamps then go through utcText,
    // while the plain dates below are taken from this local value.
    const QDateTime started(demo.today.addDays(-item.daysAgo), item.time);
    const bool open = item.daysAgo == 0;
    // Made before the row is written because the prescription has to refer to the same id.
    const QString visitId = rowId();
    QJsonObject visit { { QStringLiteral("id"), visitId },
                        { QStringLiteral("patient_id"), patientId },
                        { QStringLiteral("doctor_id"), demo.home.doctor.id },
                        { QStringLiteral("status"), open ? QStringLiteral("open") : QStringLiteral("done") },
                        { QStringLiteral("started_at"), utcText(started) },
                        { QStringLiteral("complaint"), QString::fromUtf8(item.complaint) },
                        { QStringLiteral("illness"), QString::fromUtf8(item.illness) },
                        { QStringLiteral("examination"), QString::fromUtf8(item.examination) },
                        { QStringLiteral("diagnosis"), QString::fromUtf8(item.diagnosis) },
                        { QStringLiteral("plan"), QString::fromUtf8(item.plan) },
                        { QStringLiteral("private_notes"), QString() },
                        { QStringLiteral("vitals"), QString::fromUtf8(item.vitals) } };
    // The open visit is the one the patient's appointment with the doctor now began: finishing
    // it finishes that appointment, and going on with it comes back to it.
    if (open && !demo.inRoomAppointment.isEmpty())
        visit.insert(QStringLiteral("appointment_id"), demo.inRoomAppointment);
    // Only finished visits get these two keys. A visit started at 11:00 ends 1500 seconds later,
    // at 11:25, and one from 45 days ago has its follow-up date 38 days ago.
    if (!open) {
        visit.insert(QStringLiteral("finished_at"), utcText(started.addSecs(1500)));
        visit.insert(QStringLiteral("follow_up_on"), started.date().addDays(7).toString(Qt::ISODate));
    }
    // The visit is written first, so the row that visit_id names is already there when the
    // prescription is stored.
    put(demo.service, ws, QStringLiteral("cl_visits"), visit);
    // The visits of 210 and 400 days ago stop here and leave no empty prescription behind.
    if (item.drugs.isEmpty())
        return;

    // The result of find is dereferenced unchecked, so the table name must be a known one. The
    // same description then serves the insert, the numbering and the child lines.
    const ServiceTable prescriptions = *ServiceTables::find(QStringLiteral("cl_prescriptions"));
    const QString prescriptionId = rowId();
    put(demo.service, ws, prescriptions.name,
        { { QStringLiteral("id"), prescriptionId },
          { QStringLiteral("number"), demo.service.rows().nextNumber(ws, prescriptions) },
          { QStringLiteral("patient_id"), patientId },
          { QStringLiteral("visit_id"), visitId },
          { QStringLiteral("doctor_id"), demo.home.doctor.id },
          { QStringLiteral("issued_on"), started.date().toString(Qt::ISODate) },
          { QStringLiteral("notes"), QString::fromUtf8(item.notes) } });
    QJsonArray lines;
    // Counts from 0 in list order, so in the open visit Azithromycin gets 0 and Paracetamol 1.
    int sort = 0;
    for (const Drug &drug : item.drugs) {
        // Named as a drug picked from the catalogue is: its name and strength.
        const QString name
            = QString::fromUtf8(drug.name) + QLatin1Char(' ') + QString::fromUtf8(drug.strength);
        // The strength appears twice on purpose of the format: the name reads "Omeprazole 20 mg"
        // and the strength field holds "20 mg" again.
        lines.append(QJsonObject { { QStringLiteral("id"), rowId() },
                                   { QStringLiteral("name"), name },
                                   { QStringLiteral("strength"), QString::fromUtf8(drug.strength) },
                                   { QStringLiteral("form"), QString::fromUtf8(drug.form) },
                                   { QStringLiteral("dose"), QString::fromUtf8(drug.dose) },
                                   { QStringLiteral("frequency"), QString::fromUtf8(drug.frequency) },
                                   { QStringLiteral("duration"), QString::fromUtf8(drug.duration) },
                                   { QStringLiteral("instructions"), QString::fromUtf8(drug.instructions) },
                                   { QStringLiteral("sort"), sort++ } });
    }
    // The lines do not carry the prescription's id themselves. It is passed beside them, which is
    // why the parent row is put first and its id kept.
    demo.service.rows().replaceChildren(ws, prescriptions, prescriptionId, lines);
}

} // namespace

// Describes the visits as a table and leaves all writing to putVisit, so adding a past visit only
// takes another row.
void DemoSeed::visits(const DemoClinic &demo)
{
    // The base seed's second patient: allergic to penicillin, with the doctor this morning.
    const QString patientId = demo.patientIds.value(1);
    // value(1) gives an empty string when there are fewer than two patients, so this one test
    // covers a short list as well as a blank id.
    if (patientId.isEmpty())
        return;
    // Runs from newest to oldest, and the rows are written in that order. Only the first has
    // daysAgo 0, and it should stay the only one, because each such visit would be linked to the
    // same current appointment. The older rows grow sparser, down to one with just a complaint.
    const QList<DemoVisit> visits = {
        { 0,
          QTime(9, 35),
          "ألم في الحلق وحرارة منذ يومين",
          "بدأت الأعراض بعد التعرض للبرد، مع صعوبة في البلع وسعال جاف ليلاً.",
          "احمرار البلعوم وتضخم اللوزتين دون نتحة، عقد رقبية مؤلمة قليلاً.",
          "",
          "",
          R"({"bp_sys":"118","bp_dia":"76","pulse":"88","temp":"38.2","spo2":"97","weight":"64"})",
          { { "Azithromycin", "250 mg", "tablet", "حبة", "مرة يومياً", "5 أيام", "قبل الطعام بساعة" },
            { "Paracetamol", "500 mg", "tablet", "حبتان", "كل 8 ساعات", "3 أيام", "عند الحرارة" } },
          "" },
        { 45,
          QTime(11, 0),
          "حرقة في المعدة بعد الطعام",
          "",
          "إيلام خفيف في الشرسوف.",
          "التهاب معدة",
          "حمية خفيفة وتجنب المنبهات، مراجعة بعد أسبوعين.",
          R"({"bp_sys":"120","bp_dia":"80","pulse":"74"})",
          { { "Omeprazole", "20 mg", "capsule", "كبسولة", "مرة يومياً", "14 يوماً", "قبل الفطور" } },
          "" },
        { 120,
          QTime(17, 30),
          "سعال وزكام",
          "",
          "أصوات تنفسية طبيعية.",
          "التهاب طرق تنفسية علوية",
          "سوائل دافئة وراحة.",
          R"({"temp":"37.6","pulse":"80"})",
          { { "Cetirizine", "10 mg", "tablet", "حبة", "مساءً", "7 أيام", "" },
            { "Paracetamol", "500 mg", "tablet", "حبة", "عند اللزوم", "", "لا تتجاوز 4 حبات يومياً" } },
          "مراجعة إذا استمرت الحرارة أكثر من ثلاثة أيام." },
        { 210,
          QTime(10, 0),
          "صداع متكرر",
          "",
          "",
          "",
          "قياس الضغط في المنزل لمدة أسبوع.",
          R"({"bp_sys":"132","bp_dia":"86"})",
          {},
          "" },
        { 400, QTime(12, 15), "فحص دوري", "", "", "", "", "{}", {}, "" },
    };
    for (const DemoVisit &visit : visits)
        putVisit(demo, patientId, visit);
}
