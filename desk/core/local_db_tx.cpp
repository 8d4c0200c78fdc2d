// LocalDb: transactions (nested as savepoints) and the change notifications they hold back.
#include "local_db_detail.h"
#include "turn_trace.h"

#include <utility>

void LocalDb::begin()
{
    exec(m_txDepth == 0 ? QStringLiteral("BEGIN") : QStringLiteral("SAVEPOINT tx%1").arg(m_txDepth));
    m_heldAtBegin.append(m_heldChange);
    ++m_txDepth;
}

void LocalDb::commit()
{
    if (m_txDepth == 0)
        throw DbError("commit without a transaction");
    if (m_txDepth > 1) {
        exec(QStringLiteral("RELEASE tx%1").arg(m_txDepth - 1));
        --m_txDepth;
        m_heldAtBegin.removeLast();
        return;
    }
    TurnTrace::mark("commit");
    exec(QStringLiteral("COMMIT")); // on failure the transaction stays open for the caller's rollback
    m_txDepth = 0;
    m_heldAtBegin.clear();
    const std::optional<ChangeSource> held = std::exchange(m_heldChange, std::nullopt);
    if (held) {
        TurnTrace::mark("change notices");
        Q_EMIT changed(*held);
    }
}

void LocalDb::rollback()
{
    if (m_txDepth == 0)
        return;
    const int depth = m_txDepth--;
    m_heldChange = m_heldAtBegin.takeLast();
    if (depth > 1) {
        exec(QStringLiteral("ROLLBACK TO tx%1").arg(depth - 1));
        exec(QStringLiteral("RELEASE tx%1").arg(depth - 1));
    } else if (!sqlite3_get_autocommit(m_db)) {
        exec(QStringLiteral("ROLLBACK"));
    }
}

void LocalDb::touch(ChangeSource source)
{
    if (m_txDepth > 0) {
        // A local write anywhere in the transaction makes the whole notification local.
        if (!m_heldChange || source == ChangeSource::Local)
            m_heldChange = source;
        return;
    }
    TurnTrace::mark("change notices");
    Q_EMIT changed(source);
}
