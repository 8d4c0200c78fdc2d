#pragma once

#include <QCoroTask>
#include <QString>

// The first user-perceived character of a text: a whole letter with its marks, or a whole
// emoji (with its modifiers and joined parts); the empty text for an empty text.
QString firstCharacter(const QString &text);

// Runs an operation of the desk that nobody waits for; its failure is reported elsewhere
// (the sync card, the notices), so here it is only kept from escaping.
void runDetached(QCoro::Task<void> task);
