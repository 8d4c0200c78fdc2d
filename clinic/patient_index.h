#pragma once

#include <memory>
#include <vector>

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringMatcher>

class LocalDb;
struct RowChanges;

// The patients' names and phones in memory, in name order, for the patient search: a
// substring search of every patient's name and phone without reading the table each time.
// It lives as long as the store (as its child) and reads again only the rows that the store
// reports as written since the last search.
class PatientIndex : public QObject
{
    Q_OBJECT
public:
    // The store's index, made and filled on first use.
    static PatientIndex &of(LocalDb &db);

    // Whether find() answers for this text exactly as SQL LIKE would: texts with LIKE's
    // wildcards are left to SQL.
    static bool serves(const QString &needle);

    // The rowids of the patients (not deleted) whose name or phone contains needle (letters
    // A to Z in either case) or whose file number, as text, equals it: in name order, at most
    // limit of them (no limit when negative).
    std::vector<qint64> find(const QString &needle, int limit);

private:
    explicit PatientIndex(LocalDb &db);

    struct Entry
    {
        qint64 rowid = 0;
        QString id; // null when the row has none
        QString name; // as stored; null when NULL
        QString foldedName;
        QString foldedPhone;
    };
    static bool before(const Entry &a, const Entry &b);

    void load();
    void refresh();
    std::vector<Entry> read(const QString &where, const QVariantList &args);
    void rebuildText();
    void scan(const QStringMatcher &matcher, const QString &text, const std::vector<qsizetype> &starts,
              qsizetype limit, std::vector<qsizetype> &found) const;

    LocalDb &m_db;
    std::shared_ptr<RowChanges> m_changes;
    std::vector<Entry> m_entries; // ordered by name as SQL orders it, then by rowid
    QHash<QString, qint64> m_rowOfId;
    // Every entry's folded name (and phone) back to back, each followed by a NUL, with the
    // start of each entry's text; a hit never spans two entries.
    QString m_names;
    QString m_phones;
    std::vector<qsizetype> m_nameStarts;
    std::vector<qsizetype> m_phoneStarts;
};
