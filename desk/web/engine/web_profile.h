#pragma once

#include <memory>
#include <utility>

class QWebEngineProfile;
class QWidget;

// The browsing profile of the program's web views: one off-the-record profile per shell (or
// per window outside a shell), so that cookies and site storage live only as long as the
// signed-in member's shell. Each page holds a share, so the profile goes after its last page.
std::shared_ptr<QWebEngineProfile> webProfileFor(QWidget *widget);

// A page's share of its profile: as the page's first base it is built before the page and
// goes after it, so the profile always outlives its pages.
class ProfileHold
{
protected:
    explicit ProfileHold(std::shared_ptr<QWebEngineProfile> profile)
        : m_profile(std::move(profile))
    { }
    std::shared_ptr<QWebEngineProfile> m_profile;
};
