#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

// Asks a yes/cancel question in a modal dialog over the window that holds context: the title,
// the body text and two buttons, "إلغاء" and the confirming one (red when danger is true).
// Completes with true only when the confirming button closed the dialog.
QCoro::Task<bool> confirm(QWidget *context, QString title, QString body, QString confirmText,
                          bool danger = false);
