#pragma once

#include "servicetables.h"

#include <optional>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

class ServiceDb;

// A stored row with its place in the workspace's change sequence.
struct SequencedRow
{
    qint64 seq = 0;
    QJsonObject row;
};

// A stored row as its stored JSON text (compact, keys in order), with its id and its place in
// the change sequence: what a page of changes carries without decoding it.
struct SequencedText
{
    qint64 seq = 0;
    QString id;
    QByteArray data;
};

// The clinic rows of every workspace: each write takes the next number of the
// workspace's change sequence, which is what "changes" pages through.
class RowStore
{
public:
    explicit RowStore(ServiceDb &db);

    qint64 currentSeq(qint64 workspaceId);

    // Stores the row whole (replacing an earlier version), with the workspace's id.
    void put(qint64 workspaceId, const ServiceTable &table, QJsonObject row);
    std::optional<QJsonObject> get(qint64 workspaceId, const QString &table, const QString &id);
    // Replaces the child rows of one parent.
    void replaceChildren(qint64 workspaceId, const ServiceTable &table, const QString &parentId,
                         const QJsonArray &children);
    QJsonArray children(qint64 workspaceId, const QString &childTable, const QStringList &parentIds);
    // Deletes a row with its children and records the deletion.
    void remove(qint64 workspaceId, const ServiceTable &table, const QString &id);

    // The table's sequential number: whether another row holds it, and the next free one.
    bool numberTaken(qint64 workspaceId, const ServiceTable &table, qint64 number, const QString &exceptId);
    qint64 nextNumber(qint64 workspaceId, const ServiceTable &table);

    // Owed on live invoices minus payments, rounded for the currency; stored on the
    // patient row (as a new change) when it differs.
    void recomputeBalance(qint64 workspaceId, const QString &patientId, const QString &currency);
    // The patient a stored invoice or payment belongs to.
    QString patientOf(qint64 workspaceId, const QString &table, const QString &id);

    // Rows changed after `after` up to `upto`, in sequence order.
    QList<SequencedRow> changedRows(qint64 workspaceId, const QString &table, qint64 after, qint64 upto,
                                    int limit);
    // The same rows as their stored JSON texts.
    QList<SequencedText> changedTexts(qint64 workspaceId, const QString &table, qint64 after, qint64 upto,
                                      int limit);
    // The stored JSON texts of the child rows of the given parents, as children() orders them.
    QList<QByteArray> childTexts(qint64 workspaceId, const QString &childTable, const QStringList &parentIds);
    // {"table_name", "row_id"} of rows deleted after `since` up to `upto`.
    QJsonArray deletions(qint64 workspaceId, qint64 since, qint64 upto);
    int count(qint64 workspaceId, const QString &table);

    void putFile(qint64 workspaceId, const QString &id, const QByteArray &bytes);
    std::optional<QByteArray> file(qint64 workspaceId, const QString &id);

    // A JSON value read as a number: numbers as they are, numeric texts parsed, else 0.
    static double number(const QJsonValue &value);
    // Rounded as money of the currency, halves away from zero.
    static double roundMoney(double amount, const QString &currency);

private:
    qint64 nextSeq(qint64 workspaceId);

    ServiceDb &m_db;
};
