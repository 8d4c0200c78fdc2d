#pragma once

#include <functional>

#include <QList>
#include <QString>

class Desk;
class QWidget;

// The one-time costs of a page's kinds of widget, paid while the program is idle after the
// shell's first paint rather than by the first opening of that page: the first widget of a
// kind styled by the application's style sheet, its texts shaped in their fonts for the first
// time, its icons drawn and the memory it needs taken from the system. A warm-up is a list of
// steps; each builds, in a host widget that is never shown, widgets of the kinds a page shows.
// After the shell has painted, each step runs in a turn of the event loop of its own; its
// widgets are styled and laid out in the next turn, drawn into a small image a band at a time
// in the turns after (a band per turn) and deleted in the last, so that input waiting in
// between is not held up long. Nothing of
// it is seen and nothing is written to the store.
class WarmWidgets
{
public:
    // Builds widgets into host (a top-level widget that is never shown, with a vertical layout
    // and about the size of the shell's page area) from the desk's data; it must not write.
    using Step = std::function<void(QWidget *host, Desk &desk)>;

    // The warm-up name, run by shells whose desk wants it (its module may be off). Set once at
    // start.
    static void warmUp(const QString &name, QList<Step> steps, std::function<bool(Desk &)> wanted);
    // Forgets the warm-ups warmUp() set (tests).
    static void forgetWarmUps();
    // Runs every warm-up anchor's desk wants, once anchor (or anything in it) has been painted.
    static void warmAfterFirstPaint(QWidget *anchor, Desk &desk);
    // A warm-up waits for its shell's first paint or still runs.
    static bool isWarming();
};
