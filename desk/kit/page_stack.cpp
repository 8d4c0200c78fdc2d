#include "page_stack.h"

#include <QApplication>

namespace {

// The page shown again gets the keyboard back where it was: an input that took the focus as
// the page showed (a search box) keeps it; otherwise the input the page last had the focus in,
// while it can still take it; otherwise the page itself, so that its keys (Esc) work.
void focusReturnedPage(QWidget *page)
{
    const QWidget *focused = QApplication::focusWidget();
    if (focused && page->isAncestorOf(focused))
        return;
    QWidget *last = page->focusWidget();
    if (last && last != page && page->isAncestorOf(last) && last->isVisible() && last->isEnabled())
        last->setFocus(Qt::OtherFocusReason);
    else
        page->setFocus(Qt::OtherFocusReason);
}

} // namespace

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
        focusReturnedPage(shown);
    Q_EMIT pagesChanged();
    return true;
}

bool PageStack::writePending()
{
    bool written = true;
    for (int k = count() - 1; k >= 0; --k)
        written = writePendingOf(widget(k)) && written;
    return written;
}

PageStack *PageStack::of(const QWidget *widget)
{
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *stack = qobject_cast<PageStack *>(w))
            return stack;
    }
    return nullptr;
}
