#pragma once

#include <QRectF>
#include <QString>

class QColor;
class QFont;
class QPainter;

// Whether what stands at the end of a line (or at its start, when end is false) sits at the
// right-hand side of a view laid out in layout.
bool endsAtRight(Qt::LayoutDirection layout, bool end);

// One line of text as the painted lists draw it: in the text's own direction, cut with an
// ellipsis to the box's width, against the box's right or left edge and placed in its
// height as vertical says.
void paintTextLine(QPainter *painter, const QRectF &box, const QString &text, const QFont &font,
                   const QColor &color, bool right, Qt::Alignment vertical = Qt::AlignVCenter);
