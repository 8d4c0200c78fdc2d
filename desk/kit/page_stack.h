#pragma once

#include "pending_work.h"

#include <QStackedWidget>

// A stack of pages: the first page and the pages opened from it. Only the top page shows;
// going back removes the top page (deleted once control returns to the event loop, since it
// may still be running code of its own). A page with pending work (PendingWork) writes it
// before it is left.
class PageStack : public QStackedWidget, public PendingWork
{
    Q_OBJECT
public:
    explicit PageStack(QWidget *first = nullptr, QWidget *parent = nullptr);

    // Shows page above the current one and takes ownership of it.
    void push(QWidget *page);
    // Removes the top page once it has written its pending work; false (and nothing happens)
    // when it is the first page or its write failed. The page under it gets the focus back
    // where it had it.
    bool pop();
    int depth() const { return count(); }
    QWidget *top() const { return currentWidget(); }

    // Every page writes its pending work, the top one first; true when all of them did. A
    // refusal does not stop the pages below from writing theirs.
    bool writePending() override;

    // The stack that holds widget (directly or through its ancestors), or null.
    static PageStack *of(const QWidget *widget);

Q_SIGNALS:
    void pagesChanged();
};
