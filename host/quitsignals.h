#pragma once

#include <memory>

#include <QList>
#include <QObject>

class QSocketNotifier;

// Turns the stop signals into an ordinary quit: SIGTERM (what a log-out or a shutdown sends),
// SIGINT and SIGHUP (a terminal) end the event loop as closing the window does, so that the
// windows go and every page writes what it still holds before the program ends. The handler
// only writes the signal's number into a socket pair; the event loop reads it and quits.
// One watch at a time; the handlers that were there before come back when it goes.
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    // The signals watched.
    static const QList<int> &watched();
    // The handlers are in place (false when the socket pair could not be made).
    bool isWatching() const { return m_notifier != nullptr; }

Q_SIGNALS:
    // A stop signal arrived; the event loop is being asked to quit.
    void received(int signal);

private:
    void drain();

    struct Previous;
    std::unique_ptr<Previous> m_previous;
    int m_read = -1;
    int m_write = -1;
    QSocketNotifier *m_notifier = nullptr;
};
