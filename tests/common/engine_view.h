#pragma once

#include "web/web_view.h"

#include <QWebEngineView>
#include <QWidget>

// The web engine's own view inside a view of the web module (a site or component view), for
// tests that look into its page; null without one.
inline QWebEngineView *engineOf(const QWidget *view)
{
    return view ? view->findChild<QWebEngineView *>() : nullptr;
}
