#include "buttons.h"

#include "clickguard.h"
#include "icons.h"
#include "theme.h"

namespace {

QPushButton *make(const QString &text, const char *kind, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setProperty("kind", QString::fromLatin1(kind));
    button->setFont(bodyFont(14, 500));
    button->setCursor(Qt::PointingHandCursor);
    // Enter in a field of a dialog must never press a button by itself.
    button->setAutoDefault(false);
    button->setDefault(false);
    // The second click of a double click must not land on what this click put under the pointer.
    ClickGuard::watch(button);
    return button;
}

} // namespace

namespace Buttons {

QPushButton *filled(const QString &text, QWidget *parent, bool danger)
{
    return make(text, danger ? "danger" : "filled", parent);
}

QPushButton *outlined(const QString &text, QWidget *parent)
{
    return make(text, "outlined", parent);
}

QPushButton *text(const QString &text, QWidget *parent)
{
    return make(text, "text", parent);
}

void setHeight(QPushButton *button, int height)
{
    // The style sheet's heights leave out the button's 1 px border.
    const int inner = height - 2;
    button->setStyleSheet(QStringLiteral("QPushButton { min-height: %1px; max-height: %1px; }").arg(inner));
    button->setFixedHeight(height);
}

void setIcon(QPushButton *button, const QString &icon, const QColor &color)
{
    button->setIcon(Icons::icon(icon, color));
    button->setIconSize(QSize(18, 18));
}

QToolButton *icon(const QString &icon, const QString &toolTip, QWidget *parent, int size)
{
    auto *button = new QToolButton(parent);
    button->setIcon(Icons::icon(icon, Theme::muted));
    button->setIconSize(QSize(size, size));
    button->setToolTip(toolTip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(size + 16, size + 16);
    ClickGuard::watch(button);
    return button;
}

} // namespace Buttons
