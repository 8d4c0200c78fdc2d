#include "clinic/day_query.h"

#include "clinic/sql_text_order.h"
#include "local_db.h"

#include <algorithm>
#include <vector>

namespace DayQuery {

namespace {

// Every appointment column comes from one covering index
// (ix_cl_appointments__starts_at__status_...), which also gives the rows in order of start; the
// patient's from ix_cl_patients__id__name_... and the visit's from
// ix_cl_visits__appointment_id__deleted_at__id_. The last column is the queue number as the
// boards order waiting patients by it (none counts as 0).
const QString kColumns = QStringLiteral(
    "SELECT a.id, a.patient_id, a.starts_at, a.ends_at, a.status, a.queue_no, a.source, a.notes, "
    "p.name, p.phone, p.file_no, p.balance, p.birth_date, sv.name, "
    "(SELECT v.id FROM cl_visits v WHERE v.appointment_id = a.id AND v.deleted_at IS NULL LIMIT 1), "
    "ROUND(a.queue_no) "
    "FROM cl_appointments a JOIN cl_patients p ON p.id = a.patient_id "
    "LEFT JOIN cl_services sv ON sv.id = a.service_id WHERE a.starts_at BETWEEN ? AND ?");

// The status' place on the boards.
int rankOf(const QString &status)
{
    static const char16_t *const ranked[]
        = { u"in_room", u"arrived", u"booked", u"done", u"no_show", u"cancelled" };
    for (int rank = 0; rank < 6; ++rank) {
        if (status == QStringView(ranked[rank]))
            return rank;
    }
    return 9;
}

// Whether two texts are equal because they share their characters (a shared text); else
// they must be compared.
bool sameText(const QString &a, const QString &b)
{
    return a.size() == b.size() && a.constData() == b.constData();
}

// Puts the rows in the order of their keys, moving them only when they are not in it already,
// in place: each cycle of the order is walked once, every row moving straight to its place.
template<typename Key, typename Before>
void reorder(DayRows &rows, std::vector<Key> &keys, const Before &before)
{
    if (std::is_sorted(keys.cbegin(), keys.cend(), before))
        return;
    std::sort(keys.begin(), keys.end(), before);
    std::vector<bool> placed(keys.size(), false);
    for (size_t start = 0; start < keys.size(); ++start) {
        if (placed[start] || size_t(keys[start].at) == start)
            continue;
        DayRow held = std::move(rows[qsizetype(start)]);
        size_t to = start;
        for (;;) {
            placed[to] = true;
            const size_t from = size_t(keys[to].at);
            if (from == start) {
                rows[qsizetype(to)] = std::move(held);
                break;
            }
            rows[qsizetype(to)] = std::move(rows[qsizetype(from)]);
            to = from;
        }
    }
}

// The first four UTF-16 units of an id as one number that orders as the code points do (units
// from U+E000 come before the surrogates' in UTF-16 but after them among code points): two
// ids whose heads differ are in the order of their heads; equal heads need the whole texts.
quint64 headOf(const QString &id)
{
    quint64 head = 0;
    for (qsizetype k = 0; k < 4; ++k) {
        quint64 unit = k < id.size() ? id.at(k).unicode() : 0;
        if (unit >= 0xE000)
            unit -= 0x800;
        else if (unit >= 0xD800)
            unit += 0x2000;
        head = (head << 16) | unit;
    }
    return head;
}

// The boards' order of rows, in place. `starts` holds each row's place among the starts when
// the read had them (else it is empty and the start texts are compared).
void sortRows(DayRows &rows, const QHash<QString, double> &queues, const std::vector<int> &starts)
{
    struct Key
    {
        int rank;
        int start;
        double queue;
        quint64 idHead;
        qsizetype at;
    };
    const bool placed = !starts.empty();
    std::vector<Key> keys;
    keys.reserve(size_t(rows.size()));
    for (qsizetype k = 0; k < rows.size(); ++k) {
        const DayRow &row = rows.at(k);
        const int rank = rankOf(row.status);
        keys.push_back({ rank, placed ? starts[size_t(k)] : 0, rank == 1 ? queues.value(row.id) : 0.0,
                         headOf(row.id), k });
    }
    const auto before = [&rows, placed](const Key &x, const Key &y) {
        if (x.rank != y.rank)
            return x.rank < y.rank;
        if (x.queue != y.queue)
            return x.queue < y.queue;
        const DayRow &a = rows.at(x.at);
        const DayRow &b = rows.at(y.at);
        if (placed) {
            if (x.start != y.start)
                return x.start < y.start;
        } else if (!sameText(a.startsAt, b.startsAt)) {
            if (const int order = SqlTextOrder::codePointCompare(a.startsAt, b.startsAt))
                return order < 0;
        }
        if (x.idHead != y.idHead)
            return x.idHead < y.idHead;
        return SqlTextOrder::codePointCompare(a.id, b.id) < 0;
    };
    reorder(rows, keys, before);
}

} // namespace

QString sql(const QString &condition)
{
    QString text = kColumns;
    if (!condition.isEmpty())
        text += QStringLiteral(" AND (") + condition + QLatin1Char(')');
    return text + QStringLiteral(" ORDER BY a.starts_at");
}

void read(LocalDb &db, const QString &from, const QString &to, Read &into, const QString &condition,
          const QVariantList &args)
{
    DayRows &rows = into.rows;
    // Texts that repeat from row to row are decoded once: times of day, statuses, sources,
    // services, birth dates.
    SharedTexts startTexts, endTexts, statusTexts, sourceTexts, birthTexts, serviceTexts;
    // The statement gives the rows in order of start: each row's place among the starts is
    // counted on the way, as long as the texts confirm that order.
    bool inOrder = rows.isEmpty();
    std::vector<int> starts;
    // The rows of the last whole read tell how many the next is likely to hold.
    static thread_local qsizetype lastRead = 0;
    const qsizetype readBefore = rows.size();
    rows.reserve(readBefore + lastRead);
    db.each(sql(condition), QVariantList { from, to } + args, [&](const DbCursor &c) {
        DayRow &row = rows.emplace_back();
        c.texts({ { 0, &row.id },
                  { 1, &row.patientId },
                  { 7, &row.notes },
                  { 8, &row.patient },
                  { 9, &row.phone },
                  { 14, &row.visitId } });
        row.startsAt = c.text(2, startTexts);
        row.endsAt = c.text(3, endTexts);
        row.status = c.text(4, statusTexts);
        row.queueNo = c.whole(5);
        row.source = c.text(6, sourceTexts);
        row.fileNo = c.whole(10);
        row.balance = c.number(11);
        row.birthDate = c.text(12, birthTexts);
        row.service = c.text(13, serviceTexts);
        if (row.status == QLatin1String("arrived"))
            into.queues.insert(row.id, c.number(15));
        if (!inOrder)
            return;
        if (starts.empty()) {
            starts.push_back(0);
            return;
        }
        const QString &before = rows.at(rows.size() - 2).startsAt;
        const int order
            = sameText(before, row.startsAt) ? 0 : SqlTextOrder::codePointCompare(before, row.startsAt);
        if (order > 0)
            inOrder = false;
        else
            starts.push_back(starts.back() + (order < 0 ? 1 : 0));
    });
    if (condition.isEmpty())
        lastRead = rows.size() - readBefore;
    if (inOrder)
        into.starts = std::move(starts);
    else
        into.starts.clear();
}

void sort(DayRows &rows, const QHash<QString, double> &queues)
{
    sortRows(rows, queues, {});
}

void sort(Read &read)
{
    const bool placed = read.starts.size() == size_t(read.rows.size());
    sortRows(read.rows, read.queues, placed ? read.starts : std::vector<int>());
    read.starts.clear(); // the places no longer follow the rows
}

} // namespace DayQuery
