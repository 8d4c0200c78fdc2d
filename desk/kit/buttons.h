#pragma once

#include <QColor>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QToolButton>

class QWidget;

// The theme's buttons. Every button of the kit is built here so that they look alike.
namespace Buttons {
// Primary-coloured button with white text (red when danger is true).
QPushButton *filled(const QString &text, QWidget *parent = nullptr, bool danger = false);
// Ink text on white with a thin border.
QPushButton *outlined(const QString &text, QWidget *parent = nullptr);
// Ink text, no border.
QPushButton *text(const QString &text, QWidget *parent = nullptr);
// Makes a button exactly height pixels high. (A fixed height alone does not hold: the theme's
// style sheet sets the minimum when it polishes the button.)
void setHeight(QPushButton *button, int height);
// Holds a button at the width of the widest of the texts it will show, so that a change of its
// text moves nothing beside it: gives the holder to place, which the button fills. (The button
// alone cannot keep a fixed width: the theme's style sheet sets its minimum when it polishes
// it.) Call after the button's icon and font are set.
QWidget *holdWidest(QPushButton *button, const QStringList &texts);
// Gives a button a leading icon of the set.
void setIcon(QPushButton *button, const QString &icon, const QColor &color);
// A square icon button in the muted colour with a tooltip.
QToolButton *icon(const QString &icon, const QString &toolTip, QWidget *parent = nullptr, int size = 20);
} // namespace Buttons
