#include "web_warm.h"

#include "first_paint.h"
#include "platform.h"
#include "web_anchor.h"
#include "web_component.h"

#include <QTimer>

namespace WarmParts {

struct WarmKind
{
    QString name;
    WarmComponents::Kind kind;
    std::function<bool(Desk &)> wanted;
};

QList<WarmKind> &kinds()
{
    static QList<WarmKind> list;
    return list;
}

QList<WarmComponents *> &pools()
{
    static QList<WarmComponents *> list;
    return list;
}

// Once the anchor or anything in it has first been painted, warms the kinds its desk wants,
// one per turn of the event loop so that input waiting in between is not held up by all of them.
class FirstPaint : public QObject
{
public:
    FirstPaint(QWidget *anchor, Desk &desk)
        : QObject(anchor)
        , m_anchor(anchor)
        , m_desk(desk)
    {
        whenFirstPainted(anchor, this, [this] { warmFrom(0); });
    }

private:
    void warmFrom(qsizetype index)
    {
        const QList<WarmKind> &list = kinds();
        for (; index < list.size(); ++index) {
            const WarmKind &warm = list.at(index);
            if (warm.wanted && !warm.wanted(m_desk))
                continue;
            WarmComponents::warm(m_anchor, warm.name, warm.kind);
            QTimer::singleShot(0, this, [this, index] { warmFrom(index + 1); });
            return;
        }
        deleteLater();
    }

    QWidget *m_anchor;
    Desk &m_desk;
};

} // namespace WarmParts

void WarmComponents::warmUp(const QString &name, Kind kind, std::function<bool(Desk &)> wanted)
{
    QList<WarmParts::WarmKind> &list = WarmParts::kinds();
    list.removeIf([&name](const WarmParts::WarmKind &k) { return k.name == name; });
    list.append({ name, std::move(kind), std::move(wanted) });
}

void WarmComponents::forgetKinds()
{
    WarmParts::kinds().clear();
}

void WarmComponents::warmAfterFirstPaint(QWidget *anchor, Desk &desk)
{
    if (anchor && !WarmParts::kinds().isEmpty())
        new WarmParts::FirstPaint(anchor, desk);
}

void WarmComponents::warm(QWidget *anchor, const QString &name, const Kind &kind)
{
    WarmComponents *pool = orMake(anchor);
    if (!pool || pool->slotOf(name))
        return;
    WebComponent *made = pool->make(kind, pool);
    if (!made)
        return;
    made->setGeometry(pool->rect());
    made->show();
    pool->m_slots.append(Slot { name, made, State::free });
}

WebComponent *WarmComponents::borrow(const QString &name, const Kind &kind, QWidget *parent)
{
    if (WarmComponents *pool = orMake(parent)) {
        Slot *slot = pool->slotOf(name);
        if (!slot) {
            // The first of its kind here: made for this page, and kept once it comes back.
            WebComponent *made = pool->make(kind, parent);
            if (made) {
                made->hide();
                pool->m_slots.append(Slot { name, made, State::lent });
                return made;
            }
        } else if (slot->component && slot->state == State::free) {
            WebComponent *lent = slot->component;
            slot->state = State::lent;
            lent->hide();
            lent->setParent(parent);
            return lent;
        }
    }
    // A component of the page's own.
    auto *own = new WebComponent(kind.notice, parent);
    own->hide();
    if (own->hasView() && kind.load)
        kind.load(own);
    return own;
}

void WarmComponents::giveBack(WebComponent *component)
{
    if (!component)
        return;
    for (WarmComponents *pool : std::as_const(WarmParts::pools())) {
        for (Slot &slot : pool->m_slots) {
            if (slot.component == component && slot.state == State::lent) {
                pool->keep(slot);
                return;
            }
        }
    }
}

WarmComponents *WarmComponents::of(QWidget *widget)
{
    QWidget *anchor = WebAnchor::of(widget);
    for (WarmComponents *pool : std::as_const(WarmParts::pools())) {
        if (anchor && pool->parentWidget() == anchor)
            return pool;
    }
    return nullptr;
}

WebComponent *WarmComponents::component(const QString &name) const
{
    const Slot *slot = slotOf(name);
    return slot ? slot->component.data() : nullptr;
}

bool WarmComponents::isFree(const QString &name) const
{
    const Slot *slot = slotOf(name);
    return slot && slot->component && slot->state == State::free;
}

WarmComponents::WarmComponents(QWidget *anchor)
    : QWidget(anchor)
{
    setObjectName(QStringLiteral("warmComponents"));
    // Out of the shell's area but shown, so that the pages go on drawing (a hidden view
    // draws nothing, and a cleared page must have drawn itself cleared before it shows
    // again); disabled, so that neither the keyboard nor a click reaches them.
    const QSize size = anchor->size().expandedTo(QSize(1100, 680));
    setGeometry(-size.width() - 64, -size.height() - 64, size.width(), size.height());
    setEnabled(false);
    show();
    WarmParts::pools().append(this);
}

WarmComponents::~WarmComponents()
{
    WarmParts::pools().removeAll(this);
}

WarmComponents *WarmComponents::orMake(QWidget *widget)
{
    if (WarmComponents *pool = of(widget))
        return pool;
    QWidget *anchor = WebAnchor::of(widget);
    // Only where a web view can be made: elsewhere every component shows its notice.
    if (!anchor || !Platform::webViews())
        return nullptr;
    return new WarmComponents(anchor);
}

WarmComponents::Slot *WarmComponents::slotOf(const QString &name)
{
    // A component that went with its page (or its window) leaves no slot behind.
    m_slots.removeIf([&name](const Slot &slot) { return slot.name == name && !slot.component; });
    for (Slot &slot : m_slots) {
        if (slot.name == name)
            return &slot;
    }
    return nullptr;
}

const WarmComponents::Slot *WarmComponents::slotOf(const QString &name) const
{
    for (const Slot &slot : m_slots) {
        if (slot.name == name)
            return &slot;
    }
    return nullptr;
}

WebComponent *WarmComponents::make(const Kind &kind, QWidget *parent)
{
    auto *made = new WebComponent(kind.notice, parent);
    if (!made->hasView()) {
        delete made;
        return nullptr;
    }
    if (kind.load)
        kind.load(made);
    return made;
}

void WarmComponents::keep(Slot &slot)
{
    WebComponent *component = slot.component;
    // Nothing the last page connected hears this component any more.
    QObject::disconnect(component, &WebComponent::received, nullptr, nullptr);
    QObject::disconnect(component, &WebComponent::ready, nullptr, nullptr);
    QObject::disconnect(component, &WebComponent::loadFinished, nullptr, nullptr);
    QObject::disconnect(component, &WebComponent::printed, nullptr, nullptr);
    QObject::disconnect(component, &WebComponent::cleared, nullptr, nullptr);
    component->setParent(this);
    component->setGeometry(rect());
    component->show();
    slot.state = State::clearing;
    const QString name = slot.name;
    connect(
        component, &WebComponent::cleared, this, [this, name](bool reusable) { cleared(name, reusable); },
        Qt::SingleShotConnection);
    component->clear();
}

void WarmComponents::cleared(const QString &name, bool reusable)
{
    Slot *slot = slotOf(name);
    if (!slot || slot->state != State::clearing)
        return;
    if (!reusable) {
        // A page that cannot clear itself is not lent again.
        if (slot->component)
            slot->component->deleteLater();
        m_slots.removeIf([&name](const Slot &s) { return s.name == name; });
        return;
    }
    slot->state = State::free;
    Q_EMIT freed(name);
}
