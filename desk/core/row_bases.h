#pragma once

#include "schema.h"
#include "value.h"

#include <optional>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class LocalDb;

// The base of a row with unsent changes: the values it had when it was last in step with the
// service. The push sends whole rows, so without it a computer that changed one column would
// send back another computer's column as it was before. With it, the service's version of such
// a row is merged column by column: the service's value where only the service changed the
// column, the local value where this computer changed it.
//
// Bases live in the table _bases (one JSON object per row) and survive restarts. The store makes
// the table and, on every synced table, a trigger that records the base when a clean row takes
// its first unsent change; a row created here is marked "not yet sent" and gets its base when it
// first goes out.
namespace RowBases {

// The recorded bases of these rows, by id. A row without a usable base (created here and
// never sent, or written before bases were kept) is absent.
QHash<QString, QVariantMap> load(LocalDb &db, const QString &table, const QStringList &ids);

// Of these rows, those created here that have never gone out in a push. The service cannot
// know them yet, so any version of them it sends is not theirs.
QSet<QString> neverSent(LocalDb &db, const QString &table, const QStringList &ids);

// The row goes out in a push: a row created here takes what is sent as its base, since once
// the service has it, that is the version both sides share.
void sending(LocalDb &db, const QString &table, const QString &id, const Row &values);
// The service accepted the row; still dirty (written again meanwhile) it keeps what was sent
// as its base, clean it needs none.
void accepted(LocalDb &db, const QString &table, const QString &id, const Row &sent, bool clean);

// The columns to write into a local row with unsent changes when the service's version
// arrives (values as written to SQLite): the server-owned columns the service sent, and the
// columns that this computer left as they were in the base while the service has another value.
// Without a base only the server-owned columns are taken.
QVariantMap merge(const TableDef &table, const Row &local, const std::optional<QVariantMap> &base,
                  const QVariantMap &service);

// Whether two stored values are the same: numbers by their value (1, 1.0 and true alike),
// texts as they are, null only as null.
bool sameValue(const QVariant &left, const QVariant &right);

// After a merge the service's version is what both sides share: it becomes the base.
void rebase(LocalDb &db, const QString &table, const QString &id, const std::optional<QVariantMap> &base,
            const QVariantMap &service);

} // namespace RowBases
