/*
 * Turns the vocabulary's colours into QColor for painting.
 */
#include "dental_colors.h"

QColor toColor(CodeColor color)
{
    // The alpha byte makes the colour opaque.
    return color.isValid() ? QColor::fromRgb(0xff000000u | color.rgb()) : QColor();
}

QColor dentalColor(const QVariant &code)
{
    return toColor(codeColor(code));
}
