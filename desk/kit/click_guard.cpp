#include "click_guard.h"

#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>

namespace {

// One left-button event as the guard remembers it.
struct Click
{
    QPointer<QWidget> widget;
    QPointF global;
    quint64 timestamp = 0; // the window system's time of the event
};

// The application-wide filter behind ClickGuard. It sees every mouse event a widget receives
// before the widget does. Times are the window system's: they say when the user clicked,
// however long the program took to handle the first click.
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
            if (m_swallowing && fromUser(watched, event)
                && static_cast<QMouseEvent *>(event)->buttons() != Qt::NoButton) {
                event->accept();
                return true;
            }
            return false;
        case QEvent::MouseButtonRelease:
            return release(watched, static_cast<QMouseEvent *>(event));
        case QEvent::KeyPress:
            // A button pressed with the keyboard after a click was not clicked with the mouse.
            if (event->spontaneous())
                m_release.reset();
            return false;
        default:
            return false;
        }
    }

private:
    explicit Guard(QObject *parent)
        : QObject(parent)
    { }

    // Whether a widget receives a mouse event the user made. Qt hands the events of an open
    // popup (a menu) to it as copies that are not marked as coming from the window system.
    static bool fromUser(QObject *watched, const QEvent *event)
    {
        if (!watched->isWidgetType())
            return false;
        return event->spontaneous() || static_cast<QWidget *>(watched)->window()->windowType() == Qt::Popup;
    }

    // A copy of the event last seen, on its way to a parent of the widget that ignored it.
    static bool same(const std::optional<Click> &seen, const QMouseEvent *mouse)
    {
        return seen && seen->timestamp == mouse->timestamp() && seen->global == mouse->globalPosition();
    }

    bool press(QObject *watched, QMouseEvent *mouse)
    {
        if (!fromUser(watched, mouse) || mouse->button() != Qt::LeftButton)
            return false;
        // The double-click event that follows a press goes the way of that press.
        if (mouse->type() == QEvent::MouseButtonDblClick && m_swallowing) {
            mouse->accept();
            return true;
        }
        if (same(m_press, mouse))
            return false;
        m_press = Click { nullptr, mouse->globalPosition(), mouse->timestamp() };
        m_releaseSeen.reset();
        m_swallowing = landsElsewhere(static_cast<QWidget *>(watched), mouse);
        if (m_swallowing)
            mouse->accept();
        return m_swallowing;
    }

    bool release(QObject *watched, QMouseEvent *mouse)
    {
        if (!fromUser(watched, mouse))
            return false;
        m_press.reset();
        if (m_swallowing) {
            if (mouse->buttons() == Qt::NoButton)
                m_swallowing = false;
            mouse->accept();
            return true;
        }
        if (mouse->button() != Qt::LeftButton || same(m_releaseSeen, mouse))
            return false;
        m_releaseSeen = Click { nullptr, mouse->globalPosition(), mouse->timestamp() };
        m_release = Click { static_cast<QWidget *>(watched), mouse->globalPosition(), mouse->timestamp() };
        // A menu closes on the click that picks an entry and leaves whatever lay below it under
        // the pointer: the pick arms the guard like a button's click.
        if (auto *menu = qobject_cast<QMenu *>(watched)) {
            const QAction *entry = menu->actionAt(mouse->position().toPoint());
            if (entry && entry->isEnabled() && !entry->isSeparator() && !entry->menu())
                m_armed = m_release;
        }
        return false;
    }

    // Whether a press comes within the double-click interval of the armed click, at its spot,
    // on anything but the source of that click.
    bool landsElsewhere(QWidget *target, const QMouseEvent *mouse)
    {
        if (!m_armed)
            return false;
        const quint64 from = m_armed->timestamp;
        const quint64 to = mouse->timestamp();
        if (to < from || to - from > quint64(QApplication::doubleClickInterval())) {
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
    std::optional<Click> m_press; // the press of the click under way
    std::optional<Click> m_releaseSeen; // the release that ended it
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
