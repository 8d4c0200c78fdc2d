#include "buttons.h"

#include "click_guard.h"
#include "icons.h"
#include "theme.h"

#include <QHBoxLayout>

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

QWidget *holdWidest(QPushButton *button, const QStringList &texts)
{
    button->ensurePolished();
    const QString shown = button->text();
    int widest = 0;
    for (const QString &text : texts) {
        button->setText(text);
        widest = qMax(widest, button->sizeHint().width());
    }
    button->setText(shown);
    widest = qMax(widest, button->sizeHint().width());

    auto *holder = new QWidget(button->parentWidget());
    auto *line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(button);
    holder->setFixedWidth(widest);
    holder->setSizePolicy(QSizePolicy::Fixed, button->sizePolicy().verticalPolicy());
    return holder;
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
