#pragma once

#include <QFont>
#include <QString>

// The characters of text[from, from + length) in the order a one-line layout of the whole
// text, in the given paragraph direction, puts them on the screen from left to right. Isolate
// marks (U+2066 to U+2069) are left out. A value "0944 123 456" that reads as typed gives
// itself back; one that the line reverses gives "456 123 0944".
QString shownLeftToRight(const QString &text, int from, int length, Qt::LayoutDirection direction,
                         const QFont &font);

// The font the screens use, for layouts made outside a widget.
QFont arabicBodyFont();
