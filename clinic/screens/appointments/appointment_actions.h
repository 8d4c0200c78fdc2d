#pragma once

#include "clinic/day_row.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

class Clinic;
class QWidget;

// The next steps on one appointment that the queue cards and the grid's menu offer, by status
// and role, and running one of them with its failure shown as an error toast.
namespace AppointmentActions {
// The board's colour of a status, and its label.
QColor statusColor(const QString &status);
QString statusLabel(const QString &status);

// The card's one action button for a status: (action, text), or an empty action.
QPair<QString, QString> cardButton(const QString &status, bool doctor);
// The card's menu: (action, text) in order.
QList<QPair<QString, QString>> cardMenu(const QString &status);
// The grid's menu for a row: (action, text) in order.
QList<QPair<QString, QString>> gridMenu(const DayRow &row, bool doctor);

// Runs an action ("file", "arrived", "in_room", "visit", "invoice", "wa", "no_show", "cancelled",
// "booked") on a row of the day shown. Steps after a wait happen only while context is still
// there.
void run(QWidget *context, Clinic &clinic, const DayRow &row, const QString &action, const QDate &shownDay);
} // namespace AppointmentActions
