/*
 * Lays out a placeholder in one column: an icon tile, a wrapped title, then a subtitle and an
 * action button if given. The equal stretches at both ends keep the group centred vertically.
 * Column spacing is zero and gaps are added by hand, so a part that is left out leaves no gap
 * behind.
 */
#include "emptystate.h"

#include "iconview.h"
#include "text.h"
#include "theme.h"

#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

class Tile : public QWidget
{
public:
    Tile(const QString &icon, QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(56, 56);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // A 26 px icon in the 56 px tile leaves 15 px on each side.
        layout->addWidget(new IconView(icon, Theme::secondary, 26, this), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::iconTile);
        painter.drawRoundedRect(rect(), 14, 14);
    }
};

} // namespace

EmptyState::EmptyState(const QString &icon, const QString &title, const QString &subtitle,
                       QPushButton *action, QWidget *parent)
    : QWidget(parent)
    , m_action(action)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new Tile(icon, this), 0, Qt::AlignHCenter);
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
    // A null action is allowed. Otherwise the button is moved under this widget, which then
    // deletes it along with its other children.
    if (action) {
        column->addSpacing(16);
        action->setParent(this);
        column->addWidget(action, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
}
