#include "desk_style.h"

#include "focus_ring.h"

#include <QMenu>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolButton>

DeskStyle::DeskStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{ }

int DeskStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                         QStyleHintReturn *returnData) const
{
    switch (hint) {
    case SH_ToolTip_WakeUpDelay:
        return 400;
    case SH_ToolTip_FallAsleepDelay:
        return 2000;
    case SH_ScrollBar_Transient:
        return 0;
    case SH_DialogButtonBox_ButtonsHaveIcons:
        return 0;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

void DeskStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    if (qobject_cast<QMenu *>(widget) || widget->inherits("QTipLabel"))
        widget->setAttribute(Qt::WA_TranslucentBackground);
}

void DeskStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                              const QWidget *widget) const
{
    if (element == PE_FrameFocusRect) {
        // The theme's ring instead of the dotted rectangle, and only for keyboard focus. A
        // button's ring runs round the whole button; other controls ring the part they name
        // (a tab, a day of the calendar, a check box's label).
        if (!FocusRing::shows(widget))
            return;
        if (qobject_cast<const QPushButton *>(widget) || qobject_cast<const QToolButton *>(widget)) {
            const bool chip = widget->property("kind").toString() == QLatin1String("chip");
            FocusRing::paint(painter, QRectF(widget->rect()), chip ? 6 : 8);
        } else {
            FocusRing::paint(painter, QRectF(option->rect), 4);
        }
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}
