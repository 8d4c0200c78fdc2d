/*
 * Draws one elided line of text and tells which side of a view it belongs on.
 */
#include "painted_text.h"

#include "dir_of.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

bool endsAtRight(Qt::LayoutDirection layout, bool end)
{
    // End of a line: left to right gives false != true, so right; right to left gives true !=
    // true, so left.
    return (layout == Qt::RightToLeft) != end;
}

void paintTextLine(QPainter *painter, const QRectF &box, const QString &text, const QFont &font,
                   const QColor &color, bool right, Qt::Alignment vertical)
{
    if (text.isEmpty() || box.width() <= 0)
        return;
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(dirOf(text));
    // Without AlignAbsolute Qt would swap left and right for right-to-left text.
    option.setAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | vertical);
    painter->setFont(font);
    painter->setPen(color);
    painter->drawText(box, shown, option);
}
