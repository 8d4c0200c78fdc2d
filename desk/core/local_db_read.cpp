// LocalDb: reading rows, as maps, as value lists or in place.
#include "local_db_detail.h"
#include "value.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include <QStringDecoder>

// Runs queries and hands their rows back in three forms. q(), one() and find() all end in run(),
// which builds a map for each row. qValues() takes the column names once and keeps bare value
// lists, from which ValueRows::map() builds the map of one row on demand. each() collects nothing
// and shows the callback the current row through a DbCursor, whose getters read by column number
// and can share equal texts through SharedTexts. forChunks() cuts a long id list into pieces that
// fit one statement's parameters.
Rows LocalDb::q(const QString &sql, const QVariantList &args)
{
    return run(sql, args, -1);
}

std::optional<Row> LocalDb::one(const QString &sql, const QVariantList &args)
{
    // The limit of 1 stops stepping after the first row, so further matches are neither read nor
    // reported.
    Rows rows = run(sql, args, 1);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.takeFirst();
}

std::optional<Row> LocalDb::find(const QString &table, const QString &id)
{
    // The table name is pasted into the SQL text, so it is checked against the schema first;
    // "drugs" is let through without that lookup. The check precedes the one for an empty id, so
    // an unknown name throws in either case.
    if (table != QLatin1String("drugs"))
        LocalDbDetail::tableInfo(table); // fails for names outside the schema
    if (id.isEmpty())
        return std::nullopt;
    // There is no filter on deleted_at, so a row that remove() only marked as deleted is still
    // found.
    return one(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE id = ?"), { id });
}

Row ValueRows::map(qsizetype k, qsizetype from) const
{
    // The order is worked out once for each new value of from and reused for the following rows,
    // so columns must not change between calls.
    if (m_orderFrom != from) {
        // Each column once (its last occurrence), in key order, so that every map is filled at
        // its end without a search.
        m_order.clear();
        // With columns id, name, id and from 0, position 0 is skipped because id occurs again at
        // 2. Positions 1 and 2 remain, and sorting by name gives the order 2, 1. Keeping the last
        // duplicate matches run(), where a later insert overwrites an earlier one.
        for (qsizetype c = from; c < columns.size(); ++c) {
            if (columns.lastIndexOf(columns.at(c)) == c)
                m_order.push_back(c);
        }
        std::sort(m_order.begin(), m_order.end(),
                  [this](qsizetype a, qsizetype b) { return columns.at(a) < columns.at(b); });
        m_orderFrom = from;
    }
    const QVariantList &values = rows.at(k);
    Row row;
    for (const qsizetype c : m_order)
        row.insert(row.cend(), columns.at(c), values.at(c));
    return row;
}

ValueRows LocalDb::qValues(const QString &sql, const QVariantList &args)
{
    sqlite3_stmt *stmt = prepare(sql);
    const LocalDbDetail::StatementUse use(stmt);
    bind(stmt, args);
    ValueRows result;
    // The names are read before the first step, so a query without rows still reports its columns.
    const int count = sqlite3_column_count(stmt);
    for (int c = 0; c < count; ++c)
        result.columns << QString::fromUtf8(sqlite3_column_name(stmt, c));
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            fail(QStringLiteral("\"%1\" failed").arg(sql));
        QVariantList row;
        row.reserve(count);
        for (int c = 0; c < count; ++c)
            row.append(LocalDbDetail::columnValue(stmt, c));
        result.rows.append(std::move(row));
    }
    return result;
}

void LocalDb::each(const QString &sql, const QVariantList &args,
                   const std::function<void(const DbCursor &)> &row)
{
    sqlite3_stmt *stmt = prepare(sql);
    const LocalDbDetail::StatementUse use(stmt);
    bind(stmt, args);
    // One cursor serves all rows: it reads whatever row the statement stands on, so the callback
    // must take its values before it returns. If the callback throws, the StatementUse above still
    // resets the statement.
    const DbCursor cursor(stmt);
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            fail(QStringLiteral("\"%1\" failed").arg(sql));
        row(cursor);
    }
}

QVariant DbCursor::value(int column) const
{
    return LocalDbDetail::columnValue(m_stmt, column);
}

QString DbCursor::text(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_NULL:
        return {};
    // The common case skips the detour through a QVariant; numbers and blobs take it below.
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column)),
                                 sqlite3_column_bytes(m_stmt, column));
    default:
        return s(value(column));
    }
}

QString DbCursor::text(int column, SharedTexts &shared) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_TEXT:
        return shared.of(QByteArrayView(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column)),
                                        sqlite3_column_bytes(m_stmt, column)));
    default:
        return s(value(column));
    }
}

// Fills several strings from one allocation instead of one each. The first pass sums the room and
// counts the texts, the second decodes them one after another. The block lives until the last of
// these strings lets go of it, so keeping one short text keeps them all.
void DbCursor::texts(std::initializer_list<std::pair<int, QString *>> columns) const
{
    // Both passes must pick the same columns, because the reference count is set from the first
    // and used up by the second. NULL, empty and non-text values go through text() and take no
    // reference.
    const auto shared = [this](int column) {
        return sqlite3_column_type(m_stmt, column) == SQLITE_TEXT && sqlite3_column_bytes(m_stmt, column) > 0;
    };
    // A UTF-8 text has at least as many bytes as UTF-16 units: room for every text and the 0
    // after it.
    qsizetype room = 0;
    int held = 0;
    for (const auto &[column, into] : columns) {
        if (shared(column)) {
            // For "ab" and "é", each 2 bytes long, room is 3 + 3 = 6, while the second pass writes
            // only 3 + 2 = 5 units.
            room += sqlite3_column_bytes(m_stmt, column) + 1;
            ++held;
        }
    }
    QTypedArrayData<char16_t> *header = nullptr;
    char16_t *at = nullptr;
    if (held > 0) {
        std::tie(header, at) = QTypedArrayData<char16_t>::allocate(room);
        // One reference for each text that points into the allocation.
        header->ref_.storeRelaxed(held);
    }
    // Stateless, so that a text ending in a broken sequence leaves nothing behind for the next
    // one.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    for (const auto &[column, into] : columns) {
        if (!shared(column)) {
            *into = text(column);
            continue;
        }
        const QByteArrayView utf8(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column)),
                                  sqlite3_column_bytes(m_stmt, column));
        char16_t *const end
            = reinterpret_cast<char16_t *>(decoder.appendToBuffer(reinterpret_cast<QChar *>(at), utf8));
        *end = 0;
        *into = QString(QString::DataPointer(header, at, end - at));
        at = end + 1;
    }
}

namespace {

// Twice the texts kept, so that a search meets a free slot after a few steps.
constexpr size_t kSharedTextSlots = 2 * SharedTexts::kKept;
// of() wraps its search with a bit mask, which reaches every slot only if the count is a power of
// two.
static_assert((kSharedTextSlots & (kSharedTextSlots - 1)) == 0, "a power of two");

} // namespace

SharedTexts::SharedTexts()
    : m_slots(kSharedTextSlots, 0)
{ }

SharedTexts::~SharedTexts() = default;

// Looks the bytes up in an open-addressed table: each slot holds 0 for free or an entry's index
// plus one, so slot value 3 means m_entries[2]. The search ends because at most half of the slots
// are ever taken.
QString SharedTexts::of(QByteArrayView utf8)
{
    // Neighbouring rows often repeat a value; this test answers them without hashing.
    if (m_last >= 0 && QByteArrayView(m_entries[size_t(m_last)].utf8) == utf8)
        return m_entries[size_t(m_last)].text;
    const size_t hash = qHash(utf8);
    for (size_t at = hash;; ++at) {
        qint16 &slot = m_slots[at & (kSharedTextSlots - 1)];
        if (slot == 0) {
            QString text = QString::fromUtf8(utf8);
            // Once kKept texts are stored, a new one is still returned but no longer remembered;
            // the stored ones go on being found.
            if (qsizetype(m_entries.size()) < kKept) {
                m_entries.push_back({ hash, utf8.toByteArray(), text });
                slot = qint16(m_entries.size());
                m_last = qsizetype(m_entries.size()) - 1;
            }
            return text;
        }
        const Entry &entry = m_entries[size_t(slot - 1)];
        if (entry.hash == hash && QByteArrayView(entry.utf8) == utf8) {
            m_last = slot - 1;
            return entry.text;
        }
    }
}

double DbCursor::number(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        // Above 2^53 a double cannot hold every integer: 9007199254740993 becomes
        // 9007199254740992. whole() returns it exactly.
        return double(sqlite3_column_int64(m_stmt, column));
    case SQLITE_NULL:
        return 0;
    default:
        return n(value(column));
    }
}

qint64 DbCursor::whole(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(m_stmt, column);
    case SQLITE_NULL:
        return 0;
    default:
        return i(value(column));
    }
}

// Five ids with a chunk size of 2 give calls with 2, 2 and 1 ids. An empty list makes no call at
// all.
void LocalDb::forChunks(const QStringList &ids,
                        const std::function<void(const QStringList &chunk, const QString &placeholders)> &fn,
                        int chunkSize)
{
    // SQLite allows 32,766 bound parameters; stay well below with room for the caller's own.
    const int size = std::clamp(chunkSize, 1, 30000);
    QString marks;
    for (qsizetype start = 0; start < ids.size(); start += size) {
        const QStringList chunk = ids.mid(start, size);
        // Full chunks share one string of marks; only a shorter last chunk needs its own.
        if (marks.isEmpty() || chunk.size() != size)
            marks = LocalDbDetail::placeholders(chunk.size());
        fn(chunk, marks);
    }
}
