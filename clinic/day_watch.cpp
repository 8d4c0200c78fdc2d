/*
 * Holds one day's rows in memory and patches them from the rowids that four table watches collect.
 * A request first tries the patch and falls back to a whole read when the day differs or the patch
 * gives up. Both paths empty the watches before they read appointments, and both leave the rows
 * sorted with their queue numbers in step. The stored bounds say which day is held, so clearing
 * them forces a whole read next time.
 */
#include "clinic/day_watch.h"

#include "clinic/day_query.h"
#include "clinic/repo.h"
#include "desk.h"
#include "local_db.h"
#include "time_text.h"

#include <optional>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace DayWatchReads {

// Beyond this many written rows the whole day is read: it costs no more than that many.
constexpr qsizetype kFewWrites = 200;

// The whole set travels as one bound argument for json_each, so the SQL stays the same however
// many ids there are; an empty set becomes [] and matches nothing.
QString jsonOf(const QSet<QString> &texts)
{
    QJsonArray list;
    for (const QString &text : texts)
        list.append(text);
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

// The rows of a table that were written, by rowid; nothing when one of them is gone (a row
// deleted outright no longer tells which appointments showed it).
std::optional<Rows> written(LocalDb &db, const QString &table, const QString &columns,
                            const RowChanges &changes)
{
    const Rows rows = db.changedRows(table, columns, changes);
    if (rows.size() != changes.rowids.size())
        return std::nullopt;
    return rows;
}

QSet<QString> idsOf(const Rows &rows, const QString &column)
{
    QSet<QString> ids;
    for (const Row &row : rows) {
        const QString id = s(row.value(column));
        if (!id.isEmpty())
            ids.insert(id);
    }
    return ids;
}

} // namespace DayWatchReads

DayWatch::DayWatch(Clinic &clinic)
    : m_clinic(clinic)
    , m_appointments(clinic.desk.db().watch(QStringLiteral("cl_appointments")))
    , m_patients(clinic.desk.db().watch(QStringLiteral("cl_patients")))
    , m_services(clinic.desk.db().watch(QStringLiteral("cl_services")))
    , m_visits(clinic.desk.db().watch(QStringLiteral("cl_visits")))
{ }

DayWatch::~DayWatch() = default;

DayRows DayWatch::day(const QDateTime &date)
{
    const auto [from, to] = dayRangeUtc(date.toLocalTime());
    if (m_clinic.desk.db().inTransaction()) {
        // What an open transaction wrote may still be rolled back, which no watch reports.
        m_from.clear();
        m_to.clear();
        m_lastWhole = true;
        return m_clinic.day(date);
    }
    if (from != m_from || to != m_to || !update()) {
        // The bounds must be set first, because readWhole() takes its range from these members.
        m_from = from;
        m_to = to;
        readWhole();
    }
    return m_rows;
}

void DayWatch::forgetChanges()
{
    for (RowChanges *changes : { m_appointments.get(), m_patients.get(), m_services.get(), m_visits.get() })
        changes->clear();
}

void DayWatch::readWhole()
{
    // Emptied before reading, so a write noted from here on stays for the next call instead of
    // being wiped unseen.
    forgetChanges();
    DayQuery::Read read;
    DayQuery::read(m_clinic.desk.db(), m_from, m_to, read);
    DayQuery::sort(read);
    m_rows = std::move(read.rows);
    m_queues = std::move(read.queues);
    m_lastWhole = true;
}

// Returns false before it has altered the held rows or queue numbers; the caller then reads the
// whole day, which also sets m_lastWhole back to true.
bool DayWatch::update()
{
    qsizetype count = 0;
    for (const RowChanges *changes :
         { m_appointments.get(), m_patients.get(), m_services.get(), m_visits.get() }) {
        if (changes->everything)
            return false;
        count += changes->rowids.size();
    }
    // The limit is on the sum over the four tables: 150 patients and 60 visits make 210 and give
    // up, while exactly 200 goes on.
    if (count > DayWatchReads::kFewWrites)
        return false;
    m_lastWhole = false;
    if (count == 0)
        return true;

    LocalDb &db = m_clinic.desk.db();
    const std::optional<Rows> appointments = DayWatchReads::written(db, QStringLiteral("cl_appointments"),
                                                                    QStringLiteral("id"), *m_appointments);
    const std::optional<Rows> patients
        = DayWatchReads::written(db, QStringLiteral("cl_patients"), QStringLiteral("id"), *m_patients);
    const std::optional<Rows> services
        = DayWatchReads::written(db, QStringLiteral("cl_services"), QStringLiteral("id"), *m_services);
    const std::optional<Rows> visits = DayWatchReads::written(
        db, QStringLiteral("cl_visits"), QStringLiteral("id, appointment_id"), *m_visits);
    if (!appointments || !patients || !services || !visits)
        return false;

    // The appointments to read again: those written, those of a written visit (before and
    // after the write), and those of a written patient or service (found by the read itself).
    QSet<QString> changed = DayWatchReads::idsOf(*appointments, QStringLiteral("id"));
    // If a visit moved from appointment A to B, this adds B; the loop below adds A, whose held row
    // still carries the visit's id.
    changed.unite(DayWatchReads::idsOf(*visits, QStringLiteral("appointment_id")));
    const QSet<QString> visitIds = DayWatchReads::idsOf(*visits, QStringLiteral("id"));
    const QSet<QString> patientIds = DayWatchReads::idsOf(*patients, QStringLiteral("id"));
    for (const DayRow &row : std::as_const(m_rows)) {
        if (patientIds.contains(row.patientId) || (!row.visitId.isEmpty() && visitIds.contains(row.visitId)))
            changed.insert(row.id);
    }
    forgetChanges();
    DayQuery::Read fresh;
    DayQuery::read(db, m_from, m_to, fresh,
                   QStringLiteral("a.id IN (SELECT value FROM json_each(?)) "
                                  "OR a.patient_id IN (SELECT value FROM json_each(?)) "
                                  "OR a.service_id IN (SELECT value FROM json_each(?))"),
                   { DayWatchReads::jsonOf(changed), DayWatchReads::jsonOf(patientIds),
                     DayWatchReads::jsonOf(DayWatchReads::idsOf(*services, QStringLiteral("id"))) });

    // Rows found only through their patient or service join the set too, or their held copies
    // would stay beside the fresh ones. An appointment moved to another day is in the set but not
    // in the fresh rows, so it drops out below.
    for (const DayRow &row : std::as_const(fresh.rows))
        changed.insert(row.id);
    DayRows rows;
    rows.reserve(m_rows.size() + fresh.rows.size());
    for (const DayRow &row : std::as_const(m_rows)) {
        if (!changed.contains(row.id))
            rows.append(row);
    }
    // Old numbers go first: a patient who went from waiting to the doctor brings no new entry to
    // overwrite the old one.
    for (const QString &id : std::as_const(changed))
        m_queues.remove(id);
    m_queues.insert(fresh.queues);
    rows.append(fresh.rows);
    // The merged rows come from two reads and share no start places, so this overload compares the
    // start texts.
    DayQuery::sort(rows, m_queues);
    m_rows = std::move(rows);
    return true;
}
