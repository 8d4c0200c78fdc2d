#include "screen_clicks.h"

#include <QApplication>
#include <QTest>
#include <QWindow>

ScreenClicks::ScreenClicks(QWidget *window)
    : m_window(window)
{
    // Clicks made before are not part of these.
    later();
}

ScreenClicks::~ScreenClicks()
{
    // Nor are these part of the clicks made after.
    later();
}

QPoint ScreenClicks::centreOf(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

QWidget *ScreenClicks::under(QPoint global) const
{
    if (!m_window)
        return nullptr;
    QWidget *child = m_window->childAt(m_window->mapFromGlobal(global));
    return child ? child : m_window.data();
}

void ScreenClicks::send(QPoint global, QEvent::Type type)
{
    if (!m_window || !m_window->windowHandle())
        return;
    QWindow *window = m_window->windowHandle();
    const bool press = type == QEvent::MouseButtonPress;
    // The clock QTest's own mouse events run on, moved on by a millisecond per event.
    QTest::lastMouseTimestamp += 1;
    qt_handleMouseEvent(window, window->mapFromGlobal(global), global, press ? Qt::LeftButton : Qt::NoButton,
                        Qt::LeftButton, type, Qt::NoModifier, QTest::lastMouseTimestamp);
    QTestPrivate::qtestMouseButtons = press ? Qt::LeftButton : Qt::NoButton;
}

void ScreenClicks::click(QPoint global)
{
    send(global, QEvent::MouseButtonPress);
    send(global, QEvent::MouseButtonRelease);
}

void ScreenClicks::doubleClick(QPoint global, const std::function<void()> &between)
{
    click(global);
    if (between)
        between();
    click(global);
}

void ScreenClicks::later()
{
    QTest::lastMouseTimestamp += QApplication::doubleClickInterval() + 1;
}
