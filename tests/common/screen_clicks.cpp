#include "screen_clicks.h"

#include "clock.h"

#include <QApplication>
#include <QTest>

ScreenClicks::ScreenClicks(QWidget *window)
    : m_window(window)
    , m_savedClock(Clock::monotonicReplacement())
{
    Clock::setMonotonic([this] { return m_now; });
}

ScreenClicks::~ScreenClicks()
{
    Clock::setMonotonic(m_savedClock);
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

void ScreenClicks::click(QPoint global)
{
    QWidget *target = under(global);
    if (!target)
        return;
    QPointer<QWidget> alive(target);
    QTest::mousePress(target, Qt::LeftButton, {}, target->mapFromGlobal(global));
    if (alive)
        QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFromGlobal(global));
}

void ScreenClicks::doubleClick(QPoint global, const std::function<void()> &between)
{
    click(global);
    if (between)
        between();
    QWidget *target = under(global);
    if (!target)
        return;
    QPointer<QWidget> alive(target);
    const QPoint local = target->mapFromGlobal(global);
    QTest::mousePress(target, Qt::LeftButton, {}, local);
    if (alive)
        QTest::mouseDClick(target, Qt::LeftButton, {}, local);
    if (alive)
        QTest::mouseRelease(target, Qt::LeftButton, {}, local);
}

void ScreenClicks::doubleClickEvent(QPoint global)
{
    QWidget *target = under(global);
    if (!target)
        return;
    QPointer<QWidget> alive(target);
    const QPoint local = target->mapFromGlobal(global);
    QTest::mouseDClick(target, Qt::LeftButton, {}, local);
    if (alive)
        QTest::mouseRelease(target, Qt::LeftButton, {}, local);
}

void ScreenClicks::later()
{
    m_now += QApplication::doubleClickInterval() + 1;
}
