/*
 * Stacks the parts in one column between two equal stretches, which keep the group in the vertical
 * middle. The column's own spacing is zero and each gap is added together with the part below it,
 * so a missing subtitle or button leaves no empty gap behind.
 */
#include "empty_state.h"

#include "icon_tile.h"
#include "text.h"
#include "theme.h"

#include <QPushButton>
#include <QVBoxLayout>

EmptyState::EmptyState(const QString &icon, const QString &title, const QString &subtitle,
                       QPushButton *action, QWidget *parent)
    : QWidget(parent)
    , m_action(action)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new IconTile(icon, 56, 26, 14, this), 0, Qt::AlignHCenter);
    column->addSpacing(14);
    auto *titleText = new Text(title, ts(16, { .w = 600 }), this);
    titleText->setAlign(Text::Align::Center);
    titleText->setMode(Text::Mode::Wrap);
    column->addWidget(titleText);
    if (!subtitle.isEmpty()) {
        column->addSpacing(6);
        auto *sub = new Text(subtitle, ts(13.5, { .c = Theme::secondary }), this);
        sub->setAlign(Text::Align::Center);
        sub->setMode(Text::Mode::Wrap);
        column->addWidget(sub);
    }
    if (action) {
        column->addSpacing(16);
        // From here on this widget owns the button and deletes it with itself, whatever parent it
        // had before.
        action->setParent(this);
        column->addWidget(action, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
}
