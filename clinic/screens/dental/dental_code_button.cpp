/*
 * Builds the button of one dental code from the code table's label and colour. A click runs the
 * stored callback. The two mouse handlers share m_secondPress, so the second press of a double
 * click never reaches that callback.
 */
#include "dental_code_button.h"

#include "click_guard.h"
#include "dental_codes_data.h"
#include "dental_colors.h"
#include "text.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace DentalCodeDots {

QIcon dot(const QColor &color)
{
    QPixmap pixmap(20, 20);
    // A new pixmap holds undefined pixels, so it is cleared before the dot is painted.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(5, 5, 10, 10));
    return QIcon(pixmap);
}

} // namespace DentalCodeDots

CodeButton::CodeButton(const QString &code, std::function<void()> onPressed, QWidget *parent)
    : QPushButton(dentalLabel(code), parent)
    , code(code)
    , onPressed(std::move(onPressed))
{
    setObjectName(QStringLiteral("code_") + code);
    setProperty("kind", QStringLiteral("outlined"));
    setFont(bodyFont(13, 500));
    setCursor(Qt::PointingHandCursor);
    setAutoDefault(false);
    setIcon(DentalCodeDots::dot(dentalColor(code)));
    setIconSize(QSize(20, 20));
    ClickGuard::watch(this);
    connect(this, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a button without a callback ignores its
        // clicks.
        if (this->onPressed)
            this->onPressed();
    });
}

void CodeButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click: its release must not press the button again.
    m_secondPress = true;
    QPushButton::mouseDoubleClickEvent(event);
}

void CodeButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_secondPress) {
        m_secondPress = false;
        // The base handler is skipped here, so the button has to be lifted by hand; setDown does
        // not emit clicked.
        setDown(false);
        event->accept();
        return;
    }
    QPushButton::mouseReleaseEvent(event);
}
