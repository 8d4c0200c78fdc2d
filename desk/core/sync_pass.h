#pragma once

#include <limits>
#include <optional>

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class Desk;

// Small pieces shared by the push, the pull and the first download.
namespace SyncPass {

// What a malformed answer of the service shows.
QString invalidAnswer();
// What the sync says when this computer has no link to ask through.
QString notLinked();

QVariantList listOf(const QVariant &value);
QVariantMap mapOf(const QVariant &value);
// Whether the table is one of the synced tables (only their names may reach the store's SQL).
bool isSynced(const QString &table);

// "INSERT OR REPLACE INTO t (c1, c2, ...[, extra]) VALUES (?, ?, ...[, extraValue])"
QString replaceSql(const QString &table, const QStringList &columns, const QString &extra = {},
                   const QString &extraValue = {});

// Work resumed after a wait ends here when the desk was closed meanwhile (a run outlives
// nothing: its store is gone).
void stillOpen(const QPointer<Desk> &desk);

// A cap on the pulled rows of one table applied in one turn of the event loop, below the
// pull's own sizing; tests lower it to see a page applied in many slices.
inline qsizetype pullSliceCap = std::numeric_limits<qsizetype>::max();

// The query of a request for changes since the stored cursor, resuming at the named page.
QVariantMap changesQuery(const std::optional<QString> &since, const std::optional<QVariantMap> &from);

// The pages one pull has asked for. A service that names a page it already gave, or further
// pages without end, would hold the pull (and every push after it) forever.
class NextPages
{
public:
    explicit NextPages(int limit)
        : m_limit(limit)
    { }
    // The page that the answer's "next" names, once checked; nothing when the pull ends here.
    // Throws (as a malformed answer) for a page named before or one beyond the limit.
    std::optional<QVariantMap> follow(const QVariant &next);

private:
    QSet<QString> m_named; // every further page asked for, as the JSON text of its resume object
    int m_fetched = 1;
    int m_limit;
};

} // namespace SyncPass
