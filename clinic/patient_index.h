#pragma once

#include "clinic/trigram_postings.h"

#include <memory>
#include <optional>
#include <vector>

#include <QHash>
#include <QObject>
#include <QString>

class LocalDb;
struct RowChanges;

// The patients' names and phones in memory, in name order, with their runs of three
// characters, for the patient search: a substring search of every patient's name and phone
// digits that reads only the patients holding the needle's runs, without reading the table.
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
    // The whole index as the filling builds it: entries in name order, numbered from 0.
    struct Built
    {
        std::vector<Entry> entries;
        TrigramPostings names;
        TrigramPostings phones;
        QHash<qint64, quint32> slotOfRowid;
        QHash<QString, qint64> rowOfId;
    };
    static bool before(const Entry &a, const Entry &b);
    static std::optional<Built> readAll(const QString &path);
    static void build(Built &built);

    void fill();
    void adopt(Built built);
    void load();
    void refresh();
    std::vector<Entry> read(const QString &where, const QVariantList &args);
    void dropRow(qint64 rowid);
    void insert(std::vector<Entry> fresh);
    // Marks in hits (a bit per place in m_order) the live entries whose text holds needle: all
    // of them, or at least the first `wanted` in name order.
    void collect(const TrigramPostings &postings, const QString &needle, QString Entry::*text,
                 qsizetype wanted, std::vector<quint64> &hits) const;

    LocalDb &m_db;
    std::shared_ptr<RowChanges> m_changes;
    bool m_ready = false;
    // Every entry ever added since the last filling, by number ("slot"); a dropped entry keeps
    // its number (the postings may still name it) but is no longer live.
    std::vector<Entry> m_slots;
    std::vector<quint8> m_live;
    std::vector<quint32> m_order; // the live slots by name as SQL orders it, then by rowid
    std::vector<quint32> m_rank; // each live slot's place in m_order
    qsizetype m_dropped = 0;
    QHash<qint64, quint32> m_slotOfRowid;
    QHash<QString, qint64> m_rowOfId;
    // The folded names' and the phone digits' runs of three.
    TrigramPostings m_names;
    TrigramPostings m_phones;
};
