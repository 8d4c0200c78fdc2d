#pragma once

#include <functional>

class QObject;
class QWidget;

// Calls `then` once, in a turn of the event loop after `anchor` or anything in it was first
// painted (a window drawn all over by its parts gets no paint of its own). The wait belongs to
// `context`: when context goes first, `then` is never called.
void whenFirstPainted(QWidget *anchor, QObject *context, std::function<void()> then);
