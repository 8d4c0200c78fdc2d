#pragma once

#include <memory>

#include <QFont>
#include <QList>
#include <QString>

class QPainter;
class QPaintDevice;
class QPointF;
class QTextLayout;

// One word of a printed line, shaped on its own.
struct PrintWord
{
    std::shared_ptr<QTextLayout> layout;
    qreal x = 0; // left edge, from the line's left edge
    qreal width = 0;
};

// One line of printed text, its words already placed from right to left.
struct PrintTextLine
{
    QList<PrintWord> words;
    qreal width = 0; // from the leftmost word's left edge to the rightmost word's right edge
    qreal ascent = 0;
    qreal descent = 0;
    qreal height() const { return ascent + descent; }
};

// Lays one paragraph (no line breaks) of a right-to-left document out in lines no wider than
// width, in the device's units. Every word is shaped on its own, and a run of Latin words
// and numbers on its own as well, so digits are never shaped as Arabic text: that keeps them
// the font's plain digits, which a PDF reader can copy and search. Words and runs stand in
// the order the Unicode bidirectional rules give a right-to-left paragraph: Arabic words and
// numbers from right to left, Latin words among themselves from left to right. A word wider
// than the line is broken between its letters.
QList<PrintTextLine> layRtlParagraph(const QString &text, const QFont &font, qreal width,
                                     QPaintDevice *device);

// Draws a line whose left edge and top are at topLeft.
void drawPrintLine(QPainter &painter, const PrintTextLine &line, const QPointF &topLeft);
