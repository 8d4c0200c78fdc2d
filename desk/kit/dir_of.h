#pragma once

#include <QString>

// The direction a free text is shown in: right-to-left when it holds any character of the
// Arabic block (U+0600 to U+06FF), left-to-right otherwise (the empty text included).
Qt::LayoutDirection dirOf(const QString &text);
