#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringMatcher>
#include <QVariantList>

class LocalDb;
struct RowChanges;

// The catalogue drugs' search texts in memory, in name order, for the drug suggestions: a
// substring search that stops at the wanted number of hits instead of reading the whole table
// each keystroke. It lives as long as the store (as its child), is read on first use and
// afterwards reads again only the rows that the store reports as written since the last search.
class DrugIndex : public QObject
{
    Q_OBJECT
public:
    // The store's index, made on first use.
    static DrugIndex &of(LocalDb &db);

    // The rowids of the drugs whose search text contains needle as it is (as SQL's instr finds
    // it), by name and then by rowid, at most limit of them. None for a needle the index cannot
    // answer exactly (empty or holding a NUL) and while
    // the store is inside a transaction.
    std::optional<std::vector<qint64>> find(const QString &needle, int limit);

    // Gives catalogue rows written before `skey` existed their search skeleton: at most 40,000
    // rows per call, in one statement, so that a large catalogue never holds the start for long;
    // the rest is done at the next open. The store runs it on every open.
    static void backfillSearchKeys(LocalDb &db);

private:
    explicit DrugIndex(LocalDb &db);

    struct Entry
    {
        qint64 rowid = 0;
        QString id; // null when the row has none
        QString name; // as stored; null when NULL
        QString search; // as stored; null when NULL
    };
    static bool before(const Entry &a, const Entry &b);

    void load();
    void refresh();
    std::vector<Entry> read(const QString &where, const QVariantList &args) const;
    void adopt(std::vector<Entry> entries);
    void rebuildText();

    LocalDb &m_db;
    std::shared_ptr<RowChanges> m_changes;
    bool m_loaded = false;
    std::vector<Entry> m_entries; // ordered by name as SQL orders it, then by rowid
    QHash<QString, qint64> m_rowOfId;
    // Every entry's search text back to back, each followed by a NUL, with the start of each
    // entry's text; a hit never spans two entries.
    QString m_texts;
    std::vector<qsizetype> m_starts;
};
