#include "scroll_body.h"

#include <algorithm>

#include <QEvent>

namespace {

// The least height of a body whose content is taller: a few lines still show.
constexpr int leastHeight = 96;

} // namespace

ScrollBody::ScrollBody(QWidget *parent)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Tab goes from input to input, not through the scrolling frame around them.
    setFocusPolicy(Qt::NoFocus);
}

int ScrollBody::contentHeight() const
{
    const QWidget *content = widget();
    if (!content)
        return 0;
    const int width
        = std::clamp(content->sizeHint().width(), content->minimumWidth(), content->maximumWidth());
    const int height
        = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    return std::clamp(height, content->minimumHeight(), content->maximumHeight());
}

QSize ScrollBody::sizeHint() const
{
    const QWidget *content = widget();
    if (!content)
        return QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    const int width
        = std::clamp(content->sizeHint().width(), content->minimumWidth(), content->maximumWidth());
    return { width + frame, contentHeight() + frame };
}

QSize ScrollBody::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    return { hint.width(), std::min(hint.height(), leastHeight) };
}

bool ScrollBody::eventFilter(QObject *watched, QEvent *event)
{
    // The content laid itself out anew (a row added, a text wrapped): the height asked for
    // follows. (The area watches its content from setWidget on.)
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}
