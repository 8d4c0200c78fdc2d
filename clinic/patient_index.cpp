#include "clinic/patient_index.h"

#include "clinic/sql_text_order.h"
#include "digits.h"
#include "local_db.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <numeric>
#include <sqlite3.h>

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace {

using SqlTextOrder::codePointCompare;
using SqlTextOrder::textOf;

// Beyond this many changed rows a full read is quicker than reading them one by one.
constexpr qsizetype rereadAllAbove = 2000;
// Rowids bound per statement when changed rows are read again.
constexpr qsizetype rowidsPerRead = 500;

// Names as the texts that LIKE compares, and phones.
const QString columns = QStringLiteral(
    "SELECT rowid, id, CAST(name AS TEXT), CAST(phone AS TEXT), deleted_at IS NULL FROM cl_patients ");

// SQL LIKE's case folding: only the letters A to Z.
QString folded(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return result;
}

} // namespace

PatientIndex &PatientIndex::of(LocalDb &db)
{
    if (auto *index = db.findChild<PatientIndex *>(QString(), Qt::FindDirectChildrenOnly))
        return *index;
    return *new PatientIndex(db);
}

QString PatientIndex::phoneDigits(const QString &needle)
{
    const QString latin = latinDigits(needle);
    bool anyDigit = false;
    for (const QChar c : latin) {
        if (c >= u'0' && c <= u'9') {
            anyDigit = true;
            continue;
        }
        const char16_t u = c.unicode();
        const bool separator = c.isSpace() || u == u'-' || u == u'+' || u == u'(' || u == u')' || u == u'.'
            || (u >= 0x2010 && u <= 0x2015) || u == 0x2212;
        if (!separator)
            return {};
    }
    return anyDigit ? digitsOnly(latin) : QString();
}

bool PatientIndex::serves(const QString &needle)
{
    return !needle.isEmpty() && !needle.contains(u'%') && !needle.contains(u'_')
        && !needle.contains(QChar(0));
}

PatientIndex::PatientIndex(LocalDb &db)
    : QObject(&db)
    , m_db(db)
    , m_changes(db.watch(QStringLiteral("cl_patients")))
{
    fill();
}

void PatientIndex::fill()
{
    m_ready = false;
    // Rows written from here on are reported to m_changes, so whatever the worker's read
    // misses is read again by the first refresh. (Inside a transaction the rows reported so
    // far are not committed yet, so the worker cannot see them: they stay listed.)
    if (!m_db.inTransaction())
        m_changes->clear();
    auto *filling = new QFutureWatcher<std::optional<Built>>(this);
    connect(filling, &QFutureWatcherBase::finished, this, [this, filling] {
        std::optional<Built> built = filling->future().takeResult();
        filling->deleteLater();
        if (built)
            adopt(std::move(*built));
        else
            load(); // the worker could not read the file: read it here
    });
    filling->setFuture(QtConcurrent::run(&PatientIndex::readAll, m_db.path));
}

std::optional<PatientIndex::Built> PatientIndex::readAll(const QString &path)
{
    sqlite3 *handle = nullptr;
    sqlite3_stmt *statement = nullptr;
    std::optional<Built> result;
    const QByteArray sql = (columns + QStringLiteral("WHERE deleted_at IS NULL")).toUtf8();
    if (sqlite3_open_v2(path.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &statement, nullptr) == SQLITE_OK) {
        auto text = [statement](int column) {
            const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
            return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(statement, column)) : QString();
        };
        std::vector<Entry> entries;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            Entry entry;
            entry.rowid = sqlite3_column_int64(statement, 0);
            entry.id = text(1);
            entry.name = text(2);
            entry.foldedName = folded(entry.name);
            entry.phoneDigits = digitsOnly(text(3));
            entries.push_back(std::move(entry));
        }
        if (rc == SQLITE_DONE) {
            std::sort(entries.begin(), entries.end(), &PatientIndex::before);
            result = Built { std::move(entries), {}, {}, {}, {} };
            build(*result);
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close_v2(handle);
    return result;
}

bool PatientIndex::before(const Entry &a, const Entry &b)
{
    if (a.name.isNull() != b.name.isNull())
        return a.name.isNull(); // NULL sorts first
    const int order = codePointCompare(a.name, b.name);
    return order != 0 ? order < 0 : a.rowid < b.rowid;
}

std::vector<PatientIndex::Entry> PatientIndex::read(const QString &where, const QVariantList &args)
{
    const ValueRows rows = m_db.qValues(columns + where, args);
    std::vector<Entry> entries;
    entries.reserve(rows.rows.size());
    for (const QVariantList &row : rows.rows) {
        if (!row.at(4).toBool())
            continue; // deleted
        Entry entry;
        entry.rowid = row.at(0).toLongLong();
        entry.id = textOf(row.at(1));
        entry.name = textOf(row.at(2));
        entry.foldedName = folded(entry.name);
        entry.phoneDigits = digitsOnly(textOf(row.at(3)));
        entries.push_back(std::move(entry));
    }
    return entries;
}

void PatientIndex::build(Built &built)
{
    built.slotOfRowid.reserve(qsizetype(built.entries.size()));
    built.rowOfId.reserve(qsizetype(built.entries.size()));
    for (size_t slot = 0; slot < built.entries.size(); ++slot) {
        const Entry &entry = built.entries[slot];
        built.names.add(quint32(slot), entry.foldedName);
        built.phones.add(quint32(slot), entry.phoneDigits);
        built.slotOfRowid.insert(entry.rowid, quint32(slot));
        if (!entry.id.isNull())
            built.rowOfId.insert(entry.id, entry.rowid);
    }
}

void PatientIndex::load()
{
    m_changes->clear();
    // One pass over the table in its own order, sorted here: walking the name index would
    // fetch every row out of order.
    Built built { read(QStringLiteral("WHERE deleted_at IS NULL"), {}), {}, {}, {}, {} };
    std::sort(built.entries.begin(), built.entries.end(), &PatientIndex::before);
    build(built);
    adopt(std::move(built));
}

void PatientIndex::adopt(Built built)
{
    m_slots = std::move(built.entries);
    m_names = std::move(built.names);
    m_phones = std::move(built.phones);
    m_live.assign(m_slots.size(), 1);
    m_order.resize(m_slots.size());
    std::iota(m_order.begin(), m_order.end(), quint32(0));
    m_rank = m_order;
    m_dropped = 0;
    m_slotOfRowid = std::move(built.slotOfRowid);
    m_rowOfId = std::move(built.rowOfId);
    m_ready = true;
}

void PatientIndex::dropRow(qint64 rowid)
{
    const auto found = m_slotOfRowid.constFind(rowid);
    if (found == m_slotOfRowid.cend())
        return;
    const quint32 slot = *found;
    m_slotOfRowid.erase(found);
    m_live[slot] = 0;
    ++m_dropped;
    const Entry &entry = m_slots[slot];
    const auto id = m_rowOfId.constFind(entry.id);
    if (id != m_rowOfId.cend() && *id == entry.rowid)
        m_rowOfId.erase(id);
}

void PatientIndex::refresh()
{
    if (m_changes->isEmpty())
        return;
    if (m_changes->everything || m_changes->rowids.size() > rereadAllAbove) {
        fill(); // the search reads the table until the index is filled again
        return;
    }
    const QList<qint64> changed(m_changes->rowids.cbegin(), m_changes->rowids.cend());
    m_changes->clear();

    QSet<qint64> present;
    std::vector<Entry> fresh;
    for (qsizetype start = 0; start < changed.size(); start += rowidsPerRead) {
        const QList<qint64> chunk = changed.mid(start, rowidsPerRead);
        QVariantList args;
        QStringList marks;
        for (const qint64 rowid : chunk) {
            args << rowid;
            marks << QStringLiteral("?");
        }
        // Deleted rows are read too: a row replaced under the same id gets a new rowid, and
        // its old rowid must leave the index.
        const ValueRows rows = m_db.qValues(columns + QStringLiteral("WHERE rowid IN (")
                                                + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                                            args);
        for (const QVariantList &row : rows.rows) {
            const qint64 rowid = row.at(0).toLongLong();
            present.insert(rowid);
            const QString id = textOf(row.at(1));
            if (!id.isNull()) {
                const qint64 earlier = m_rowOfId.value(id, rowid);
                if (earlier != rowid)
                    dropRow(earlier);
            }
            if (!row.at(4).toBool()) {
                dropRow(rowid);
                continue;
            }
            Entry entry;
            entry.rowid = rowid;
            entry.id = id;
            entry.name = textOf(row.at(2));
            entry.foldedName = folded(entry.name);
            entry.phoneDigits = digitsOnly(textOf(row.at(3)));
            // Most writes (a balance, a visit's date) leave the searched texts as they were.
            const auto kept = m_slotOfRowid.constFind(rowid);
            if (kept != m_slotOfRowid.cend()) {
                const Entry &old = m_slots[*kept];
                if (old.id == entry.id && old.id.isNull() == entry.id.isNull() && old.name == entry.name
                    && old.name.isNull() == entry.name.isNull() && old.phoneDigits == entry.phoneDigits) {
                    if (!entry.id.isNull())
                        m_rowOfId.insert(entry.id, rowid);
                    continue;
                }
                dropRow(rowid);
            }
            fresh.push_back(std::move(entry));
        }
    }
    for (const qint64 rowid : changed) {
        if (!present.contains(rowid))
            dropRow(rowid); // deleted outright
    }
    insert(std::move(fresh));
    // Renamed and deleted patients leave numbers behind in the postings: past as many as
    // there are patients, the index is built again.
    if (m_dropped > qsizetype(m_order.size()) + rereadAllAbove)
        fill();
}

void PatientIndex::insert(std::vector<Entry> fresh)
{
    std::sort(fresh.begin(), fresh.end(), &PatientIndex::before);
    // Where each fresh entry goes in the current order (dropped entries still hold their
    // texts, so the order stays sorted with them in it).
    std::vector<size_t> places;
    places.reserve(fresh.size());
    for (const Entry &entry : fresh) {
        const auto at
            = std::upper_bound(m_order.begin(), m_order.end(), entry,
                               [this](const Entry &e, quint32 slot) { return before(e, m_slots[slot]); });
        places.push_back(size_t(at - m_order.begin()));
    }
    const auto firstSlot = quint32(m_slots.size());
    std::vector<quint32> order;
    order.reserve(m_order.size() + fresh.size());
    size_t next = 0;
    for (size_t at = 0; at < m_order.size(); ++at) {
        for (; next < fresh.size() && places[next] == at; ++next)
            order.push_back(firstSlot + quint32(next));
        if (m_live[m_order[at]])
            order.push_back(m_order[at]);
    }
    for (; next < fresh.size(); ++next)
        order.push_back(firstSlot + quint32(next));
    m_order = std::move(order);

    for (size_t k = 0; k < fresh.size(); ++k) {
        const auto slot = firstSlot + quint32(k);
        Entry &entry = fresh[k];
        m_names.add(slot, entry.foldedName);
        m_phones.add(slot, entry.phoneDigits);
        m_slotOfRowid.insert(entry.rowid, slot);
        if (!entry.id.isNull())
            m_rowOfId.insert(entry.id, entry.rowid);
        m_slots.push_back(std::move(entry));
        m_live.push_back(1);
    }
    m_rank.resize(m_slots.size());
    for (size_t at = 0; at < m_order.size(); ++at)
        m_rank[m_order[at]] = quint32(at);
}

void PatientIndex::collect(const TrigramPostings &postings, const QString &needle, QString Entry::*text,
                           qsizetype wanted, std::vector<quint64> &hits) const
{
    const auto mark = [&hits](quint32 place) { hits[place >> 6] |= quint64(1) << (place & 63); };
    // A needle in a good part of the patients is found soonest by reading them in order.
    const size_t most = std::max<size_t>(m_order.size() / 4, 4096);
    const bool short_ = needle.size() < 3; // the postings answer exactly
    const bool answered = postings.candidates(needle, most, [&](quint32 slot) {
        if (m_live[slot] && (short_ || (m_slots[slot].*text).contains(needle)))
            mark(m_rank[slot]);
    });
    if (answered)
        return;
    qsizetype found = 0;
    for (size_t at = 0; at < m_order.size() && found < wanted; ++at) {
        if ((m_slots[m_order[at]].*text).contains(needle)) {
            mark(quint32(at));
            ++found;
        }
    }
}

std::optional<std::vector<qint64>> PatientIndex::find(const QString &needle, int limit)
{
    if (!m_ready)
        return std::nullopt;
    refresh();
    if (!m_ready)
        return std::nullopt;
    const qsizetype wanted = limit < 0 ? std::numeric_limits<qsizetype>::max() : qsizetype(limit);
    if (wanted == 0 || needle.isEmpty())
        return std::vector<qint64> {};

    // A bit per place in name order: the hits of the name, the phone and the file number
    // together, read back in order.
    std::vector<quint64> hits((m_order.size() + 63) / 64);
    collect(m_names, folded(needle), &Entry::foldedName, wanted, hits);
    const QString digits = phoneDigits(needle);
    if (!digits.isEmpty())
        collect(m_phones, digits, &Entry::phoneDigits, wanted, hits);

    // File numbers through their index: "file_no = ?" finds every row whose number as text can
    // equal the needle, and the text comparison keeps exactly those that do.
    const ValueRows numbered = m_db.qValues(
        QStringLiteral("SELECT rowid FROM cl_patients WHERE file_no = ? AND deleted_at IS NULL "
                       "AND CAST(file_no AS TEXT) = ?"),
        { needle, needle });
    for (const QVariantList &row : numbered.rows) {
        const auto slot = m_slotOfRowid.constFind(row.at(0).toLongLong());
        if (slot != m_slotOfRowid.cend()) {
            const quint32 place = m_rank[*slot];
            hits[place >> 6] |= quint64(1) << (place & 63);
        }
    }

    std::vector<qint64> rowids;
    for (size_t word = 0; word < hits.size() && qsizetype(rowids.size()) < wanted; ++word) {
        for (quint64 bits = hits[word]; bits != 0 && qsizetype(rowids.size()) < wanted; bits &= bits - 1) {
            const size_t place = word * 64 + size_t(std::countr_zero(bits));
            rowids.push_back(m_slots[m_order[place]].rowid);
        }
    }
    return rowids;
}
