/*
 * Orders two UTF-16 texts by code point: the first differing unit decides, and a text that begins
 * the other comes first.
 */
#include "clinic/sql_text_order.h"

#include <algorithm>
#include <cstring>

namespace SqlTextOrder {

int codePointCompare(QStringView a, QStringView b)
{
    auto weight = [](char16_t c) -> int {
        // U+E000 and up drop to 0xD800 to 0xF7FF and surrogates rise to 0xF800 to 0xFFFF: 0xD83D
        // weighs 0xF83D, above U+FFFD at 0xF7FD.
        if (c >= 0xE000)
            return c - 0x800;
        if (c >= 0xD800)
            return c + 0x2000;
        return c;
    };
    const qsizetype common = std::min(a.size(), b.size());
    // Texts of one kind (ids, times) share long beginnings: skip those four characters at a time.
    qsizetype k = 0;
    // Only equality is tested, so byte order does not matter; the loop below finds the unit.
    for (; k + 4 <= common; k += 4) {
        quint64 x;
        quint64 y;
        std::memcpy(&x, a.utf16() + k, sizeof x);
        std::memcpy(&y, b.utf16() + k, sizeof y);
        if (x != y)
            break;
    }
    for (; k < common; ++k) {
        const char16_t x = a.at(k).unicode();
        const char16_t y = b.at(k).unicode();
        if (x != y)
            return weight(x) < weight(y) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

QString textOf(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

} // namespace SqlTextOrder
