#pragma once

#include <functional>

#include <QObject>

class QWidget;

// Runs an action once, right after a window has first painted (from a zero timer, so the
// painted frame is on screen by then): the place for start-up work that the first frame does
// not need.
class FirstPaint : public QObject
{
    Q_OBJECT
public:
    static void then(QWidget *window, std::function<void()> action);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FirstPaint(QWidget *window, std::function<void()> action);

    QWidget *m_window;
    std::function<void()> m_action;
    bool m_painted = false;
};
