#pragma once

#include <functional>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class Desk;
class WebComponent;

// The web components a shell keeps warm: one of each kind (the gum chart, the 3D mouth),
// made once after the shell's first paint when the program is idle, its page and scripts
// loaded, and lent to the page that shows that kind, so that opening such a page costs only
// handing the patient's data to the component. The page gives its component back when it
// goes: the component waits out of sight, in this widget (a child of the shell placed
// outside its area, so that its pages keep drawing), and is lent again only once its page
// has cleared away everything the last page gave it (WebComponent::clear) and drawn itself
// so. A page that asks while its kind's component is lent or clearing gets a new component
// of its own, which goes with that page.
//
// Outside a shell, the window of the page holds the components.
class WarmComponents : public QWidget
{
    Q_OBJECT
public:
    // A kind of component: the notice it shows on a computer without a web view, and how a
    // new component of the kind loads its page.
    struct Kind
    {
        QString notice;
        std::function<void(WebComponent *)> load;
    };

    // The kinds a shell warms after its first paint, each with whether a shell of that desk
    // shows it at all (its module may be off). Set once at start.
    static void warmUp(const QString &name, Kind kind, std::function<bool(Desk &)> wanted);
    // Forgets the kinds warmUp() set (tests).
    static void forgetKinds();
    // Makes the component of every kind that anchor's desk wants, once anchor has been
    // painted and the program is idle, one kind per turn of the event loop.
    static void warmAfterFirstPaint(QWidget *anchor, Desk &desk);
    // Makes the warm component of the kind name for the shell (or window) of anchor now,
    // unless it has one.
    static void warm(QWidget *anchor, const QString &name, const Kind &kind);

    // A component of the kind name for a page, made parent's child and hidden: the warm one
    // when it is free, otherwise a new one that loads its page.
    static WebComponent *borrow(const QString &name, const Kind &kind, QWidget *parent);
    // Gives a borrowed component back as its page goes: the warm one is cleared and waits for
    // the next page; any other stays with the page and goes with it.
    static void giveBack(WebComponent *component);

    // The warm components of the shell (or window) widget is in; null before it has any.
    static WarmComponents *of(QWidget *widget);
    // The warm component of the kind name, lent or not; null when there is none.
    WebComponent *component(const QString &name) const;
    // The warm component of the kind name waits for a page.
    bool isFree(const QString &name) const;

Q_SIGNALS:
    // The warm component of the kind name is free again, its page cleared.
    void freed(const QString &name);

private:
    enum class State { free, lent, clearing };
    struct Slot
    {
        QString name;
        QPointer<WebComponent> component;
        State state = State::free;
    };

    explicit WarmComponents(QWidget *anchor);
    ~WarmComponents() override;
    static WarmComponents *orMake(QWidget *widget);
    Slot *slotOf(const QString &name);
    const Slot *slotOf(const QString &name) const;
    static WebComponent *make(const Kind &kind, QWidget *parent);
    void keep(Slot &slot);
    void cleared(const QString &name, bool reusable);

    QList<Slot> m_slots;
};
