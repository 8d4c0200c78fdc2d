/*
 * Fills a service with ready-made clinics: clinic() builds one workspace with an owner and a
 * reception member, and demo() adds a day of sample data to such a clinic. Records go in through
 * the service's own stores, so seeded rows take change sequence numbers as other writes do. demo()
 * works from the rows pointed at to the rows that point: services and patients, then appointments,
 * then a visit, its invoice and the balance. The ids made on the way are kept in lists and handed
 * to the DemoSeed functions. A workspace that already holds the demo slug ends demo() before it
 * writes anything.
 */
#include "serviceseed.h"

#include "accountstore.h"
#include "clinicservice.h"
#include "demoseed.h"
#include "noticestore.h"
#include "rowstore.h"
#include "servicedb.h"
#include "servicetables.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTimeZone>

// The password is the text the member was seeded with. It has to travel in this object because the
// members table keeps just a salt, a hash and an iteration count.
QJsonObject SeededMember::toJson() const
{
    return { { QStringLiteral("id"), id },
             { QStringLiteral("name"), name },
             { QStringLiteral("email"), email },
             { QStringLiteral("password"), password },
             { QStringLiteral("role"), role } };
}

// Nests both members whole, so one object is enough to sign in to the clinic as either of them.
QJsonObject SeededClinic::toJson() const
{
    return { { QStringLiteral("workspace_id"), workspaceId },
             { QStringLiteral("name"), name },
             { QStringLiteral("slug"), slug },
             { QStringLiteral("doctor"), doctor.toJson() },
             { QStringLiteral("reception"), reception.toJson() } };
}

namespace ServiceSeed {

namespace {

// Passed to member() for the reception account alone; the other members are seeded by role without
// naming permissions.
const QJsonArray receptionPermissions
    = { QStringLiteral("invoices"), QStringLiteral("discount"), QStringLiteral("till") };

} // namespace

// Must keep the same format as ServiceDb::now(), since both kinds of text end up in the same
// columns and fields and are comparable only while they match. A local 09:00 on a computer three
// hours ahead of UTC becomes "06:00:00" of that day.
QString utcText(const QDateTime &at)
{
    return at.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Fills in the time stamps a row lacks and stores it. The table has to be a name
// ServiceTables::find knows, because its result is dereferenced directly. The row is taken by
// value, so the caller's object stays without the added stamps.
void put(ClinicService &service, qint64 workspaceId, const QString &table, QJsonObject row)
{
    const QString now = ServiceDb::now();
    if (!row.contains(QStringLiteral("created_at")))
        row.insert(QStringLiteral("created_at"), now);
    // Comes after created_at is settled and copies it, so a row given just a past created_at also
    // counts as last updated then, not now.
    if (!row.contains(QStringLiteral("updated_at")))
        row.insert(QStringLiteral("updated_at"), row.value(QStringLiteral("created_at")));
    service.rows().put(workspaceId, *ServiceTables::find(table), row);
}

// Makes a 26-character id: 10 characters of milliseconds since the epoch, then 16 random ones. The
// alphabet is in ascending character order and the time comes first, so an id from a later
// millisecond sorts after an earlier one. Ids made within the same millisecond have no set order
// among themselves.
QString rowId()
{
    static const char alphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    qint64 ms = QDateTime::currentMSecsSinceEpoch();
    QString text(26, QLatin1Char('0'));
    // Writes the time from its lowest five bits upwards, filling from the right so the highest
    // bits land first. With ms = 33, index 9 gets 33 & 31 = 1, the shift leaves 1 for index 8, and
    // the rest become '0'.
    for (int index = 9; index >= 0; --index, ms >>= 5)
        text[index] = QLatin1Char(alphabet[ms & 31]);
    // bounded(32) excludes 32, so the index stays within the 32 letters and never reaches the
    // string's closing null.
    for (int index = 10; index < 26; ++index)
        text[index] = QLatin1Char(alphabet[QRandomGenerator::system()->bounded(32)]);
    return text;
}

// Name, slug and currency are all that differ between seeded clinics; contact details, location
// and working hours are the same for each.
QJsonObject workspace(const QString &name, const QString &slug, const QString &currency)
{
    return { { QStringLiteral("name"), name },
             { QStringLiteral("slug"), slug },
             { QStringLiteral("currency"), currency },
             { QStringLiteral("kind"), QStringLiteral("clinic") },
             { QStringLiteral("phone"), QStringLiteral("0944123456") },
             { QStringLiteral("city"), QStringLiteral("دمشق") },
             { QStringLiteral("address"), QStringLiteral("المزة - شارع الجلاء") },
             { QStringLiteral("latitude"), 33.5021 },
             { QStringLiteral("longitude"), 36.2519 },
             { QStringLiteral("settings"),
               QJsonObject { { QStringLiteral("slot_minutes"), 20 },
                             { QStringLiteral("day_starts"), QStringLiteral("09:00") },
                             { QStringLiteral("day_ends"), QStringLiteral("17:00") },
                             { QStringLiteral("hours"), QStringLiteral("يومياً 9 صباحاً – 5 مساءً") } } } };
}

// The keys under payment_methods are what rows store, and the values are the labels to show: the
// demo invoice below has the method "cash". The modules list is the one part that varies by
// clinic.
QJsonObject account(const QStringList &modules)
{
    return { { QStringLiteral("modules"), QJsonArray::fromStringList(modules) },
             { QStringLiteral("payment_methods"),
               QJsonObject { { QStringLiteral("cash"), QStringLiteral("نقداً") },
                             { QStringLiteral("sham_cash"), QStringLiteral("شام كاش") },
                             { QStringLiteral("card"), QStringLiteral("بطاقة") } } },
             { QStringLiteral("dial_code"), QStringLiteral("963") },
             { QStringLiteral("plan"), QStringLiteral("clinic") } };
}

// Stamped at the moment of the call, so two clinics seeded in one run may carry slightly different
// times.
QJsonArray rates()
{
    return { QJsonObject { { QStringLiteral("currency"), QStringLiteral("USD") },
                           { QStringLiteral("rate"), 13000 },
                           { QStringLiteral("updated_at"), ServiceDb::now() } } };
}

// Finds the account by email or creates it, then links it to the workspace. An existing account is
// left as it is: the name and password passed in are not applied to it, yet they are returned in
// the result. Callers adding a person to a further clinic should therefore pass the same name and
// password as the first time.
SeededMember member(ClinicService &service, qint64 workspaceId, const QString &name, const QString &email,
                    const QString &password, const QString &role, const QJsonArray &permissions)
{
    AccountStore &accounts = service.accounts();
    const std::optional<qint64> existing = accounts.memberByEmail(email);
    const qint64 id = existing ? *existing : accounts.createMember(name, email, password);
    accounts.addMembership(workspaceId, id, role, permissions);
    return { id, name, email.trimmed().toLower(), password, role };
}

// The workspace has to come first, since both memberships need its id. The members follow, and the
// result gathers everything a caller needs to sign in.
SeededClinic clinic(ClinicService &service, const ClinicSpec &spec)
{
    SeededClinic result;
    result.name = spec.name;
    result.slug = spec.slug;
    result.workspaceId = service.accounts().createWorkspace(workspace(spec.name, spec.slug, spec.currency),
                                                            account(spec.modules), rates());
    result.doctor = member(service, result.workspaceId, spec.doctorName, spec.doctorEmail,
                           spec.doctorPassword, QStringLiteral("owner"));
    result.reception = member(service, result.workspaceId, spec.receptionName, spec.receptionEmail,
                              spec.receptionPassword, QStringLiteral("reception"), receptionPermissions);
    return result;
}

// Currency and modules are not set here and keep the defaults of ClinicSpec. The slug also serves
// as the mark that the demo was seeded, so changing it makes the next start seed another clinic.
ClinicSpec demoSpec()
{
    ClinicSpec spec;
    spec.name = QStringLiteral("عيادة د. سلمى الأحمد");
    spec.slug = QStringLiteral("dr-salma");
    spec.doctorName = QStringLiteral("د. سلمى الأحمد");
    spec.doctorEmail = QStringLiteral("salma@demo.clinic");
    spec.doctorPassword = QStringLiteral("salma-2025");
    spec.receptionName = QStringLiteral("رنا الخطيب");
    spec.receptionEmail = QStringLiteral("rana@demo.clinic");
    spec.receptionPassword = QStringLiteral("rana-2025");
    return spec;
}

namespace {

// Used both to create the second doctor's account and to print it, so the printed lines match what
// was seeded.
const QString sharedEmail = QStringLiteral("karim@demo.clinic");
const QString sharedPassword = QStringLiteral("karim-2025");
const QString secondSlug = QStringLiteral("smile-center");

// Builds its text from constants and demoSpec(), without reading the database, so it gives the
// same lines on a first run and on later ones. Passing several texts to one arg() call replaces
// the markers in a single pass, so a "%1" inside a value would stay as it is.
QStringList demoLines()
{
    const ClinicSpec spec = demoSpec();
    return {
        QStringLiteral("clinic \"%1\" (slug %2):").arg(spec.name, spec.slug),
        QStringLiteral("  owner doctor: %1 / %2").arg(spec.doctorEmail, spec.doctorPassword),
        QStringLiteral("  reception:    %1 / %2").arg(spec.receptionEmail, spec.receptionPassword),
        QStringLiteral("doctor in two clinics (%1 and %2): %3 / %4")
            .arg(spec.slug, secondSlug, sharedEmail, sharedPassword),
    };
}

} // namespace

// Seeds the demo clinic once and returns the sign-in lines in either case. The order of the steps
// matters, as later rows use ids collected by earlier ones.
QStringList demo(ClinicService &service)
{
    const ClinicSpec spec = demoSpec();
    if (service.accounts().workspaceBySlug(spec.slug))
        return demoLines(); // seeded on an earlier start
    const SeededClinic home = clinic(service, spec);
    const qint64 ws = home.workspaceId;

    // A doctor who also owns a second clinic: linking with this account asks which one.
    const qint64 second = service.accounts().createWorkspace(
        workspace(QStringLiteral("مركز الابتسامة لطب الأسنان"), secondSlug, QStringLiteral("SYP")),
        account({ QStringLiteral("dental") }), rates());
    // Creates the account as a manager of the first clinic.
    const SeededMember shared = member(service, ws, QStringLiteral("د. كريم الحلبي"), sharedEmail,
                                       sharedPassword, QStringLiteral("manager"));
    // The email now exists, so member() takes the id it finds and adds just a membership: one
    // account, manager in one clinic and owner in the other.
    member(service, second, shared.name, shared.email, shared.password, QStringLiteral("owner"));

    struct Service
    {
        const char *name;
        const char *kind;
        int price;
        int minutes;
    };
    // Later code refers to these entries by position: the book's last column is an index into this
    // array, and the invoice lines use entries 0 and 3. Add new services at the end, or adjust
    // those indexes. Prices repeated on the invoice have to follow as well.
    const Service services[] = {
        { "كشف", "consultation", 25000, 20 },       { "مراجعة", "followup", 10000, 15 },
        { "تنظيف أسنان", "procedure", 60000, 40 },  { "حشوة تجميلية", "procedure", 90000, 45 },
        { "قلع سن", "procedure", 50000, 30 },       { "صورة أشعة بانورامية", "other", 40000, 15 },
        { "معالجة لبية", "procedure", 200000, 60 }, { "استشارة", "consultation", 15000, 15 },
    };
    QStringList serviceIds;
    int sort = 0;
    // serviceIds grows in step with the array, so serviceIds.at(3) is the id of services[3]; sort
    // counts from 1.
    for (const Service &item : services) {
        const QString id = rowId();
        serviceIds.append(id);
        put(service, ws, QStringLiteral("cl_services"),
            { { QStringLiteral("id"), id },
              { QStringLiteral("name"), QString::fromUtf8(item.name) },
              { QStringLiteral("kind"), QString::fromUtf8(item.kind) },
              { QStringLiteral("price"), item.price },
              { QStringLiteral("minutes"), item.minutes },
              { QStringLiteral("is_active"), 1 },
              { QStringLiteral("sort"), ++sort } });
    }

    struct Patient
    {
        const char *name;
        const char *phone;
        const char *gender;
        const char *birth;
        const char *allergies;
    };
    // The book and the visit also pick patients by position, so new ones belong at the end. File
    // numbers follow the same order, one above the index: entry 0 gets file number 1, entry 11
    // gets 12.
    const Patient patients[] = {
        { "أحمد محمود العلي", "0933111222", "m", "1985-04-12", "" },
        { "فاطمة حسن الزين", "0944222333", "f", "1992-09-03", "البنسلين" },
        { "محمد خالد السيد", "0955333444", "m", "1978-01-25", "" },
        { "مريم عبد الله الشامي", "0966444555", "f", "2001-06-18", "" },
        { "يوسف إبراهيم حمدان", "0977555666", "m", "2015-11-30", "" },
        { "نور الهدى قاسم", "0988666777", "f", "1995-02-14", "الأسبرين" },
        { "عمر سعيد النابلسي", "0999777888", "m", "1969-07-07", "" },
        { "هبة سليمان درويش", "0932888999", "f", "1988-12-01", "" },
        { "خالد وليد عيسى", "0943999000", "m", "1999-03-22", "" },
        { "سارة مازن الحمصي", "0954000111", "f", "2010-08-09", "" },
        { "Lina Haddad", "0965111000", "f", "1990-05-05", "" },
        { "طارق نزار الجندي", "0976222000", "m", "1982-10-10", "" },
    };
    QStringList patientIds;
    int fileNo = 0;
    for (const Patient &item : patients) {
        const QString id = rowId();
        patientIds.append(id);
        QJsonObject row { { QStringLiteral("id"), id },
                          { QStringLiteral("file_no"), ++fileNo },
                          { QStringLiteral("name"), QString::fromUtf8(item.name) },
                          { QStringLiteral("phone"), QString::fromUtf8(item.phone) },
                          { QStringLiteral("gender"), QString::fromUtf8(item.gender) },
                          { QStringLiteral("birth_date"), QString::fromUtf8(item.birth) },
                          { QStringLiteral("balance"), 0 } };
        // An empty text means no known allergies, and the key is then left out of the row instead
        // of being stored empty.
        if (*item.allergies)
            row.insert(QStringLiteral("allergies"), QString::fromUtf8(item.allergies));
        put(service, ws, QStringLiteral("cl_patients"), row);
    }

    // Today's book, in the local time of this computer.
    const QDate today = QDate::currentDate();
    struct Appointment
    {
        int patient;
        int hour;
        int minute;
        const char *status;
        int queue;
        int service;
    };
    // Patient and service are indexes into the arrays above. The first entry reads as patient 0 at
    // 9:00, done, queue number 1, service 0. Those still "booked" have not arrived and have queue
    // number 0.
    const Appointment book[] = {
        { 0, 9, 0, "done", 1, 0 },      { 1, 9, 30, "in_room", 2, 2 }, { 2, 10, 0, "arrived", 3, 1 },
        { 3, 10, 30, "arrived", 4, 3 }, { 4, 11, 0, "booked", 0, 0 },  { 5, 12, 0, "booked", 0, 7 },
        { 6, 13, 0, "booked", 0, 4 },   { 7, 15, 0, "booked", 0, 5 },
    };
    QString doneAppointment;
    QString inRoomAppointment;
    for (const Appointment &item : book) {
        // Built as local time and turned to UTC only when written, so the day shows 9:00 to 15:00
        // starts wherever the demo runs. The end comes from the service's length: entry 0 starts
        // at 9:00 with a 20-minute service and ends at 9:20.
        const QDateTime starts(today, QTime(item.hour, item.minute));
        const QString id = rowId();
        const QString status = QString::fromUtf8(item.status);
        QJsonObject row { { QStringLiteral("id"), id },
                          { QStringLiteral("patient_id"), patientIds.at(item.patient) },
                          { QStringLiteral("service_id"), serviceIds.at(item.service) },
                          { QStringLiteral("starts_at"), utcText(starts) },
                          { QStringLiteral("ends_at"),
                            utcText(starts.addSecs(services[item.service].minutes * 60)) },
                          { QStringLiteral("status"), status },
                          { QStringLiteral("source"),
                            item.patient == 3 ? QStringLiteral("walk_in") : QStringLiteral("phone") },
                          { QStringLiteral("queue_no"), item.queue },
                          { QStringLiteral("user_id"), home.reception.id } };
        // Every status but "booked" means the patient has come, five minutes ahead of the start
        // here: the 9:30 appointment gets an arrival at 9:25.
        if (status != QLatin1String("booked"))
            row.insert(QStringLiteral("arrived_at"), utcText(starts.addSecs(-300)));
        // Just one entry is "done" and one is "in_room"; with more of either, the last would win.
        // The visit and invoice below are tied to the first id, while the second goes to the
        // DemoSeed functions.
        if (status == QLatin1String("done"))
            doneAppointment = id;
        if (status == QLatin1String("in_room"))
            inRoomAppointment = id;
        put(service, ws, QStringLiteral("cl_appointments"), row);
    }

    // This morning's finished visit, charged and partly paid.
    const QString visit = rowId();
    // Times run on from this start: the visit ends 1200 seconds later at 9:25, and the invoice is
    // issued after 1500 seconds, at 9:30.
    const QDateTime visitStart(today, QTime(9, 5));
    // Belongs to patient 0, whose 9:00 appointment is the one marked done. Vitals are a JSON text
    // inside a string, not a nested object, so a reader has to parse them separately.
    put(service, ws, QStringLiteral("cl_visits"),
        { { QStringLiteral("id"), visit },
          { QStringLiteral("patient_id"), patientIds.at(0) },
          { QStringLiteral("appointment_id"), doneAppointment },
          { QStringLiteral("doctor_id"), home.doctor.id },
          { QStringLiteral("status"), QStringLiteral("done") },
          { QStringLiteral("started_at"), utcText(visitStart) },
          { QStringLiteral("finished_at"), utcText(visitStart.addSecs(1200)) },
          { QStringLiteral("complaint"), QStringLiteral("ألم في الضرس العلوي") },
          { QStringLiteral("diagnosis"), QStringLiteral("تسوس عميق") },
          { QStringLiteral("plan"), QStringLiteral("حشوة ومراجعة بعد أسبوع") },
          { QStringLiteral("vitals"),
            QStringLiteral("{\"bp_sys\":\"120\",\"bp_dia\":\"80\",\"pulse\":\"72\"}") } });
    const QString invoice = rowId();
    // Kept as a table description because replaceChildren() needs the whole of it, while put()
    // takes just its name.
    const ServiceTable invoices = *ServiceTables::find(QStringLiteral("cl_invoices"));
    // The totals are written out by hand and have to agree with the lines stored next: 25000 +
    // 90000 = 115000, with no discount.
    put(service, ws, invoices.name,
        { { QStringLiteral("id"), invoice },
          { QStringLiteral("number"), 1 },
          { QStringLiteral("patient_id"), patientIds.at(0) },
          { QStringLiteral("visit_id"), visit },
          { QStringLiteral("appointment_id"), doneAppointment },
          { QStringLiteral("subtotal"), 115000 },
          { QStringLiteral("discount"), 0 },
          { QStringLiteral("total"), 115000 },
          { QStringLiteral("paid"), 50000 },
          { QStringLiteral("method"), QStringLiteral("cash") },
          { QStringLiteral("currency"), QStringLiteral("SYP") },
          { QStringLiteral("user_id"), home.reception.id },
          { QStringLiteral("issued_at"), utcText(visitStart.addSecs(1500)) } });
    // Both lines go in one call, since replaceChildren() replaces the invoice's whole set and a
    // second call would drop the first line.
    service.rows().replaceChildren(ws, invoices, invoice,
                                   { QJsonObject { { QStringLiteral("id"), rowId() },
                                                   { QStringLiteral("service_id"), serviceIds.at(0) },
                                                   { QStringLiteral("name"), QStringLiteral("كشف") },
                                                   { QStringLiteral("qty"), 1 },
                                                   { QStringLiteral("price"), 25000 },
                                                   { QStringLiteral("total"), 25000 } },
                                     QJsonObject { { QStringLiteral("id"), rowId() },
                                                   { QStringLiteral("service_id"), serviceIds.at(3) },
                                                   { QStringLiteral("name"), QStringLiteral("حشوة تجميلية") },
                                                   { QStringLiteral("qty"), 1 },
                                                   { QStringLiteral("price"), 90000 },
                                                   { QStringLiteral("total"), 90000 } } });
    // Has to follow the invoice, as the balance is worked out from stored rows. The patient was
    // seeded with balance 0, while this invoice leaves 115000 - 50000 = 65000 unpaid.
    service.rows().recomputeBalance(ws, patientIds.at(0), spec.currency);

    // What each area of the program adds to the demo clinic for its own pages.
    const DemoClinic demoClinic { service, ws, home, serviceIds, patientIds, today, inRoomAppointment };
    DemoSeed::billing(demoClinic);
    DemoSeed::patients(demoClinic);
    DemoSeed::frontDesk(demoClinic);
    DemoSeed::reports(demoClinic);
    DemoSeed::visits(demoClinic);
    DemoSeed::dental(demoClinic);
    DemoSeed::perio(demoClinic);
    DemoSeed::specialty(demoClinic);
    DemoSeed::lastVisits(demoClinic);

    NoticeStore &notices = service.notices();
    // One base time for all three notices, which are set ten minutes, two days and one day back
    // from it, so their order of insertion is not their order in time.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    notices.add(ws, QStringLiteral("patient"), QStringLiteral("حجز جديد من صفحة الطبيب"),
                QStringLiteral("حجز خالد وليد عيسى موعداً ليوم الغد الساعة 11:00."), now.addSecs(-600));
    notices.add(ws, QStringLiteral("money"), QStringLiteral("تم تجديد الاشتراك"),
                QStringLiteral("اشتراك العيادة فعّال حتى نهاية العام."), now.addDays(-2), true);
    notices.add(ws, QStringLiteral("offer"), QStringLiteral("عرض على مواد الحشو"),
                QStringLiteral("خصم 10% لدى مورد المستلزمات هذا الأسبوع."), now.addDays(-1));

    return demoLines();
}

} // namespace ServiceSeed
