#pragma once

#include "theme.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The program's icon set: simple stroked SVG drawings under ":/icons", drawn in any colour
// at any size (so they stay crisp on every screen).
namespace Icons {
// An icon by name ("search", "bell", ...) drawn in the given colour; disabled icons in the
// hint colour.
QIcon icon(const QString &name, const QColor &color = Theme::muted);
// The icon drawn into a pixmap of size × size logical pixels for a device pixel ratio.
QPixmap pixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio = 1.0);
// Whether an icon of that name exists.
bool exists(const QString &name);
} // namespace Icons
