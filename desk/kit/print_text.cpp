#include "print_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace {

// What a word's letters make of it for its direction.
enum class WordKind { arabic, latin, number, neutral };

WordKind kindOf(QStringView word)
{
    bool latin = false;
    bool number = false;
    for (const QChar c : word) {
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
            return WordKind::arabic;
        case QChar::DirL:
            latin = true;
            break;
        case QChar::DirEN:
        case QChar::DirAN:
            number = true;
            break;
        default:
            break;
        }
    }
    return latin ? WordKind::latin : number ? WordKind::number : WordKind::neutral;
}

struct Word
{
    QString text;
    qreal gapBefore = 0; // width of the blanks before it in the paragraph
    WordKind kind = WordKind::neutral;
    bool leftToRight = false; // stands in a left-to-right run (Latin, or a number or sign among Latin)
    int run = 0; // words of one run share its number
    std::shared_ptr<QTextLayout> layout;
    qreal width = 0;
    qreal ascent = 0;
    qreal descent = 0;
};

// One word shaped on its own line, drawn from x = 0 whatever its direction.
void shape(Word &word, const QFont &font, QPaintDevice *device)
{
    word.layout = std::make_shared<QTextLayout>(word.text, font, device);
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setTextDirection(word.leftToRight ? Qt::LeftToRight : Qt::RightToLeft);
    option.setWrapMode(QTextOption::NoWrap);
    word.layout->setTextOption(option);
    word.layout->setCacheEnabled(true);
    word.layout->beginLayout();
    QTextLine line = word.layout->createLine();
    line.setLineWidth(1e7);
    line.setPosition(QPointF(0, 0));
    word.layout->endLayout();
    word.width = line.naturalTextWidth();
    word.ascent = line.ascent();
    word.descent = line.descent();
}

// The paragraph's words with the blanks before each, in reading order.
QList<Word> splitWords(const QString &text, const QFontMetricsF &metrics)
{
    QList<Word> words;
    qsizetype k = 0;
    while (k < text.size()) {
        const qsizetype blankStart = k;
        while (k < text.size() && text.at(k).isSpace())
            ++k;
        const qreal gap
            = k > blankStart ? metrics.horizontalAdvance(text.mid(blankStart, k - blankStart)) : 0;
        const qsizetype start = k;
        while (k < text.size() && !text.at(k).isSpace())
            ++k;
        if (k > start) {
            Word word;
            word.text = text.mid(start, k - start);
            word.gapBefore = gap;
            word.kind = kindOf(word.text);
            words.append(word);
        }
    }
    return words;
}

// The bidirectional rules at the level of words, for a right-to-left paragraph: a number after
// Latin text (with only signs and numbers between) reads as Latin; signs between two Latin
// words read as Latin; everything else reads right to left. Consecutive left-to-right words
// make one run, and so do numbers with only blanks between them (a phone number, a date with
// its time), which read as one number from left to right.
void resolveRuns(QList<Word> &words)
{
    bool afterLatin = false;
    for (Word &word : words) {
        if (word.kind == WordKind::arabic)
            afterLatin = false;
        else if (word.kind == WordKind::latin)
            afterLatin = true;
        word.leftToRight = word.kind == WordKind::latin || (word.kind == WordKind::number && afterLatin);
    }
    for (qsizetype k = 0; k < words.size(); ++k) {
        if (words[k].kind != WordKind::neutral)
            continue;
        qsizetype before = k - 1;
        while (before >= 0 && words[before].kind == WordKind::neutral)
            --before;
        qsizetype after = k + 1;
        while (after < words.size() && words[after].kind == WordKind::neutral)
            ++after;
        words[k].leftToRight
            = before >= 0 && after < words.size() && words[before].leftToRight && words[after].leftToRight;
    }
    int run = 0;
    for (qsizetype k = 0; k < words.size(); ++k) {
        if (k > 0) {
            const Word &before = words[k - 1];
            const bool latinRun = words[k].leftToRight && before.leftToRight;
            const bool numberRun = words[k].kind == WordKind::number && before.kind == WordKind::number;
            if (!latinRun && !numberRun)
                ++run;
        }
        words[k].run = run;
    }
    // A number or sign on its own is still written left to right inside its own box.
    for (Word &word : words) {
        if (word.kind == WordKind::number)
            word.leftToRight = true;
    }
}

// A word too wide for the line, broken between its letters into pieces that fit.
QList<Word> breakWord(const Word &word, const QFont &font, qreal width, QPaintDevice *device)
{
    QTextLayout layout(word.text, font, device);
    QTextOption option;
    option.setTextDirection(word.leftToRight ? Qt::LeftToRight : Qt::RightToLeft);
    option.setWrapMode(QTextOption::WrapAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<Word> pieces;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        Word piece = word;
        piece.text = word.text.mid(line.textStart(), line.textLength());
        piece.gapBefore = pieces.isEmpty() ? word.gapBefore : 0;
        pieces << piece;
    }
    layout.endLayout();
    return pieces;
}

// Places the words of one line: runs from right to left, the words of a left-to-right run
// from left to right.
PrintTextLine placeLine(const QList<Word> &words, const QFontMetricsF &metrics)
{
    PrintTextLine line;
    line.ascent = metrics.ascent();
    line.descent = metrics.descent();
    qreal total = 0;
    for (qsizetype k = 0; k < words.size(); ++k) {
        total += words[k].width + (k > 0 ? words[k].gapBefore : 0);
        line.ascent = qMax(line.ascent, words[k].ascent);
        line.descent = qMax(line.descent, words[k].descent);
    }
    line.width = total;
    qreal right = total;
    qsizetype k = 0;
    while (k < words.size()) {
        qsizetype end = k + 1;
        qreal runWidth = words[k].width;
        while (end < words.size() && words[end].run == words[k].run) {
            runWidth += words[end].gapBefore + words[end].width;
            ++end;
        }
        const qreal left = right - runWidth;
        if (end - k == 1) {
            line.words.append({ words[k].layout, left, words[k].width });
        } else {
            qreal x = left;
            for (qsizetype w = k; w < end; ++w) {
                if (w > k)
                    x += words[w].gapBefore;
                line.words.append({ words[w].layout, x, words[w].width });
                x += words[w].width;
            }
        }
        right = left - (end < words.size() ? words[end].gapBefore : 0);
        k = end;
    }
    return line;
}

} // namespace

QList<PrintTextLine> layRtlParagraph(const QString &text, const QFont &font, qreal width,
                                     QPaintDevice *device)
{
    const QFontMetricsF metrics(font, device);
    QList<Word> words = splitWords(text, metrics);
    resolveRuns(words);

    QList<Word> shaped;
    shaped.reserve(words.size());
    for (Word &word : words) {
        shape(word, font, device);
        if (word.width <= width) {
            shaped << word;
            continue;
        }
        for (Word &piece : breakWord(word, font, width, device)) {
            shape(piece, font, device);
            shaped << piece;
        }
    }

    QList<PrintTextLine> lines;
    QList<Word> current;
    qreal used = 0;
    for (const Word &word : std::as_const(shaped)) {
        const qreal needed = current.isEmpty() ? word.width : used + word.gapBefore + word.width;
        if (!current.isEmpty() && needed > width) {
            lines << placeLine(current, metrics);
            current.clear();
            used = word.width;
        } else {
            used = needed;
        }
        current << word;
    }
    if (!current.isEmpty() || lines.isEmpty())
        lines << placeLine(current, metrics);
    return lines;
}

void drawPrintLine(QPainter &painter, const PrintTextLine &line, const QPointF &topLeft)
{
    const qreal baseline = topLeft.y() + line.ascent;
    for (const PrintWord &word : line.words) {
        const QTextLine shaped = word.layout->lineAt(0);
        word.layout->draw(&painter, QPointF(topLeft.x() + word.x, baseline - shaped.ascent()));
    }
}
