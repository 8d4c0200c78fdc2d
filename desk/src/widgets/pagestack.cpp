/*
 * Keeps pages in the order they were opened, so the last index is the page on show, and lets a
 * page go only after its pending work is written.
 */
#include "pagestack.h"

PageStack::PageStack(QWidget *first, QWidget *parent)
    : QStackedWidget(parent)
{
    if (first)
        push(first);
}

void PageStack::push(QWidget *page)
{
    setCurrentIndex(addWidget(page));
    Q_EMIT pagesChanged();
}

bool PageStack::pop()
{
    if (count() <= 1)
        return false;
    QWidget *page = widget(count() - 1);
    if (!writePendingOf(page))
        return false; // the page stays, showing why its work could not be written
    removeWidget(page);
    page->hide();
    page->deleteLater();
    setCurrentIndex(count() - 1);
    if (QWidget *shown = currentWidget())
        shown->setFocus();
    Q_EMIT pagesChanged();
    return true;
}

bool PageStack::writePending()
{
    bool written = true;
    // The call stands before "&& written", so a page that fails does not keep the pages below it
    // from writing.
    for (int k = count() - 1; k >= 0; --k)
        written = writePendingOf(widget(k)) && written;
    return written;
}

PageStack *PageStack::of(const QWidget *widget)
{
    // The search starts at the parent, so a stack passed in finds the one around it, not itself.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *stack = qobject_cast<PageStack *>(w))
            return stack;
    }
    return nullptr;
}
