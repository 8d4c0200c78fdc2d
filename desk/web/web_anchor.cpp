/*
 * Marks a widget through a dynamic property and finds the nearest marked one by walking up the
 * parents, falling back to the window when none is marked.
 */
#include "web_anchor.h"

#include <QVariant>
#include <QWidget>

namespace WebAnchorParts {

constexpr const char *anchorProperty = "halvoraWebAnchor";

} // namespace WebAnchorParts

void WebAnchor::mark(QWidget *holder)
{
    if (holder)
        holder->setProperty(WebAnchorParts::anchorProperty, true);
}

QWidget *WebAnchor::of(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->property(WebAnchorParts::anchorProperty).toBool())
            return w;
    }
    return widget ? widget->window() : nullptr;
}
