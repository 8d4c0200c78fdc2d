/*
 * Gathers the texts of Qt messages above info level while a WarningLog lives. The constructor
 * installs record as the handler and keeps the one it replaced; record appends under the mutex,
 * then hands the message on; the destructor puts the kept handler back. The static handler finds
 * its object through current, so the mutex guards that pointer as well as the lines.
 */
#include "warning_log.h"

#include <cstdio>

#include <QMutexLocker>

namespace {
// Guards the log in use and its lines: warnings may come from worker threads.
QMutex &guard()
{
    static QMutex mutex;
    return mutex;
}
WarningLog *current = nullptr;
} // namespace

WarningLog::WarningLog()
{
    const QMutexLocker lock(&guard());
    Q_ASSERT(!current);
    current = this;
    m_previous = qInstallMessageHandler(&WarningLog::record);
}

WarningLog::~WarningLog()
{
    const QMutexLocker lock(&guard());
    qInstallMessageHandler(m_previous);
    current = nullptr;
}

QStringList WarningLog::lines() const
{
    const QMutexLocker lock(&guard());
    return m_lines;
}

bool WarningLog::has(const QStringList &texts) const
{
    const QStringList all = lines();
    for (const QString &line : all) {
        bool holdsAll = true;
        for (const QString &text : texts)
            holdsAll = holdsAll && line.contains(text);
        if (holdsAll)
            return true;
    }
    return false;
}

void WarningLog::clear()
{
    const QMutexLocker lock(&guard());
    m_lines.clear();
}

void WarningLog::record(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QtMessageHandler previous = nullptr;
    {
        const QMutexLocker lock(&guard());
        if (current) {
            if (type != QtDebugMsg && type != QtInfoMsg)
                current->m_lines << message;
            previous = current->m_previous;
        }
    }
    // Called after the lock is released: QMutex is not recursive, so a previous handler that logs
    // again would otherwise deadlock.
    if (previous)
        previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qUtf8Printable(message));
}
