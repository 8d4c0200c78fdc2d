#pragma once

class QWidget;

// Scrolls the scroll areas that hold widget, innermost first, so that it shows with margin
// pixels around it. Layouts that wait to run are run first, so a widget that has just been
// shown (a box opening under an input) is scrolled to where it is placed.
void ensureVisible(QWidget *widget, int margin = 8);
