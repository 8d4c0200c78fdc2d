#include "clinic/patient_index.h"

#include "clinic/sql_text_order.h"
#include "digits.h"
#include "localdb.h"

#include <algorithm>
#include <limits>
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
    auto *filling = new QFutureWatcher<std::optional<std::vector<Entry>>>(this);
    connect(filling, &QFutureWatcherBase::finished, this, [this, filling] {
        std::optional<std::vector<Entry>> entries = filling->result();
        filling->deleteLater();
        if (entries)
            adopt(std::move(*entries));
        else
            load(); // the worker could not read the file: read it here
    });
    filling->setFuture(QtConcurrent::run(&PatientIndex::readAll, m_db.path));
}

std::optional<std::vector<PatientIndex::Entry>> PatientIndex::readAll(const QString &path)
{
    sqlite3 *handle = nullptr;
    sqlite3_stmt *statement = nullptr;
    std::optional<std::vector<Entry>> result;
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
            result = std::move(entries);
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

void PatientIndex::load()
{
    m_changes->clear();
    // One pass over the table in its own order, sorted here: walking the name index would
    // fetch every row out of order.
    std::vector<Entry> entries = read(QStringLiteral("WHERE deleted_at IS NULL"), {});
    std::sort(entries.begin(), entries.end(), &PatientIndex::before);
    adopt(std::move(entries));
}

void PatientIndex::adopt(std::vector<Entry> entries)
{
    m_entries = std::move(entries);
    m_ready = true;
    m_rowOfId.clear();
    m_rowOfId.reserve(qsizetype(m_entries.size()));
    for (const Entry &entry : m_entries) {
        if (!entry.id.isNull())
            m_rowOfId.insert(entry.id, entry.rowid);
    }
    rebuildText();
}

void PatientIndex::refresh()
{
    if (m_changes->isEmpty())
        return;
    if (m_changes->everything || m_changes->rowids.size() > rereadAllAbove) {
        fill(); // the search reads the table until the index is filled again
        return;
    }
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
        // Deleted rows are read too: a row replaced under the same id gets a new rowid, and
        // its old rowid must leave the index.
        const ValueRows rows = m_db.qValues(columns + QStringLiteral("WHERE rowid IN (")
                                                + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                                            args);
        for (const QVariantList &row : rows.rows) {
            const qint64 rowid = row.at(0).toLongLong();
            const QString id = textOf(row.at(1));
            if (!id.isNull()) {
                const qint64 earlier = m_rowOfId.value(id, rowid);
                if (earlier != rowid)
                    gone.insert(earlier);
            }
            if (!row.at(4).toBool())
                continue;
            Entry entry;
            entry.rowid = rowid;
            entry.id = id;
            entry.name = textOf(row.at(2));
            entry.foldedName = folded(entry.name);
            entry.phoneDigits = digitsOnly(textOf(row.at(3)));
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
    std::sort(fresh.begin(), fresh.end(), &PatientIndex::before);
    for (const Entry &entry : fresh) {
        if (!entry.id.isNull())
            m_rowOfId.insert(entry.id, entry.rowid);
    }
    const auto middle = std::ptrdiff_t(m_entries.size());
    m_entries.insert(m_entries.end(), std::make_move_iterator(fresh.begin()),
                     std::make_move_iterator(fresh.end()));
    std::inplace_merge(m_entries.begin(), m_entries.begin() + middle, m_entries.end(), &PatientIndex::before);
    rebuildText();
}

void PatientIndex::rebuildText()
{
    qsizetype nameChars = 0;
    qsizetype phoneChars = 0;
    for (const Entry &entry : m_entries) {
        nameChars += entry.foldedName.size() + 1;
        phoneChars += entry.phoneDigits.size() + 1;
    }
    m_names.clear();
    m_phones.clear();
    m_names.reserve(nameChars);
    m_phones.reserve(phoneChars);
    m_nameStarts.clear();
    m_phoneStarts.clear();
    m_nameStarts.reserve(m_entries.size() + 1);
    m_phoneStarts.reserve(m_entries.size() + 1);
    for (const Entry &entry : m_entries) {
        m_nameStarts.push_back(m_names.size());
        m_names += entry.foldedName;
        m_names += QChar(0);
        m_phoneStarts.push_back(m_phones.size());
        m_phones += entry.phoneDigits;
        m_phones += QChar(0);
    }
    m_nameStarts.push_back(m_names.size());
    m_phoneStarts.push_back(m_phones.size());
}

void PatientIndex::scan(const QStringMatcher &matcher, const QString &text,
                        const std::vector<qsizetype> &starts, qsizetype limit,
                        std::vector<qsizetype> &found) const
{
    qsizetype from = 0;
    for (qsizetype hits = 0; hits < limit;) {
        const qsizetype at = matcher.indexIn(QStringView(text), from);
        if (at < 0)
            return;
        const auto next = std::upper_bound(starts.begin(), starts.end(), at);
        found.push_back(qsizetype(next - starts.begin()) - 1);
        ++hits;
        from = *next; // the next entry: one hit per entry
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

    // Entries are in name order, so the first `wanted` hits of each text are enough.
    std::vector<qsizetype> found;
    const QStringMatcher matcher(folded(needle));
    scan(matcher, m_names, m_nameStarts, wanted, found);
    const QString digits = phoneDigits(needle);
    if (!digits.isEmpty())
        scan(QStringMatcher(digits), m_phones, m_phoneStarts, wanted, found);

    // File numbers through their index: "file_no = ?" finds every row whose number as text can
    // equal the needle, and the text comparison keeps exactly those that do.
    const ValueRows numbered = m_db.qValues(
        QStringLiteral("SELECT rowid FROM cl_patients WHERE file_no = ? AND deleted_at IS NULL "
                       "AND CAST(file_no AS TEXT) = ?"),
        { needle, needle });
    for (const QVariantList &row : numbered.rows) {
        const qint64 rowid = row.at(0).toLongLong();
        const auto at = std::find_if(m_entries.begin(), m_entries.end(),
                                     [rowid](const Entry &entry) { return entry.rowid == rowid; });
        if (at != m_entries.end())
            found.push_back(qsizetype(at - m_entries.begin()));
    }

    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    if (qsizetype(found.size()) > wanted)
        found.resize(size_t(wanted));
    std::vector<qint64> rowids;
    rowids.reserve(found.size());
    for (const qsizetype position : found)
        rowids.push_back(m_entries.at(size_t(position)).rowid);
    return rowids;
}
