#pragma once

#include <QRectF>

class QPainter;
class QWidget;

// Keyboard focus made visible. A control shows the theme's focus ring while it has the focus
// and the user is working by keyboard: the focus came with Tab, Shift+Tab or a shortcut, or a
// key was pressed since the last click. A click (or a focus that came with one) puts the ring
// away, so a control clicked with the mouse shows none.
namespace FocusRing {
// Starts following keys, clicks and focus changes of the application (once).
void install();
// Whether widget has the focus and shows the ring for it.
bool shows(const QWidget *widget);
// Paints the ring along the inside of rect with corners of the given radius: the theme's
// focus colour at the edge and a white line inside it, so that it shows on filled controls too.
void paint(QPainter *painter, const QRectF &rect, qreal radius);
} // namespace FocusRing
