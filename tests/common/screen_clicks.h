#pragma once

#include <functional>

#include <QEvent>
#include <QPoint>
#include <QPointer>
#include <QWidget>

// Clicks at a point of the screen, made the way the window system delivers them: through the
// window, so that each press reaches the widget under the point at that moment (a sheet over
// the window included), the rest of the click goes to the widget that took the press, and two
// presses close in time make a double click. The events carry the window system's times:
// clicks made through one object follow each other within the double-click interval unless
// later() lets it pass; clicks made before and after it come later than that.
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
    // A double click: press, release, press, release, the second press within the interval.
    // between runs after the first click, before the second press arrives: the program turning
    // its event loop (redrawing after the first click) in between.
    void doubleClick(QPoint global, const std::function<void()> &between = {});
    // Lets more than the double-click interval pass.
    void later();

private:
    void send(QPoint global, QEvent::Type type);

    QPointer<QWidget> m_window;
};
