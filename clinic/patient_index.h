#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringMatcher>

class LocalDb;
struct RowChanges;

// The patients' names and phones in memory, in name order, for the patient search: a
// substring search of every patient's name and phone digits without reading the table each
// time.
// It lives as long as the store (as its child), is filled once on a worker thread from a
// connection of its own, and afterwards reads again only the rows that the store reports as
// written since the last search.
class PatientIndex : public QObject
{
    Q_OBJECT
public:
    // The store's index, made on first use; it starts filling itself then.
    static PatientIndex &of(LocalDb &db);

    // Whether find() answers for this text exactly as SQL LIKE would: texts with LIKE's
    // wildcards are left to SQL.
    static bool serves(const QString &needle);

    // The digits a phone is searched by: the needle's digits (Latin) when it is written as a
    // phone number is (digits, with blanks, dashes, dots, brackets or a plus between them),
    // and empty for any other text, which no phone matches. Phones are compared by their
    // digits alone, so "0944 123 456" is found by "0944123" and by "٠٩٤٤ ١٢٣".
    static QString phoneDigits(const QString &needle);

    // Whether the first filling is done (find answers from then on).
    bool ready() const { return m_ready; }

    // The rowids of the patients (not deleted) whose name contains needle (letters A to Z in
    // either case), whose phone's digits contain the needle's phone digits (phoneDigits), or
    // whose file number, as text, equals it: in name order, at most limit of them (no limit
    // when negative). Nothing while the index is still being filled.
    std::optional<std::vector<qint64>> find(const QString &needle, int limit);

private:
    explicit PatientIndex(LocalDb &db);

    struct Entry
    {
        qint64 rowid = 0;
        QString id; // null when the row has none
        QString name; // as stored; null when NULL
        QString foldedName;
        QString phoneDigits; // the phone's digits alone
    };
    static bool before(const Entry &a, const Entry &b);
    static std::optional<std::vector<Entry>> readAll(const QString &path);

    void fill();
    void adopt(std::vector<Entry> entries);
    void load();
    void refresh();
    std::vector<Entry> read(const QString &where, const QVariantList &args);
    void rebuildText();
    void scan(const QStringMatcher &matcher, const QString &text, const std::vector<qsizetype> &starts,
              qsizetype limit, std::vector<qsizetype> &found) const;

    LocalDb &m_db;
    std::shared_ptr<RowChanges> m_changes;
    bool m_ready = false;
    std::vector<Entry> m_entries; // ordered by name as SQL orders it, then by rowid
    QHash<QString, qint64> m_rowOfId;
    // Every entry's folded name (and phone) back to back, each followed by a NUL, with the
    // start of each entry's text; a hit never spans two entries.
    QString m_names;
    QString m_phones;
    std::vector<qsizetype> m_nameStarts;
    std::vector<qsizetype> m_phoneStarts;
};
