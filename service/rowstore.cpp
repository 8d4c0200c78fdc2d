/*
 * Keeps each row as JSON text beside a few columns copied out of it, so that SQL can filter and
 * sort without parsing. put() and remove() stamp their change with the next value of the
 * workspace's counter, and the change queries return what lies between two such values. Child rows
 * carry no stamp of their own, so a change to them shows only once their parent is put again.
 * Methods call one another while holding the database lock, so the same thread must be able to
 * take it more than once.
 */
#include "rowstore.h"

#include "jsontext.h"
#include "servicedb.h"

#include <cmath>

#include <QJsonDocument>

namespace {

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Text that is not a JSON object gives an empty object, not an error.
QJsonObject objectOf(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

RowStore::RowStore(ServiceDb &db)
    : m_db(db)
{ }

// Reads loosely typed values so that sums can go on: " 12.5 " gives 12.5 and true gives 1, while
// null, other text, infinities, arrays and objects give 0.
double RowStore::number(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (value.isString()) {
        bool ok = false;
        const double parsed = value.toString().trimmed().toDouble(&ok);
        return ok && std::isfinite(parsed) ? parsed : 0;
    }
    return 0;
}

// The listed currencies are rounded to whole units and others, an empty code included, to two
// decimals: 1234.5 becomes 1235 in SYP, and 10.126 becomes 10.13 in USD.
double RowStore::roundMoney(double amount, const QString &currency)
{
    static const QStringList whole = { QStringLiteral("SYP"), QStringLiteral("IQD"), QStringLiteral("LBP") };
    const double factor = whole.contains(currency) ? 1 : 100;
    return std::round(amount * factor) / factor; // std::round takes halves away from zero
}

qint64 RowStore::currentSeq(qint64 workspaceId)
{
    auto lock = m_db.lock();
    return m_db.sql()
        .scalar(QStringLiteral("SELECT seq FROM workspaces WHERE id = ?"), { workspaceId })
        .toLongLong();
}

// Takes no lock itself: put() and remove() call it while holding theirs, so no other thread can
// raise the counter between the update and the read.
qint64 RowStore::nextSeq(qint64 workspaceId)
{
    m_db.sql().run(QStringLiteral("UPDATE workspaces SET seq = seq + 1 WHERE id = ?"), { workspaceId });
    return m_db.sql()
        .scalar(QStringLiteral("SELECT seq FROM workspaces WHERE id = ?"), { workspaceId })
        .toLongLong();
}

// Takes the row by value because it is adjusted before it is stored. Each call uses a new counter
// value, even when nothing in the row differs, so the row moves to the end of the change order.
void RowStore::put(qint64 workspaceId, const ServiceTable &table, QJsonObject row)
{
    auto lock = m_db.lock();
    // A numeric id of 7 is stored as "7", both in the column and in the JSON, so later lookups by
    // text find it.
    const QString id = jsonText(row.value(QStringLiteral("id")));
    row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("workspace_id"), workspaceId);
    // Stays NULL when the table has no number column or the row has no value there. SQL's MAX and
    // comparisons pass over NULL, so such rows do not affect nextNumber() or numberTaken(). The
    // local name hides the member function, which is why the call below is qualified.
    QVariant number;
    if (!table.numberColumn.isEmpty() && row.contains(table.numberColumn)
        && !row.value(table.numberColumn).isNull())
        number = qint64(std::llround(RowStore::number(row.value(table.numberColumn))));
    const QString patient = jsonText(row.value(QStringLiteral("patient_id")));
    const qint64 seq = nextSeq(workspaceId);
    m_db.sql().run(
        QStringLiteral("INSERT OR REPLACE INTO rows (workspace_id, tbl, id, seq, number, patient_id, data) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)"),
        { workspaceId, table.name, id, seq, number, patient.isEmpty() ? QVariant() : QVariant(patient),
          compact(row) });
    // A row that is put back must lose its deletion entry; otherwise a pull could report it both
    // as changed and as deleted.
    m_db.sql().run(QStringLiteral("DELETE FROM deletions WHERE workspace_id = ? AND tbl = ? AND row_id = ?"),
                   { workspaceId, table.name, id });
}

std::optional<QJsonObject> RowStore::get(qint64 workspaceId, const QString &table, const QString &id)
{
    auto lock = m_db.lock();
    const QVariant data = m_db.sql().scalar(
        QStringLiteral("SELECT data FROM rows WHERE workspace_id = ? AND tbl = ? AND id = ?"),
        { workspaceId, table, id });
    if (!data.isValid())
        return std::nullopt;
    return objectOf(data.toString());
}

// The array is the complete new set: children missing from it are gone afterwards, and an empty
// array clears them. The parent itself is not touched or stamped here.
void RowStore::replaceChildren(qint64 workspaceId, const ServiceTable &table, const QString &parentId,
                               const QJsonArray &children)
{
    if (table.childTable.isEmpty())
        return;
    auto lock = m_db.lock();
    // Comes before the inserts, which replace children of the same id but would leave dropped ones
    // behind.
    m_db.sql().run(
        QStringLiteral("DELETE FROM children WHERE workspace_id = ? AND tbl = ? AND parent_id = ?"),
        { workspaceId, table.childTable, parentId });
    for (const QJsonValue &value : children) {
        QJsonObject child = value.toObject();
        const QString id = jsonText(child.value(QStringLiteral("id")));
        // Also skips array entries that are not objects, since those turn into an empty object
        // without an id.
        if (id.isEmpty())
            continue;
        child.insert(QStringLiteral("id"), id);
        // Overwrites whatever parent the child names, so its JSON agrees with the parent_id
        // column.
        child.insert(table.childKey, parentId);
        m_db.sql().run(
            QStringLiteral("INSERT OR REPLACE INTO children (workspace_id, tbl, id, parent_id, data) "
                           "VALUES (?, ?, ?, ?, ?)"),
            { workspaceId, table.childTable, id, parentId, compact(child) });
    }
}

// Gives the children of several parents in one query, grouped by parent. Each id takes one bound
// value besides the two fixed ones, so the list must stay within SQLite's limit on parameters.
QJsonArray RowStore::children(qint64 workspaceId, const QString &childTable, const QStringList &parentIds)
{
    QJsonArray result;
    if (parentIds.isEmpty())
        return result;
    auto lock = m_db.lock();
    QVariantList values { workspaceId, childTable };
    QStringList marks;
    for (const QString &id : parentIds) {
        values.append(id);
        marks.append(QStringLiteral("?"));
    }
    // Only question marks are joined into the SQL, "?,?,?" for three parents; the ids themselves
    // are bound.
    auto statement
        = m_db.sql().prepare(QStringLiteral("SELECT data FROM children WHERE workspace_id = ? AND tbl = ? "
                                            "AND parent_id IN (")
                                 + marks.join(QLatin1Char(',')) + QStringLiteral(") ORDER BY parent_id, id"),
                             values);
    while (statement.next())
        result.append(objectOf(statement.text(0)));
    return result;
}

// Records the deletion under a new counter value even when no such row was stored.
void RowStore::remove(qint64 workspaceId, const ServiceTable &table, const QString &id)
{
    auto lock = m_db.lock();
    m_db.sql().run(QStringLiteral("DELETE FROM rows WHERE workspace_id = ? AND tbl = ? AND id = ?"),
                   { workspaceId, table.name, id });
    // The children go with their parent and get no deletion entries of their own; the parent's
    // entry stands for them.
    if (!table.childTable.isEmpty())
        m_db.sql().run(
            QStringLiteral("DELETE FROM children WHERE workspace_id = ? AND tbl = ? AND parent_id = ?"),
            { workspaceId, table.childTable, id });
    const qint64 seq = nextSeq(workspaceId);
    m_db.sql().run(
        QStringLiteral(
            "INSERT OR REPLACE INTO deletions (workspace_id, tbl, row_id, seq) VALUES (?, ?, ?, ?)"),
        { workspaceId, table.name, id, seq });
}

// The excepted id lets a row keep its own number when it is saved again.
bool RowStore::numberTaken(qint64 workspaceId, const ServiceTable &table, qint64 number,
                           const QString &exceptId)
{
    auto lock = m_db.lock();
    return m_db.sql()
        .scalar(
            QStringLiteral("SELECT 1 FROM rows WHERE workspace_id = ? AND tbl = ? AND number = ? AND id <> ? "
                           "LIMIT 1"),
            { workspaceId, table.name, number, exceptId })
        .isValid();
}

// One above the highest number, so gaps are not refilled: 1, 2 and 5 give 6, and an empty table
// gives 1. Nothing is reserved: until a row with that number is put, another call returns the same
// one.
qint64 RowStore::nextNumber(qint64 workspaceId, const ServiceTable &table)
{
    auto lock = m_db.lock();
    return m_db.sql()
               .scalar(QStringLiteral(
                           "SELECT COALESCE(MAX(number), 0) FROM rows WHERE workspace_id = ? AND tbl = ?"),
                       { workspaceId, table.name })
               .toLongLong()
        + 1;
}

// Empty both when the row does not exist and when it names no patient.
QString RowStore::patientOf(qint64 workspaceId, const QString &table, const QString &id)
{
    auto lock = m_db.lock();
    return m_db.sql()
        .scalar(QStringLiteral("SELECT patient_id FROM rows WHERE workspace_id = ? AND tbl = ? AND id = ?"),
                { workspaceId, table, id })
        .toString();
}

// Reads stored rows only, so a changed invoice or payment must be put before this is called.
// Invoices of 100 with 30 paid and 50 with 50 paid leave 70 owed; with payments of 20 the balance
// is 50.
void RowStore::recomputeBalance(qint64 workspaceId, const QString &patientId, const QString &currency)
{
    if (patientId.isEmpty())
        return;
    auto lock = m_db.lock();
    std::optional<QJsonObject> patient = get(workspaceId, QStringLiteral("cl_patients"), patientId);
    if (!patient)
        return;
    double owed = 0;
    auto invoices = m_db.sql().prepare(
        QStringLiteral(
            "SELECT data FROM rows WHERE workspace_id = ? AND tbl = 'cl_invoices' AND patient_id = ?"),
        { workspaceId, patientId });
    while (invoices.next()) {
        const QJsonObject invoice = objectOf(invoices.text(0));
        const QJsonValue deleted = invoice.value(QStringLiteral("deleted_at"));
        // A missing "deleted_at" and an explicit null both mean that the invoice still counts.
        if (!deleted.isUndefined() && !deleted.isNull())
            continue;
        // An invoice paid beyond its total counts as 0 and does not reduce what is owed on others.
        owed += std::max(0.0,
                         number(invoice.value(QStringLiteral("total")))
                             - number(invoice.value(QStringLiteral("paid"))));
    }
    double received = 0;
    auto payments = m_db.sql().prepare(
        QStringLiteral(
            "SELECT data FROM rows WHERE workspace_id = ? AND tbl = 'cl_payments' AND patient_id = ?"),
        { workspaceId, patientId });
    while (payments.next())
        received += number(objectOf(payments.text(0)).value(QStringLiteral("amount")));
    // Rounded once, after summing, so rounding errors of single rows do not add up. Payments above
    // the debt make the balance negative.
    const double balance = roundMoney(owed - received, currency);
    const QJsonValue stored = patient->value(QStringLiteral("balance"));
    // Skipping an unchanged balance matters because put() would stamp the patient as changed and
    // send the row out again. A balance that is missing or stored as text is still written.
    if (stored.isDouble() && stored.toDouble() == balance)
        return;
    patient->insert(QStringLiteral("balance"), balance);
    // Relies on the table list knowing "cl_patients", since the result of find() is dereferenced
    // directly.
    put(workspaceId, *ServiceTables::find(QStringLiteral("cl_patients")), *patient);
}

// The lower bound is excluded and the upper one included: of rows at 5, 6 and 9, a call with after
// 5 and upto 8 gives only 6. Each put has its own counter value, so going on from the last one
// returned neither skips nor repeats a row. A fixed upper bound keeps changes made during paging
// for a later pull.
QList<SequencedRow> RowStore::changedRows(qint64 workspaceId, const QString &table, qint64 after, qint64 upto,
                                          int limit)
{
    auto lock = m_db.lock();
    QList<SequencedRow> result;
    auto statement
        = m_db.sql().prepare(QStringLiteral("SELECT seq, data FROM rows WHERE workspace_id = ? AND tbl = ? "
                                            "AND seq > ? AND seq <= ? ORDER BY seq LIMIT ?"),
                             { workspaceId, table, after, upto, limit });
    while (statement.next())
        result.append({ statement.integer(0), objectOf(statement.text(1)) });
    return result;
}

// Uses the same window as changedRows() but hands out the stored JSON as bytes, without parsing
// it. The id comes along separately, so a caller can fetch the children without opening the text.
QList<SequencedText> RowStore::changedTexts(qint64 workspaceId, const QString &table, qint64 after,
                                            qint64 upto, int limit)
{
    auto lock = m_db.lock();
    QList<SequencedText> result;
    auto statement = m_db.sql().prepare(
        QStringLiteral("SELECT seq, id, data FROM rows WHERE workspace_id = ? AND tbl = ? "
                       "AND seq > ? AND seq <= ? ORDER BY seq LIMIT ?"),
        { workspaceId, table, after, upto, limit });
    while (statement.next())
        result.append({ statement.integer(0), statement.text(1), statement.utf8(2) });
    return result;
}

// Returns the same children in the same order as children(), as stored JSON text.
QList<QByteArray> RowStore::childTexts(qint64 workspaceId, const QString &childTable,
                                       const QStringList &parentIds)
{
    QList<QByteArray> result;
    if (parentIds.isEmpty())
        return result;
    auto lock = m_db.lock();
    QVariantList values { workspaceId, childTable };
    values.reserve(parentIds.size() + 2);
    for (const QString &id : parentIds)
        values.append(id);
    QString marks;
    // A list of n marks takes 2n - 1 characters, so the text does not need to grow in the loop.
    marks.reserve(parentIds.size() * 2);
    for (qsizetype k = 0; k < parentIds.size(); ++k)
        marks += k == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    auto statement
        = m_db.sql().prepare(QStringLiteral("SELECT data FROM children WHERE workspace_id = ? AND tbl = ? "
                                            "AND parent_id IN (")
                                 + marks + QStringLiteral(") ORDER BY parent_id, id"),
                             values);
    while (statement.next())
        result.append(statement.utf8(0));
    return result;
}

// Has no row limit: the whole window comes in one result, in the order of deletion.
QJsonArray RowStore::deletions(qint64 workspaceId, qint64 since, qint64 upto)
{
    auto lock = m_db.lock();
    QJsonArray result;
    auto statement
        = m_db.sql().prepare(QStringLiteral("SELECT tbl, row_id FROM deletions WHERE workspace_id = ? AND "
                                            "seq > ? AND seq <= ? ORDER BY seq"),
                             { workspaceId, since, upto });
    while (statement.next())
        result.append(QJsonObject { { QStringLiteral("table_name"), statement.text(0) },
                                    { QStringLiteral("row_id"), statement.text(1) } });
    return result;
}

int RowStore::count(qint64 workspaceId, const QString &table)
{
    auto lock = m_db.lock();
    return m_db.sql()
        .scalar(QStringLiteral("SELECT COUNT(*) FROM rows WHERE workspace_id = ? AND tbl = ?"),
                { workspaceId, table })
        .toInt();
}

// Storing under an existing id replaces the earlier bytes.
void RowStore::putFile(qint64 workspaceId, const QString &id, const QByteArray &bytes)
{
    auto lock = m_db.lock();
    m_db.sql().run(QStringLiteral("INSERT OR REPLACE INTO files (workspace_id, id, data) VALUES (?, ?, ?)"),
                   { workspaceId, id, bytes });
}

std::optional<QByteArray> RowStore::file(qint64 workspaceId, const QString &id)
{
    auto lock = m_db.lock();
    auto statement = m_db.sql().prepare(
        QStringLiteral("SELECT data FROM files WHERE workspace_id = ? AND id = ?"), { workspaceId, id });
    // Tests for the row and not for its content, so an empty file comes back as empty bytes and
    // only a missing one as none.
    if (!statement.next())
        return std::nullopt;
    return statement.blob(0);
}
