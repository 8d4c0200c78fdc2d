#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

// Walks every visible text of a window (the kit's Text, QLabel, QAbstractButton and QLineEdit)
// and lists the ones that do not show whole: a text cut with an ellipsis, a label or button
// narrower than its text, a wrapped text shorter than its lines, an input narrower than what
// it holds, or a widget whose side lies outside what its parents show. A widget (or one of its
// parents) whose property "mayElide" is true is left out: a name that may be cut where it
// stands. Each entry names the widget's class, its object name (or its parent's), the text,
// and its width against the width it needs.
QStringList cutTexts(QWidget *window);

// The same walk at each size: the window is resized, laid out, and walked; the entries are
// prefixed with the size.
QStringList cutTextsAtSizes(QWidget *window, const QList<QSize> &sizes);

// The program's smallest window and its usual size.
QList<QSize> programSizes();
