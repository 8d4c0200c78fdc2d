#pragma once

#include "dental_codes_data.h"

#include <QColor>
#include <QVariant>

// The dental vocabulary's colours as the charts, the plan and the history paint them.

// A code colour as a QColor; an invalid QColor for no colour.
QColor toColor(CodeColor color);
// The colour of a code, #64748b when it is not in the table.
QColor dentalColor(const QVariant &code);
