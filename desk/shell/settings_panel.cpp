/*
 * Fixes the panels' width and measures their height at that same width.
 */
#include "settings_panel.h"

SettingsPanel::SettingsPanel(Desk &desk, const QString &title, QWidget *child, QWidget *trailing,
                             QWidget *parent)
    : Panel(title, child, trailing, QMargins(16, 14, 16, 16), parent)
    , m_desk(desk)
{
    setFixedWidth(width);
}

QSize SettingsPanel::sizeHint() const
{
    const int height = hasHeightForWidth() ? heightForWidth(width) : Panel::sizeHint().height();
    // A height of 0 or less is no usable answer, so Panel's own is taken.
    return { width, height > 0 ? height : Panel::sizeHint().height() };
}
