/*
 * Hands the program its site and component views from one factory object, built on the first
 * halvoraWebViews() call and shared by later ones.
 */
#include "engine_views.h"

#include "component_view.h"
#include "site_view.h"

WebSiteView *EngineWebViews::createSite(const QUrl &origin, bool transparent, QWidget *parent)
{
    return new SiteView(origin, transparent, parent);
}

WebComponentView *EngineWebViews::createComponent(QWidget *parent)
{
    return new ComponentView(parent);
}

WebViews *halvoraWebViews()
{
    static EngineWebViews views;
    return &views;
}
