#pragma once

#include <QStackedWidget>

// A stack of pages: the first page and the pages opened from it. Only the top page shows;
// going back removes the top page (deleted once control returns to the event loop, since it
// may still be running code of its own).
class PageStack : public QStackedWidget
{
    Q_OBJECT
public:
    explicit PageStack(QWidget *first = nullptr, QWidget *parent = nullptr);

    // Shows page above the current one and takes ownership of it.
    void push(QWidget *page);
    // Removes the top page; false (and nothing happens) when it is the first page. The page
    // under it gets the focus back where it had it.
    bool pop();
    int depth() const { return count(); }
    QWidget *top() const { return currentWidget(); }

    // The stack that holds widget (directly or through its ancestors), or null.
    static PageStack *of(const QWidget *widget);

Q_SIGNALS:
    void pagesChanged();
};
