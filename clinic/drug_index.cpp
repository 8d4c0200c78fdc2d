#include "clinic/drug_index.h"

#include "clinic/sql_text_order.h"
#include "local_db.h"

#include <algorithm>

namespace {

using SqlTextOrder::codePointCompare;
using SqlTextOrder::textOf;

// Beyond this many changed rows a full read is quicker than reading them one by one.
constexpr qsizetype rereadAllAbove = 2000;
// Rowids bound per statement when changed rows are read again.
constexpr qsizetype rowidsPerRead = 500;

// Names and search texts as the texts that ORDER BY and instr compare.
const QString columns
    = QStringLiteral("SELECT rowid, CAST(id AS TEXT), CAST(name AS TEXT), CAST(search AS TEXT) FROM drugs ");

} // namespace

DrugIndex &DrugIndex::of(LocalDb &db)
{
    if (auto *index = db.findChild<DrugIndex *>(QString(), Qt::FindDirectChildrenOnly))
        return *index;
    return *new DrugIndex(db);
}

DrugIndex::DrugIndex(LocalDb &db)
    : QObject(&db)
    , m_db(db)
    , m_changes(db.watch(QStringLiteral("drugs")))
{ }

bool DrugIndex::before(const Entry &a, const Entry &b)
{
    if (a.name.isNull() != b.name.isNull())
        return a.name.isNull(); // NULL sorts first
    const int order = codePointCompare(a.name, b.name);
    return order != 0 ? order < 0 : a.rowid < b.rowid;
}

std::vector<DrugIndex::Entry> DrugIndex::read(const QString &where, const QVariantList &args) const
{
    const ValueRows rows = m_db.qValues(columns + where, args);
    std::vector<Entry> entries;
    entries.reserve(size_t(rows.rows.size()));
    for (const QVariantList &row : rows.rows) {
        Entry entry;
        entry.rowid = row.at(0).toLongLong();
        entry.id = textOf(row.at(1));
        entry.name = textOf(row.at(2));
        entry.search = textOf(row.at(3));
        entries.push_back(std::move(entry));
    }
    return entries;
}

void DrugIndex::load()
{
    m_changes->clear();
    // One pass over the table in its own order, sorted here.
    std::vector<Entry> entries = read(QString(), {});
    std::sort(entries.begin(), entries.end(), &DrugIndex::before);
    adopt(std::move(entries));
}

void DrugIndex::adopt(std::vector<Entry> entries)
{
    m_entries = std::move(entries);
    m_loaded = true;
    m_rowOfId.clear();
    m_rowOfId.reserve(qsizetype(m_entries.size()));
    for (const Entry &entry : m_entries) {
        if (!entry.id.isNull())
            m_rowOfId.insert(entry.id, entry.rowid);
    }
    rebuildText();
}

void DrugIndex::refresh()
{
    if (!m_loaded || m_changes->everything || m_changes->rowids.size() > rereadAllAbove) {
        load();
        return;
    }
    if (m_changes->isEmpty())
        return;
    // Every changed rowid leaves the index; those still in the table come back as read now.
    QSet<qint64> gone = m_changes->rowids;
    const QList<qint64> changed(m_changes->rowids.cbegin(), m_changes->rowids.cend());
    m_changes->clear();

    std::vector<Entry> fresh;
    for (qsizetype start = 0; start < changed.size(); start += rowidsPerRead) {
        const QList<qint64> chunk = changed.mid(start, rowidsPerRead);
        QVariantList args;
        QStringList marks;
        for (const qint64 rowid : chunk) {
            args << rowid;
            marks << QStringLiteral("?");
        }
        std::vector<Entry> rows = read(
            QStringLiteral("WHERE rowid IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')'), args);
        for (Entry &entry : rows) {
            // A row replaced under the same id gets a new rowid, and SQLite does not report the
            // old row's removal: it leaves the index here.
            if (!entry.id.isNull()) {
                const qint64 earlier = m_rowOfId.value(entry.id, entry.rowid);
                if (earlier != entry.rowid)
                    gone.insert(earlier);
            }
            fresh.push_back(std::move(entry));
        }
    }

    const auto kept = std::remove_if(m_entries.begin(), m_entries.end(), [&](const Entry &entry) {
        if (!gone.contains(entry.rowid))
            return false;
        const auto found = m_rowOfId.constFind(entry.id);
        if (found != m_rowOfId.cend() && *found == entry.rowid)
            m_rowOfId.erase(found);
        return true;
    });
    m_entries.erase(kept, m_entries.end());
    std::sort(fresh.begin(), fresh.end(), &DrugIndex::before);
    for (const Entry &entry : fresh) {
        if (!entry.id.isNull())
            m_rowOfId.insert(entry.id, entry.rowid);
    }
    const auto middle = std::ptrdiff_t(m_entries.size());
    m_entries.insert(m_entries.end(), std::make_move_iterator(fresh.begin()),
                     std::make_move_iterator(fresh.end()));
    std::inplace_merge(m_entries.begin(), m_entries.begin() + middle, m_entries.end(), &DrugIndex::before);
    rebuildText();
}

void DrugIndex::rebuildText()
{
    qsizetype chars = 0;
    for (const Entry &entry : m_entries)
        chars += entry.search.size() + 1;
    m_texts.clear();
    m_texts.reserve(chars);
    m_starts.clear();
    m_starts.reserve(m_entries.size() + 1);
    for (const Entry &entry : m_entries) {
        m_starts.push_back(m_texts.size());
        m_texts += entry.search;
        m_texts += QChar(0);
    }
    m_starts.push_back(m_texts.size());
}

std::optional<std::vector<qint64>> DrugIndex::find(const QString &needle, int limit)
{
    // Inside a transaction the rows read now may yet be rolled back, which the store does not
    // report: the caller reads the table then.
    if (needle.isEmpty() || needle.contains(QChar(0)) || m_db.inTransaction())
        return std::nullopt;
    refresh();
    std::vector<qint64> rowids;
    if (limit <= 0)
        return rowids;
    // Entries are in name order, so the first hits are the answer.
    const QStringMatcher matcher(needle, Qt::CaseSensitive);
    qsizetype from = 0;
    while (rowids.size() < size_t(limit)) {
        const qsizetype at = matcher.indexIn(QStringView(m_texts), from);
        if (at < 0)
            break;
        const auto next = std::upper_bound(m_starts.begin(), m_starts.end(), at);
        rowids.push_back(m_entries.at(size_t(next - m_starts.begin()) - 1).rowid);
        from = *next; // the next entry: one hit per entry
    }
    return rowids;
}

void DrugIndex::backfillSearchKeys(LocalDb &db)
{
    // The skeletons are computed by a function of the store's connection (drug_skeleton), so the
    // whole batch is written and committed at once.
    db.exec(QStringLiteral(
        "UPDATE drugs SET skey = trim(drug_skeleton(name) || ' ' || drug_skeleton(generic_name)) "
        "WHERE rowid IN (SELECT rowid FROM drugs WHERE skey IS NULL LIMIT 40000)"));
}
