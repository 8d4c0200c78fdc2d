#pragma once

#include <QCoroTask>
#include <QString>

// Runs a task nobody waits for. Whatever it throws ends here and is only noted, as a warning
// that starts with `failure` (what went wrong, e.g. "The saved invoice … was not printed").
// The task must own what it uses: its caller may be gone before it ends.
QCoro::Task<void> detached(QCoro::Task<void> task, QString failure);
