/*
 * Prepares the head of a record page: add fills a row with buttons, and withActions puts that row
 * into the page's options.
 */
#include "clinic/screens/page_actions.h"

#include "buttons.h"
#include "theme.h"

#include <QLayout>
#include <QPushButton>

namespace PageActions {

DeskPageOptions withActions(QWidget *actions)
{
    DeskPageOptions options;
    options.actions = { actions };
    options.back = true;
    return options;
}

QPushButton *add(QWidget *row, const QString &text, const QString &icon, bool filled)
{
    QPushButton *button = filled ? Buttons::filled(text, row) : Buttons::outlined(text, row);
    if (!icon.isEmpty())
        Buttons::setIcon(button, icon, filled ? Theme::surface : Theme::text);
    // The row must already have its layout: layout() is null without one.
    row->layout()->addWidget(button);
    return button;
}

} // namespace PageActions
