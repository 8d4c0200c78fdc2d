#include "clickguard.h"

#include "clock.h"

#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>

namespace {

// One left-button event as the guard remembers it.
struct Click
{
    QPointer<QWidget> widget;
    QPointF global;
    quint64 timestamp = 0; // the window system's time of the event
    qint64 at = 0; // the monotonic clock when the program handled it
};

// The application-wide filter behind ClickGuard. It sees every mouse event a widget receives
// before the widget does.
class Guard : public QObject
{
public:
    static Guard *instance()
    {
        static QPointer<Guard> guard;
        if (!guard && qApp) {
            guard = new Guard(qApp);
            qApp->installEventFilter(guard);
        }
        return guard;
    }

    void arm(QWidget *source)
    {
        // Only a mouse click arms: the release being handled now, on source or inside it.
        if (!source || !m_release || !m_release->widget)
            return;
        QWidget *receiver = m_release->widget;
        if (receiver != source && !source->isAncestorOf(receiver))
            return;
        if (!within(m_release->at, Clock::monotonicMs()))
            return;
        m_armed = *m_release;
        m_armed->widget = source;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return press(watched, static_cast<QMouseEvent *>(event));
        case QEvent::MouseMove:
            // The moves of a swallowed click go with it.
            if (m_swallowing && watched->isWidgetType() && event->spontaneous()
                && static_cast<QMouseEvent *>(event)->buttons() != Qt::NoButton) {
                event->accept();
                return true;
            }
            return false;
        case QEvent::MouseButtonRelease:
            return release(watched, static_cast<QMouseEvent *>(event));
        default:
            return false;
        }
    }

private:
    explicit Guard(QObject *parent)
        : QObject(parent)
    { }

    static bool within(qint64 from, qint64 to)
    {
        return to >= from && to - from <= QApplication::doubleClickInterval();
    }

    // A copy of an event already seen, on its way to a parent of the widget that ignored it.
    static bool same(const std::optional<Click> &seen, const QMouseEvent *mouse)
    {
        return seen && seen->timestamp == mouse->timestamp() && seen->global == mouse->globalPosition();
    }

    bool press(QObject *watched, QMouseEvent *mouse)
    {
        if (!watched->isWidgetType() || !mouse->spontaneous() || mouse->button() != Qt::LeftButton)
            return false;
        if (same(m_passed, mouse))
            return false;
        m_swallowing = false;
        if (landsElsewhere(static_cast<QWidget *>(watched), mouse)) {
            m_swallowing = true;
            mouse->accept();
            return true;
        }
        m_passed = Click { nullptr, mouse->globalPosition(), mouse->timestamp(), 0 };
        return false;
    }

    bool release(QObject *watched, QMouseEvent *mouse)
    {
        if (!watched->isWidgetType() || !mouse->spontaneous())
            return false;
        if (m_swallowing) {
            if (mouse->buttons() == Qt::NoButton)
                m_swallowing = false;
            mouse->accept();
            return true;
        }
        if (mouse->button() == Qt::LeftButton && !same(m_release, mouse)) {
            m_release = Click { static_cast<QWidget *>(watched), mouse->globalPosition(), mouse->timestamp(),
                                Clock::monotonicMs() };
        }
        return false;
    }

    // Whether a press comes within the double-click interval of the armed click, at its spot,
    // on anything but the source of that click.
    bool landsElsewhere(QWidget *target, const QMouseEvent *mouse)
    {
        if (!m_armed)
            return false;
        // The window system's times say how far apart the clicks were made; the program's own
        // clock covers events whose times do not tell (synthetic ones, a busy event loop).
        const bool byTimestamp = m_armed->timestamp != 0 && mouse->timestamp() != 0
            && within(qint64(m_armed->timestamp), qint64(mouse->timestamp()));
        if (!byTimestamp && !within(m_armed->at, Clock::monotonicMs())) {
            m_armed.reset();
            return false;
        }
        const QPointF moved = mouse->globalPosition() - m_armed->global;
        if (moved.manhattanLength() > QApplication::startDragDistance())
            return false;
        QWidget *source = m_armed->widget;
        return !(source && source->isVisible() && (target == source || source->isAncestorOf(target)));
    }

    std::optional<Click> m_release; // the last left-button release a widget received
    std::optional<Click> m_armed; // the click that armed the guard; widget is its source
    std::optional<Click> m_passed; // the last press let through
    bool m_swallowing = false; // a press was swallowed: its moves and release go too
};

} // namespace

namespace ClickGuard {

void watch(QAbstractButton *button)
{
    if (!button || !Guard::instance())
        return;
    QObject::connect(button, &QAbstractButton::clicked, button, [button] { arm(button); });
}

void arm(QWidget *source)
{
    if (Guard *guard = Guard::instance())
        guard->arm(source);
}

} // namespace ClickGuard
