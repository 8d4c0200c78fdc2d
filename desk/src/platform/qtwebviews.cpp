/*
 * Creates web engine views, which a given parent widget owns.
 */
#include "qtservices.h"

#include <QWebEngineView>

QWebEngineView *QtWebViews::create(QWidget *parent)
{
    auto *view = new QWebEngineView(parent);
    return view;
}
