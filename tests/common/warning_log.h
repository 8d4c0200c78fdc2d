#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Records the program's warnings (qWarning and above) while it lives, for tests that check a
// failure was noted; every message still reaches the handler that was in place before, which
// comes back when this ends. One at a time.
class WarningLog
{
public:
    WarningLog();
    ~WarningLog();
    WarningLog(const WarningLog &) = delete;
    WarningLog &operator=(const WarningLog &) = delete;

    QStringList lines() const;
    // Whether some warning so far holds all of the texts.
    bool has(const QStringList &texts) const;
    void clear();

private:
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};
