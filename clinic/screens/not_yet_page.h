#pragma once

class QString;
class QWidget;

// The page shown for a screen that is not part of this version yet; with back, its head has
// the back button of a page pushed on the stack.
QWidget *notYetPage(const QString &title, const QString &icon, QWidget *parent, bool back = false);
