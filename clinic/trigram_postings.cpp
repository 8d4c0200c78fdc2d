#include "clinic/trigram_postings.h"

void TrigramPostings::add(quint32 slot, QStringView text)
{
    // The text between two NULs: each of its units is then the middle of a run.
    const qsizetype size = text.size() + 2;
    const auto unit = [text](qsizetype at) {
        return at == 0 || at > text.size() ? char16_t(0) : text.at(at - 1).unicode();
    };
    for (qsizetype at = 0; at + 3 <= size; ++at) {
        std::vector<quint32> &numbers = m_lists[keyOf(unit(at), unit(at + 1), unit(at + 2))];
        if (numbers.empty() || numbers.back() != slot)
            numbers.push_back(slot);
    }
}
