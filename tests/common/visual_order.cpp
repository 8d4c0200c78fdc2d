/*
 * Finds the order in which a line of mixed-direction text appears on the screen, without painting
 * it. shownLeftToRight lays the text out, reads the x position of each character's glyph and sorts
 * by it; arabicBodyFont supplies a font for such layouts.
 */
#include "visual_order.h"

#include <algorithm>

#include <QFontDatabase>
#include <QGlyphRun>
#include <QList>
#include <QTextLayout>
#include <QTextOption>

QString shownLeftToRight(const QString &text, int from, int length, Qt::LayoutDirection direction,
                         const QFont &font)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Wide enough to leave ordinary test texts ample room on the single line that is created.
    line.setLineWidth(100000);
    layout.endLayout();

    struct Placed
    {
        qreal x;
        QChar c;
    };
    QList<Placed> placed;
    for (int index = from; index < from + length && index < text.size(); ++index) {
        const QChar c = text.at(index);
        if (c.unicode() >= 0x2066 && c.unicode() <= 0x2069)
            continue;
        // The glyph that shapes this one character, and where the line put it.
        const QList<QGlyphRun> runs = line.glyphRuns(index, 1);
        if (runs.isEmpty() || runs.first().positions().isEmpty())
            continue;
        placed.append({ runs.first().positions().first().x(), c });
    }
    // Being stable, the sort keeps characters at the same x in text order. With "abc" placed at
    // 30, 10 and 20, the result is "bca".
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed &a, const Placed &b) { return a.x < b.x; });
    QString shown;
    for (const Placed &p : placed)
        shown += p.c;
    return shown;
}

QFont arabicBodyFont()
{
    // Set on the first call only, so the font is registered once. If that fails, value(0) gives an
    // empty family name.
    static const QString family = [] {
        const int id
            = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/IBMPlexSansArabic_400Regular.ttf"));
        return QFontDatabase::applicationFontFamilies(id).value(0);
    }();
    QFont font(family);
    font.setPointSizeF(14);
    return font;
}
