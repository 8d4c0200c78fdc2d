/*
 * Walks up the parent chain from the widget and lets each scroll area whose content holds it
 * scroll in turn.
 */
#include "ensure_visible.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>
#include <QWidget>

void ensureVisible(QWidget *widget, int margin)
{
    if (!widget || !widget->isVisible())
        return;
    // A null receiver delivers the waiting layout requests of all objects, not just this widget's.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(w);
        if (area && area->widget() && area->widget()->isAncestorOf(widget))
            area->ensureWidgetVisible(widget, margin, margin);
    }
}
