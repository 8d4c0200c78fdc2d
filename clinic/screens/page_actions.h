#pragma once

#include "desk_page.h"

class QPushButton;
class QString;
class QWidget;

// The head of a record page (a patient, a visit): a back button and a row of action buttons.
namespace PageActions {

// Page options with the back button and the given row of actions.
DeskPageOptions withActions(QWidget *actions);

// Adds an outlined (or filled) button to the row of actions; an empty icon leaves it without one.
QPushButton *add(QWidget *row, const QString &text, const QString &icon, bool filled = false);

} // namespace PageActions
