#pragma once

#include <QObject>

// What a page holds that is not stored yet (typed text), written before the page is left.
// The page stack asks its top page before going back, the shell asks an entry's pages before
// another entry shows, and the root view asks every page before they go (locking, another
// member, closing the window). A page whose write fails shows why and answers false: where
// the program can keep it, the page stays with everything typed.
class PendingWork
{
public:
    virtual ~PendingWork() = default;

    // Writes what changed since the page last read or stored it, nothing when nothing did.
    // True when nothing is left unwritten.
    virtual bool writePending() = 0;

    // Asks object when it holds pending work; true when it may be left.
    static bool writePendingOf(QObject *object)
    {
        auto *work = dynamic_cast<PendingWork *>(object);
        return !work || work->writePending();
    }
};
