#include "chip_button.h"

#include <QEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

// Between the icon and the label, as the style puts it.
constexpr int iconSpacing = 4;

} // namespace

ChipButton::ChipButton(const QString &label, QWidget *parent)
    : QPushButton(label, parent)
{ }

void ChipButton::setOwnToolTip(const QString &toolTip)
{
    m_ownToolTip = toolTip;
    updateToolTip();
}

QString ChipButton::shownText() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    // The room the style leaves for the label: inside the padding, beside the icon.
    int room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width();
    if (!option.icon.isNull())
        room -= option.iconSize.width() + iconSpacing;
    const QFontMetrics metrics(font());
    if (metrics.horizontalAdvance(text()) <= room)
        return text();
    return metrics.elidedText(text(), Qt::ElideRight, std::max(0, room - 1));
}

void ChipButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = shownText();
    painter.drawControl(QStyle::CE_PushButton, option);
}

void ChipButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    updateToolTip();
}

void ChipButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateToolTip();
}

void ChipButton::updateToolTip()
{
    const bool cut = shownText() != text();
    setToolTip(m_ownToolTip.isEmpty() && cut ? text() : m_ownToolTip);
}
