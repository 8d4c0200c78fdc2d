/*
 * Adjusts the Fusion style through a proxy: a few hints get fixed answers, focus frames are left
 * out, and everything else passes to the base style.
 */
#include "deskstyle.h"

#include <QMenu>
#include <QStyleFactory>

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
        // Scroll bars stay in view instead of fading out when idle.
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
    // QTipLabel is private to Qt, so it is matched by class name. Translucency leaves the pixels
    // these popups do not paint see-through.
    if (qobject_cast<QMenu *>(widget) || widget->inherits("QTipLabel"))
        widget->setAttribute(Qt::WA_TranslucentBackground);
}

void DeskStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                              const QWidget *widget) const
{
    if (element == PE_FrameFocusRect)
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}
