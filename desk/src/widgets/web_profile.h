#pragma once

#include <memory>

class QWebEngineProfile;
class QWidget;

// The browsing profile of the program's web views: one off-the-record profile per shell (or
// per window outside a shell), so that cookies and site storage live only as long as the
// signed-in member's shell. Each page holds a share, so the profile goes after its last page.
std::shared_ptr<QWebEngineProfile> webProfileFor(QWidget *widget);
