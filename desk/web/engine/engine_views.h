#pragma once

#include "platform.h"

// The web views of the web engine, as the web module gives them to the program.
class EngineWebViews : public WebViews
{
public:
    WebSiteView *createSite(const QUrl &origin, bool transparent, QWidget *parent) override;
    WebComponentView *createComponent(QWidget *parent) override;
};

// The module's one entry point, found by name when the program loads it: the module's views,
// which live as long as the process.
extern "C" Q_DECL_EXPORT WebViews *halvoraWebViews();
