/*
 * Turns the layout's height for width into a plain minimum height, worked out again on each resize
 * and layout request.
 */
#include "dental_wrap_box.h"

#include "flow_layout.h"

#include <QResizeEvent>

WrapBox *WrapBox::withFlow(FlowLayout **layout, int spacing)
{
    auto *box = new WrapBox;
    *layout = new FlowLayout(box, spacing, spacing);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    return box;
}

void WrapBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fit();
}

bool WrapBox::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest)
        fit();
    return QWidget::event(event);
}

void WrapBox::fit()
{
    if (!layout() || width() <= 0)
        return;
    const int needed = layout()->heightForWidth(width());
    // A new minimum height can resize the box and lead back here; skipping an unchanged value ends
    // that round.
    if (needed > 0 && needed != minimumHeight())
        setMinimumHeight(needed);
}
