#pragma once

class QAbstractButton;
class QWidget;

// Keeps the second click of a double click from landing on something else. A click on an
// action often changes the layout around it: a button hides, rows re-order, a section moves
// up, a sheet opens. The second click of a double click then lands on whatever took the
// place under the pointer. After a click on an armed source, a press at that spot within
// the double-click interval (QApplication::doubleClickInterval) is swallowed, with the rest
// of that click, unless it lands on the source itself.
//
// The kit's buttons and table rows, and every menu's entries, arm the guard; a screen's own
// clickable widget calls arm() from its click handler, or watch() for a button.
namespace ClickGuard {
// Arms the guard on every click of the button.
void watch(QAbstractButton *button);
// Arms the guard for the mouse click that source is handling now (nothing for a click made
// with the keyboard).
void arm(QWidget *source);
} // namespace ClickGuard
