/*
 * Sets an icon beside a message that takes the remaining width, over a background this widget
 * paints itself. Changing the message neither shows nor hides the box, even when the new text is
 * empty.
 */
#include "error_box.h"

#include "icon_view.h"
#include "text.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QPainter>

ErrorBox::ErrorBox(const QString &message, QWidget *parent)
    : QWidget(parent)
    , m_message(new Text(message, ts(13.5, { .c = Theme::danger, .w = 500 }), this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    // Aligned to the top so that the icon stays by the first line when the message wraps.
    row->addWidget(new IconView(QStringLiteral("error"), Theme::danger, 18, this), 0, Qt::AlignTop);
    m_message->setMode(Text::Mode::Wrap);
    row->addWidget(m_message, 1);
}

QString ErrorBox::message() const
{
    return m_message->text();
}

void ErrorBox::setMessage(const QString &message)
{
    m_message->setText(message);
}

void ErrorBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The painter's default pen would draw a thin outline around the box.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::errorTint);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}
