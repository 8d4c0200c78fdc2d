/*
 * Filters the whole application's events until a widget of the window paints, then runs the action
 * from the event loop and deletes itself. The window owns the object, so the action does not run
 * if the window goes first.
 */
#include "firstpaint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

FirstPaint::FirstPaint(QWidget *window, std::function<void()> action)
    : QObject(window)
    , m_window(window)
    , m_action(std::move(action))
{
    // Any widget of the window may paint first: opaque pages cover the window itself.
    QCoreApplication::instance()->installEventFilter(this);
}

void FirstPaint::then(QWidget *window, std::function<void()> action)
{
    new FirstPaint(window, std::move(action));
}

bool FirstPaint::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && !m_painted && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == m_window) {
        m_painted = true;
        QCoreApplication::instance()->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            // Held in a local, so it outlives this object if the action deletes the window.
            const std::function<void()> action = std::move(m_action);
            deleteLater();
            action();
        });
    }
    return QObject::eventFilter(watched, event);
}
