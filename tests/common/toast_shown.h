#pragma once

#include "toast.h"

#include <QString>
#include <QWidget>

// The toast shown over a window as a test reads it: its message (empty when none is shown)
// and whether it tells of an error.
inline QString toastShownIn(QWidget *window)
{
    const ToastBar *bar = ToastBar::current(window);
    return bar ? bar->message() : QString();
}

inline bool errorToastShownIn(QWidget *window)
{
    const ToastBar *bar = ToastBar::current(window);
    return bar && bar->isError();
}
