#pragma once

#include <algorithm>
#include <unordered_map>
#include <vector>

#include <QString>
#include <QStringView>
#include <QtGlobal>

// For each run of three UTF-16 units that occurs in some texts, the numbers of the texts that
// hold it, ascending: the candidates of a substring search without reading every text.
// Each text is indexed with a NUL before and after it, so a needle of one or two units is
// found through the runs that hold it too (needles never hold a NUL).
// Texts are numbered by the caller and added in ascending order of their numbers; a number
// that the caller no longer uses may stay in the lists (the caller drops it from the answers).
class TrigramPostings
{
public:
    void clear() { m_lists.clear(); }

    // Adds text number `slot`, which must be above every number added before.
    void add(quint32 slot, QStringView text);

    // Calls visit(slot) at least once for every text that holds needle, and for no other text
    // when needle is one or two units long. For longer needles each candidate holds all of the
    // needle's runs of three and must still be checked. A NUL in needle finds nothing.
    // Answers false without visiting when the candidates would be more than `most` (a needle
    // so common that reading the texts in order finds its first hits sooner).
    template<typename Visit> bool candidates(QStringView needle, size_t most, Visit &&visit) const;

private:
    using Key = quint64;
    static Key keyOf(char16_t a, char16_t b, char16_t c) { return (Key(a) << 32) | (Key(b) << 16) | Key(c); }
    const std::vector<quint32> *list(Key key) const
    {
        const auto found = m_lists.find(key);
        return found == m_lists.end() ? nullptr : &found->second;
    }

    std::unordered_map<Key, std::vector<quint32>> m_lists;
};

template<typename Visit>
bool TrigramPostings::candidates(QStringView needle, size_t most, Visit &&visit) const
{
    if (needle.isEmpty() || needle.contains(QChar(0)))
        return true;
    if (needle.size() < 3) {
        // Every unit of a text is the middle of one run (the NULs around the text see to that),
        // so the runs whose middle starts the needle hold all its places.
        std::vector<const std::vector<quint32> *> lists;
        size_t total = 0;
        const char16_t a = needle.at(0).unicode();
        const char16_t b = needle.size() > 1 ? needle.at(1).unicode() : 0;
        for (const auto &[key, numbers] : m_lists) {
            const auto k1 = char16_t(key >> 16);
            const auto k2 = char16_t(key);
            const bool holds = k1 == a && (needle.size() == 1 || k2 == b);
            if (holds) {
                lists.push_back(&numbers);
                total += numbers.size();
            }
        }
        if (total > most)
            return false;
        for (const std::vector<quint32> *numbers : lists) {
            for (const quint32 slot : *numbers)
                visit(slot);
        }
        return true;
    }

    // Every run of the needle must be there; the rarest drives, the others are stepped through.
    std::vector<const std::vector<quint32> *> lists;
    for (qsizetype at = 0; at + 3 <= needle.size(); ++at) {
        const std::vector<quint32> *numbers
            = list(keyOf(needle.at(at).unicode(), needle.at(at + 1).unicode(), needle.at(at + 2).unicode()));
        if (!numbers)
            return true; // a run no text holds
        lists.push_back(numbers);
    }
    std::sort(lists.begin(), lists.end());
    lists.erase(std::unique(lists.begin(), lists.end()), lists.end()); // a run twice in the needle
    std::sort(lists.begin(), lists.end(), [](const auto *a, const auto *b) { return a->size() < b->size(); });
    if (lists.front()->size() > most)
        return false;
    std::vector<std::vector<quint32>::const_iterator> cursors;
    for (const auto *numbers : lists)
        cursors.push_back(numbers->begin());
    for (const quint32 slot : *lists.front()) {
        bool inAll = true;
        for (size_t k = 1; k < lists.size() && inAll; ++k) {
            // Galloping: the other lists are longer, so the next number is usually near.
            auto &cursor = cursors[k];
            const auto end = lists[k]->end();
            std::ptrdiff_t step = 1;
            while (step < end - cursor && *(cursor + step) < slot)
                step *= 2;
            cursor = std::lower_bound(cursor + step / 2, cursor + std::min(step, end - cursor), slot);
            inAll = cursor != end && *cursor == slot;
        }
        if (inAll)
            visit(slot);
    }
    return true;
}
