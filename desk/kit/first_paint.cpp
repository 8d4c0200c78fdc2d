/*
 * An event filter on the whole application waits for the first paint event of the anchor or a
 * widget inside it, then runs the callback from a zero timer and lets the waiting object delete
 * itself.
 */
#include "first_paint.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace FirstPaintParts {

class Wait : public QObject
{
public:
    Wait(QWidget *anchor, QObject *context, std::function<void()> then)
        : QObject(context)
        , m_anchor(anchor)
        , m_then(std::move(then))
    {
        qApp->installEventFilter(this);
    }

    ~Wait() override
    {
        if (m_waiting)
            qApp->removeEventFilter(this);
    }

    Wait(const Wait &) = delete;
    Wait &operator=(const Wait &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_waiting && m_anchor && event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto *painted = static_cast<QWidget *>(watched);
            if (painted == m_anchor || m_anchor->isAncestorOf(painted)) {
                qApp->removeEventFilter(this);
                m_waiting = false;
                // The zero timer lets the current paint finish before the callback runs; as this
                // object is its context, destroying the object cancels the call.
                QTimer::singleShot(0, this, [this] {
                    // The callback is moved to the stack and deletion is posted first, so a
                    // callback that destroys the context, and this object with it, does not
                    // destroy the function being run.
                    const std::function<void()> then = std::move(m_then);
                    deleteLater();
                    then();
                });
            }
        }
        return false;
    }

private:
    QPointer<QWidget> m_anchor;
    std::function<void()> m_then;
    bool m_waiting = true;
};

} // namespace FirstPaintParts

void whenFirstPainted(QWidget *anchor, QObject *context, std::function<void()> then)
{
    if (anchor && context && then)
        new FirstPaintParts::Wait(anchor, context, std::move(then));
}
