/*
 * Finds dental items stamped with two different invoices and words a notice for each such pair of
 * invoices. The state is kept in the local store's kv table: billedHere leaves a marker per
 * invoice, noteStamps checks pulled changes against the markers and records conflicts, and notices
 * turns the records into texts. watch must have run before a pull for its conflicts to be seen,
 * and an invoice must be marked before the pull that brings the other stamp.
 */
#include "twice_billed.h"

#include "desk.h"
#include "local_db.h"

#include <algorithm>

#include <QHash>
#include <QSet>

namespace {

const QString kItems = QStringLiteral("cl_dental_items");
// kv: "billed_here:" + invoice id for every invoice this computer billed dental work on.
const QString kBilledHere = QStringLiteral("billed_here:");
// kv: {"list": [{"item", "mine", "theirs"}]}, the stamps that met another invoice's.
const QString kRecords = QStringLiteral("billed_twice");
// Pairs wait here until one of their invoices is voided; this many at most, the newest kept.
constexpr qsizetype kMaxRecords = 200;

// One dental item with the two invoice ids that met on it: mine was the stamp here, theirs came
// with the pull. Equality covers all three fields, so noteStamps adds the same conflict only once.
struct Record
{
    QString item;
    QString mine;
    QString theirs;

    bool operator==(const Record &) const = default;
};

QList<Record> load(LocalDb &db)
{
    std::optional<QVariantMap> stored;
    try {
        stored = db.getJson(kRecords);
    } catch (const DbError &) {
        // An unreadable record starts again empty; the next conflict is recorded afresh.
    }
    QList<Record> records;
    if (!stored)
        return records;
    for (const QVariant &value : stored->value(QStringLiteral("list")).toList()) {
        const QVariantMap entry = value.toMap();
        const Record record { s(entry.value(QStringLiteral("item"))), s(entry.value(QStringLiteral("mine"))),
                              s(entry.value(QStringLiteral("theirs"))) };
        // A record without all three ids names no pair; it is passed over here and leaves the
        // store at the next save.
        if (!record.item.isEmpty() && !record.mine.isEmpty() && !record.theirs.isEmpty())
            records << record;
    }
    return records;
}

void save(LocalDb &db, QList<Record> records)
{
    // New records are appended, so the oldest stand in front: of 203, the first 3 go.
    if (records.size() > kMaxRecords)
        records.remove(0, records.size() - kMaxRecords);
    QVariantList list;
    for (const Record &record : std::as_const(records)) {
        list << QVariantMap { { QStringLiteral("item"), record.item },
                              { QStringLiteral("mine"), record.mine },
                              { QStringLiteral("theirs"), record.theirs } };
    }
    db.putJson(kRecords, { { QStringLiteral("list"), list } });
}

// The pulled stamps that replace, or meet, a stamp of an invoice billed here.
void noteStamps(LocalDb &db, const QList<Desk::PulledChange> &changes)
{
    QList<Record> found;
    for (const Desk::PulledChange &change : changes) {
        const QString mine = s(change.local);
        const QString theirs = s(change.pulled);
        // An item without a stamp on either side, or with the same one on both, is no conflict.
        if (mine.isEmpty() || theirs.isEmpty() || mine == theirs)
            continue;
        // Only the marker's presence counts, not its value. Items restamped between invoices that
        // were not billed here are passed over.
        if (db.get(kBilledHere + mine))
            found << Record { change.id, mine, theirs };
    }
    if (found.isEmpty())
        return;
    QList<Record> records = load(db);
    for (const Record &record : std::as_const(found)) {
        if (!records.contains(record))
            records << record;
    }
    save(db, records);
}

struct Invoice
{
    qint64 number = 0;
    bool voided = false;
    QString patientId;
};

// Voided invoices are read too, since notices must tell a voided invoice, which settles the pair,
// from one with no row here, which leaves it waiting.
std::optional<Invoice> invoiceOf(LocalDb &db, const QString &id)
{
    const std::optional<Row> row = db.one(
        QStringLiteral("SELECT number, deleted_at, patient_id FROM cl_invoices WHERE id = ?"), { id });
    if (!row)
        return std::nullopt;
    return Invoice { i(row->value(QStringLiteral("number"))),
                     !s(row->value(QStringLiteral("deleted_at"))).isEmpty(),
                     s(row->value(QStringLiteral("patient_id"))) };
}

// Words the notice with the lower number first, whichever invoice is first. With first number 12,
// second 9 and kept the second's id, it names 9 and 12, says the work is on 9 and asks to void 12.
// An empty kept, or a third invoice's id, only asks to void one of them.
QString bodyOf(const QString &firstId, const Invoice &first, const QString &secondId, const Invoice &second,
               const QString &kept)
{
    const bool firstLow = first.number <= second.number;
    const qint64 low = firstLow ? first.number : second.number;
    const qint64 high = firstLow ? second.number : first.number;
    QString body
        = QStringLiteral("فُوترت أعمال الأسنان نفسها مرتين: الفاتورتان رقم %1 و%2.").arg(low).arg(high);
    if (kept == firstId || kept == secondId) {
        const qint64 keptNumber = kept == firstId ? first.number : second.number;
        const qint64 voidNumber = kept == firstId ? second.number : first.number;
        body += QStringLiteral(" الأعمال مسجّلة على الفاتورة رقم %1، فألغِ الفاتورة رقم %2.")
                    .arg(keptNumber)
                    .arg(voidNumber);
    } else {
        body += QStringLiteral(" ألغِ إحداهما.");
    }
    return body;
}

} // namespace

namespace TwiceBilled {

void billedHere(const Tx &tx, const QString &invoiceId)
{
    // Written through the bill's transaction, so a bill that is rolled back leaves no marker.
    tx.exec(QStringLiteral("INSERT OR REPLACE INTO kv (k, v) VALUES (?, ?)"), { kBilledHere + invoiceId, 1 });
}

void watch(Desk &desk)
{
    // The watch keeps a reference to the desk and asks for its store at each pull, not now.
    desk.pullWatches.append(
        { kItems, QStringLiteral("invoice_id"),
          [&desk](const QList<Desk::PulledChange> &changes) { noteStamps(desk.db(), changes); } });
}

// Reading also tidies: records of settled pairs are removed from the store.
QList<Notice> notices(LocalDb &db)
{
    const QList<Record> records = load(db);
    if (records.isEmpty())
        return {};

    QList<Record> kept;
    QStringList pairs; // in the order first recorded
    QHash<QString, QList<Record>> byPair;
    for (const Record &record : records) {
        const std::optional<Invoice> mine = invoiceOf(db, record.mine);
        const std::optional<Invoice> theirs = invoiceOf(db, record.theirs);
        if ((mine && mine->voided) || (theirs && theirs->voided))
            continue; // one of them was voided: settled
        // Kept before the check below, so a pair still waiting for an invoice stays stored without
        // giving a notice.
        kept << record;
        if (!mine || !theirs)
            continue; // the other invoice has not arrived yet
        // The smaller id goes first, so records a3 against b7 and b7 against a3 both fall under
        // "a3/b7" and give one notice.
        const QString key
            = std::min(record.mine, record.theirs) + QLatin1Char('/') + std::max(record.mine, record.theirs);
        if (!byPair.contains(key))
            pairs << key;
        byPair[key] << record;
    }
    if (kept.size() != records.size())
        save(db, kept);

    QList<Notice> result;
    for (const QString &pair : std::as_const(pairs)) {
        const QList<Record> &group = byPair.value(pair);
        const QString firstId = group.first().mine;
        const QString secondId = group.first().theirs;
        // Both invoices were found in the loop above before the pair was listed, so the results
        // are dereferenced unchecked.
        const Invoice first = *invoiceOf(db, firstId);
        const Invoice second = *invoiceOf(db, secondId);
        // The invoice the work is stamped with here, when all of it names the same one.
        QSet<QString> stamps;
        // The stamps are read afresh, as they may have changed since the conflict was recorded;
        // deleted items have no say.
        for (const Record &record : group) {
            const std::optional<Row> item = db.one(
                QStringLiteral("SELECT invoice_id FROM cl_dental_items WHERE id = ? AND deleted_at IS NULL"),
                { record.item });
            if (item)
                stamps.insert(s(item->value(QStringLiteral("invoice_id"))));
        }
        // Items on two invoices, or one stamped and one not, give two entries and so no kept
        // invoice.
        const QString stamped = stamps.size() == 1 ? *stamps.cbegin() : QString();
        const std::optional<Row> patient
            = db.one(QStringLiteral("SELECT name FROM cl_patients WHERE id = ?"), { first.patientId });
        const QString name = patient ? s(patient->value(QStringLiteral("name"))) : QString();
        result << Notice { QStringLiteral("billed-twice:") + pair,
                           name.isEmpty() ? QStringLiteral("فوترة مكررة")
                                          : QStringLiteral("فوترة مكررة — ") + name,
                           bodyOf(firstId, first, secondId, second, stamped) };
    }
    return result;
}

} // namespace TwiceBilled
