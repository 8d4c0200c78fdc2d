#pragma once

#include <exception>

#include <QObject>

// One sync run in flight. Every caller of Desk::syncNow that arrives while it runs holds the
// same object and awaits finished(); the failure that ended the run, if any, is kept for them.
class SharedRun : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    bool done = false;
    std::exception_ptr failure;

    void finish(std::exception_ptr error)
    {
        failure = std::move(error);
        done = true;
        Q_EMIT finished();
    }

Q_SIGNALS:
    void finished();
};
