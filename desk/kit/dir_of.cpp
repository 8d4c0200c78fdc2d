/*
 * Stops at the first character in the block, so Arabic-Indic digits alone suffice.
 */
#include "dir_of.h"

Qt::LayoutDirection dirOf(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x0600 && c.unicode() <= 0x06ff)
            return Qt::RightToLeft;
    }
    return Qt::LeftToRight;
}
