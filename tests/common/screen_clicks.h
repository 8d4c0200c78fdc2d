#pragma once

#include <functional>

#include <QPoint>
#include <QPointer>
#include <QWidget>

// Clicks at a point of the screen, made as a user makes them: each press goes to the widget
// that is under the point at that moment (a sheet over the window included), and the rest of
// that click to the same widget. While the object lives the program's monotonic clock stands
// still, so that clicks made through it count as quick ones however slowly the machine runs;
// later() lets the double-click interval pass.
class ScreenClicks
{
public:
    explicit ScreenClicks(QWidget *window);
    ~ScreenClicks();
    ScreenClicks(const ScreenClicks &) = delete;
    ScreenClicks &operator=(const ScreenClicks &) = delete;

    // The centre of a widget, on the screen.
    static QPoint centreOf(const QWidget *widget);
    // The widget a press at this point of the screen reaches now.
    QWidget *under(QPoint global) const;

    void click(QPoint global);
    // A double click as the window system sends it: press, release, press, double click,
    // release. between runs after the first click: the program reacting before the second
    // press arrives.
    void doubleClick(QPoint global, const std::function<void()> &between = {});
    // A second click delivered the way QTest::mouseDClick sends it: a double-click event
    // without a press before it, then the release.
    void doubleClickEvent(QPoint global);
    // Lets more than the double-click interval pass on the program's clock.
    void later();

private:
    QPointer<QWidget> m_window;
    std::function<qint64()> m_savedClock;
    qint64 m_now = 1'000'000;
};
