/*
 * Exchanges a clinic's rows with the program's computers. push() stores one message of rows,
 * deletions, settings and files in a single transaction and reports what it renumbered or refused.
 * changes() answers what has changed since a cursor, page by page. Both hold the database lock
 * throughout and walk the tables in the order of ServiceTables::all(). Pages are put together from
 * ready JSON texts, so stored rows aren't parsed and written again.
 */
#include "syncexchange.h"

#include "accountstore.h"
#include "drugcatalogue.h"
#include "rowstore.h"
#include "servicedb.h"
#include "servicerefusal.h"
#include "servicetables.h"

#include <cmath>

#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QSet>

namespace {

// Ids may come as text or as numbers, so 42 and "42" both give "42". Any other type gives an empty
// string, which the callers treat as having no id.
QString idOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    return {};
}

QJsonObject problem(const QString &table, const QString &id, const QString &reason)
{
    return { { QStringLiteral("table"), table },
             { QStringLiteral("id"), id },
             { QStringLiteral("reason"), reason } };
}

bool isMoneyTable(const QString &table)
{
    // The tables a patient's balance depends on; a row written or removed here means the balance
    // must be recomputed.
    return table == QLatin1String("cl_invoices") || table == QLatin1String("cl_payments");
}

// The cursor names the last change of the workspace that a pull has seen and the size
// of the drug catalogue it received: "<seq>.<drugs>".
struct Cursor
{
    // The defaults ask for everything: no change seen yet, and -1, which differs from every
    // catalogue size.
    qint64 seq = 0;
    int drugs = -1;

    static Cursor parse(const QString &text)
    {
        // "120.3500" gives seq 120 and drugs 3500. "120" and "120.x" keep the seq but leave drugs
        // at -1, so the catalogue is sent again. Text without a valid seq, or with a negative one,
        // gives the defaults and thus a full pull.
        Cursor cursor;
        const QStringList parts = text.split(QLatin1Char('.'));
        bool ok = false;
        const qint64 seq = parts.value(0).toLongLong(&ok);
        if (!ok || seq < 0)
            return cursor;
        cursor.seq = seq;
        if (parts.size() > 1)
            cursor.drugs = parts.at(1).toInt(&ok);
        if (!ok)
            cursor.drugs = -1;
        return cursor;
    }

    QString text() const { return QStringLiteral("%1.%2").arg(seq).arg(drugs); }
};

// Compact JSON text of any value.
QByteArray pageValueText(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // QJsonDocument takes just an object or an array at the top, so a plain value is wrapped in an
    // array and the brackets are cut off again: ["a"] becomes "a", and a null value becomes null.
    const QByteArray wrapped = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

// A JSON object from its members' texts (the keys need no escaping), in key order.
QByteArray objectText(const QMap<QString, QByteArray> &members)
{
    // Two braces, and for each member two quotes, a colon and a comma. The member a with value 1
    // reserves 8 bytes for the 7 of {"a":1}, so the text needn't grow while it is filled.
    qsizetype size = 2;
    for (auto it = members.cbegin(); it != members.cend(); ++it)
        size += it.key().size() + it.value().size() + 4;
    QByteArray text;
    text.reserve(size);
    text += '{';
    for (auto it = members.cbegin(); it != members.cend(); ++it) {
        if (it != members.cbegin())
            text += ',';
        text += '"' + it.key().toUtf8() + "\":";
        text += it.value();
    }
    text += '}';
    return text;
}

} // namespace

SyncExchange::SyncExchange(ServiceDb &db, AccountStore &accounts, RowStore &rows, const DrugCatalogue &drugs)
    : m_db(db)
    , m_accounts(accounts)
    , m_rows(rows)
    , m_drugs(drugs)
{ }

QJsonObject SyncExchange::push(qint64 workspaceId, const QString &role, const QJsonObject &message)
{
    // Declared before the transaction so that it is released after it: a rollback still runs under
    // the lock. If anything below throws, nothing of the message stays stored.
    auto lock = m_db.lock();
    SqlTransaction transaction(m_db.sql());
    const QString currency = m_accounts.workspace(workspaceId).value(QStringLiteral("currency")).toString();
    const QJsonObject tables = message.value(QStringLiteral("tables")).toObject();
    const QJsonObject children = message.value(QStringLiteral("children")).toObject();
    QJsonArray renumbered;
    QJsonArray problems;
    QSet<QString> patients; // whose balance may have moved

    // Rows of unknown tables are reported one by one, and the rest of the message is still stored.
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        if (ServiceTables::find(it.key()))
            continue;
        for (const QJsonValue &row : it.value().toArray())
            problems.append(problem(it.key(), idOf(row.toObject().value(QStringLiteral("id"))),
                                    QStringLiteral("unknown_table")));
    }

    // The service's table order counts, not the message's, which comes sorted by name.
    for (const ServiceTable &table : ServiceTables::all()) {
        if (!tables.contains(table.name))
            continue;
        const bool allowed = ServiceTables::mayWrite(role, table);
        // Grouped once per table, so that each parent finds its lines without a new search through
        // all children.
        QHash<QString, QJsonArray> lines; // the sent children of each parent
        if (!table.childTable.isEmpty()) {
            for (const QJsonValue &child : children.value(table.childTable).toArray())
                lines[idOf(child.toObject().value(table.childKey))].append(child);
        }
        for (const QJsonValue &value : tables.value(table.name).toArray()) {
            QJsonObject row = value.toObject();
            const QString id = idOf(row.value(QStringLiteral("id")));
            if (id.isEmpty()) {
                problems.append(problem(table.name, id, QStringLiteral("invalid")));
                continue;
            }
            if (!allowed) {
                problems.append(problem(table.name, id, QStringLiteral("not_allowed")));
                continue;
            }
            // Read before put() replaces the row, since its earlier number and balance are needed
            // below.
            const std::optional<QJsonObject> stored = m_rows.get(workspaceId, table.name, id);
            // A row without a number, or with null, is stored as it came; no number is made up for
            // it.
            if (!table.numberColumn.isEmpty() && row.contains(table.numberColumn)
                && !row.value(table.numberColumn).isNull()) {
                const qint64 number = std::llround(RowStore::number(row.value(table.numberColumn)));
                if (m_rows.numberTaken(workspaceId, table, number, id)) {
                    // Keep the number this row was given before, when it is still its own.
                    qint64 given = 0;
                    // Suppose a computer sends number 12, which another row holds, and this row
                    // was given 31 in an earlier push. It keeps 31 and doesn't get a new number
                    // each time the computer repeats the 12.
                    if (stored && stored->contains(table.numberColumn)) {
                        const qint64 before
                            = std::llround(RowStore::number(stored->value(table.numberColumn)));
                        if (before > 0 && !m_rows.numberTaken(workspaceId, table, before, id))
                            given = before;
                    }
                    // 0 means that no earlier number could be kept, as for a new row.
                    if (given == 0)
                        given = m_rows.nextNumber(workspaceId, table);
                    row.insert(table.numberColumn, given);
                    // The sender learns the number stored in place of its own, so it can correct
                    // its copy.
                    renumbered.append(QJsonObject { { QStringLiteral("table"), table.name },
                                                    { QStringLiteral("id"), id },
                                                    { QStringLiteral("number"), given } });
                }
            }
            // The balance in the message is overwritten: a new patient starts at 0 and a known one
            // keeps the stored value, until the recalculation at the end.
            if (table.name == QLatin1String("cl_patients")) {
                // The balance is the service's: it follows from invoices and payments.
                row.insert(QStringLiteral("balance"),
                           stored ? QJsonValue(RowStore::number(stored->value(QStringLiteral("balance"))))
                                  : 0);
                patients.insert(id);
            }
            // Both the stored and the sent patient are noted, because a payment moved from one
            // patient to another changes two balances. The stored one must be asked for before
            // put() overwrites it.
            if (isMoneyTable(table.name)) {
                patients.insert(m_rows.patientOf(workspaceId, table.name, id));
                patients.insert(idOf(row.value(QStringLiteral("patient_id"))));
            }
            // The parent is stored before its lines. A parent sent without lines passes an empty
            // list to replaceChildren(), so a sender has to include the complete lines with each
            // parent, even for a small edit.
            m_rows.put(workspaceId, table, row);
            if (!table.childTable.isEmpty())
                m_rows.replaceChildren(workspaceId, table, id, lines.value(id));
        }
    }

    // Deletions come after the rows, so a row that is both sent and deleted in one message ends up
    // deleted. Entries with an unknown table or no id are skipped without a report.
    for (const QJsonValue &value : message.value(QStringLiteral("deletions")).toArray()) {
        const QJsonObject tombstone = value.toObject();
        const QString name = tombstone.value(QStringLiteral("table_name")).toString();
        const QString id = idOf(tombstone.value(QStringLiteral("row_id")));
        const std::optional<ServiceTable> table = ServiceTables::find(name);
        if (!table || id.isEmpty())
            continue;
        if (!ServiceTables::mayWrite(role, *table)) {
            problems.append(problem(name, id, QStringLiteral("not_allowed")));
            continue;
        }
        // Ask for the patient before remove(), while the row still tells whose it is.
        if (isMoneyTable(name))
            patients.insert(m_rows.patientOf(workspaceId, name, id));
        m_rows.remove(workspaceId, *table, id);
    }

    const QJsonValue workspace = message.value(QStringLiteral("workspace"));
    if (workspace.isObject()) {
        if (ServiceTables::isDoctorRole(role))
            m_accounts.updateWorkspace(workspaceId, workspace.toObject());
        else
            problems.append(problem(QStringLiteral("workspace"), QString::number(workspaceId),
                                    QStringLiteral("not_allowed")));
    }

    // Handled after the rows, so that an attachment arriving in this same message already accepts
    // its bytes.
    const QJsonObject files = message.value(QStringLiteral("files")).toObject();
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (!m_rows.get(workspaceId, QStringLiteral("cl_attachments"), it.key()))
            continue; // bytes only for attachments the workspace has
        const auto decoded = QByteArray::fromBase64Encoding(it.value().toString().toLatin1());
        if (decoded)
            m_rows.putFile(workspaceId, it.key(), *decoded);
    }

    // Runs once per patient after all rows and deletions are in: five payments of one patient cost
    // one recalculation. It must stay before the commit, so that rows and balances become visible
    // together.
    for (const QString &patient : std::as_const(patients))
        m_rows.recomputeBalance(workspaceId, patient, currency);

    transaction.commit();
    return { { QStringLiteral("ok"), true },
             { QStringLiteral("renumbered"), renumbered },
             { QStringLiteral("problems"), problems } };
}

// The page size counts parent rows; child lines come on top of it. Clinic data, members, rates,
// drugs and deletions travel with the first page alone.
QByteArray SyncExchange::changes(qint64 workspaceId, const QString &since, const QString &resume,
                                 int pageSize)
{
    auto lock = m_db.lock();
    const QList<ServiceTable> &tables = ServiceTables::all();
    const bool first = resume.isEmpty();
    qint64 sinceSeq = 0;
    qint64 upto = 0;
    int tableIndex = 0;
    qint64 after = 0;
    // The page's members by key; written out in key order, as a JSON object is.
    QMap<QString, QByteArray> page;

    if (first) {
        Cursor cursor = Cursor::parse(since);
        // The upper bound is fixed on the first page and carried through the resume text, so all
        // pages of one pull describe the same range. Later changes wait for the next pull.
        upto = m_rows.currentSeq(workspaceId);
        if (cursor.seq > upto)
            cursor = Cursor(); // a cursor from before this service's data was reset: send everything
        sinceSeq = cursor.seq;
        after = sinceSeq;
        // This cursor already covers rows that later pages bring, so it holds for the receiver
        // once the page with a null "next" has arrived.
        page.insert(QStringLiteral("cursor"), pageValueText(Cursor { upto, m_drugs.count() }.text()));
        page.insert(QStringLiteral("workspace"), pageValueText(m_accounts.workspace(workspaceId)));
        page.insert(QStringLiteral("account"), pageValueText(m_accounts.account(workspaceId)));
        page.insert(QStringLiteral("members"), pageValueText(m_accounts.members(workspaceId)));
        page.insert(QStringLiteral("rates"), pageValueText(m_accounts.rates(workspaceId)));
        // The catalogue goes out whole or not at all, decided by its count alone.
        page.insert(QStringLiteral("drugs"),
                    cursor.drugs == m_drugs.count() ? QByteArrayLiteral("[]") : m_drugs.drugsText());
        page.insert(QStringLiteral("deletions"),
                    pageValueText(m_rows.deletions(workspaceId, sinceSeq, upto)));
    } else {
        // The resume text is the "next" object of the page before. Unreadable text gives an empty
        // object, and a missing field gives -1 or an unknown table, so both end in the refusal
        // below.
        const QJsonObject next = QJsonDocument::fromJson(resume.toUtf8()).object();
        tableIndex = ServiceTables::indexOf(next.value(QStringLiteral("table")).toString());
        sinceSeq = qint64(next.value(QStringLiteral("since")).toDouble(-1));
        upto = qint64(next.value(QStringLiteral("upto")).toDouble(-1));
        after = qint64(next.value(QStringLiteral("after")).toDouble(-1));
        if (tableIndex < 0 || sinceSeq < 0 || upto < 0 || after < 0)
            throw ServiceRefusal(422, QStringLiteral("طلب المزامنة غير صالح."), QStringLiteral("bad_resume"));
    }

    QMap<QString, QByteArray> rows; // table -> its rows' texts, joined by commas
    QMap<QString, QByteArray> children;
    QJsonValue next;
    int room = pageSize;
    for (int index = tableIndex; index < tables.size(); ++index) {
        const ServiceTable &table = tables.at(index);
        // Just the table where the page resumes goes on from "after"; the tables behind it haven't
        // been started and begin at "since".
        const qint64 from = index == tableIndex ? after : sinceSeq;
        // One row more than fits is requested, which shows whether anything is left without a
        // separate count.
        const QList<SequencedText> changed
            = m_rows.changedTexts(workspaceId, table.name, from, upto, room + 1);
        // The page filled up exactly at the end of a table. The remaining tables are probed with
        // one row each: the first with changes becomes the resume point, and if none has any,
        // "next" stays null and no empty page follows.
        if (room == 0) {
            if (!changed.isEmpty()) {
                next = QJsonObject { { QStringLiteral("table"), table.name },
                                     { QStringLiteral("after"), from },
                                     { QStringLiteral("since"), sinceSeq },
                                     { QStringLiteral("upto"), upto } };
                break;
            }
            continue;
        }
        // With a page size of 100 and 60 changes in the first table, all 60 are taken and 40
        // places remain. The next table is asked for 41 rows; if 41 come, 40 are taken and "next"
        // names the sequence of the 40th.
        const int take = std::min(room, int(changed.size()));
        if (take > 0) {
            QByteArray list;
            qsizetype size = take;
            for (int row = 0; row < take; ++row)
                size += changed.at(row).data.size();
            list.reserve(size);
            QStringList ids;
            ids.reserve(take);
            for (int row = 0; row < take; ++row) {
                if (row > 0)
                    list += ',';
                list += changed.at(row).data;
                ids.append(changed.at(row).id);
            }
            rows.insert(table.name, list);
            if (!table.childTable.isEmpty()) {
                // The entry is made even when no lines are found, so the table then appears with
                // an empty list. Just the lines of parents on this page are fetched, so parent and
                // lines arrive together.
                QByteArray &lines = children[table.childTable];
                for (const QByteArray &line : m_rows.childTexts(workspaceId, table.childTable, ids)) {
                    if (!lines.isEmpty())
                        lines += ',';
                    lines += line;
                }
            }
            room -= take;
        }
        // There is at least one place here, so more rows than taken means that take equals room
        // and is 1 or more, and take - 1 is a valid index.
        if (changed.size() > take) {
            next = QJsonObject { { QStringLiteral("table"), table.name },
                                 { QStringLiteral("after"), changed.at(take - 1).seq },
                                 { QStringLiteral("since"), sinceSeq },
                                 { QStringLiteral("upto"), upto } };
            break;
        }
    }
    // Puts the brackets around each joined list. Tables without rows on this page have no entry
    // and are left out.
    const auto listsOf = [](const QMap<QString, QByteArray> &lists) {
        QMap<QString, QByteArray> wrapped;
        for (auto it = lists.cbegin(); it != lists.cend(); ++it)
            wrapped.insert(it.key(), '[' + it.value() + ']');
        return objectText(wrapped);
    };
    page.insert(QStringLiteral("rows"), listsOf(rows));
    page.insert(QStringLiteral("children"), listsOf(children));
    // Null marks the last page; otherwise the receiver sends this object back as the resume text.
    page.insert(QStringLiteral("next"), pageValueText(next));
    return objectText(page);
}
