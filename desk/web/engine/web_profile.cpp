#include "web_profile.h"

#include "web/web_anchor.h"

#include <QObject>
#include <QWebEngineProfile>
#include <QWidget>

namespace {

// Keeps the anchor's share of its profile; goes with the anchor.
class ProfileShare : public QObject
{
public:
    ProfileShare(std::shared_ptr<QWebEngineProfile> profile, QObject *anchor)
        : QObject(anchor)
        , profile(std::move(profile))
    {
        setObjectName(QStringLiteral("webProfileShare"));
    }
    const std::shared_ptr<QWebEngineProfile> profile;
};

} // namespace

std::shared_ptr<QWebEngineProfile> webProfileFor(QWidget *widget)
{
    QWidget *anchor = WebAnchor::of(widget);
    if (!anchor)
        return std::shared_ptr<QWebEngineProfile>(new QWebEngineProfile);
    for (QObject *child : anchor->children()) {
        if (child->objectName() == QLatin1String("webProfileShare")) {
            if (auto *share = dynamic_cast<ProfileShare *>(child))
                return share->profile;
        }
    }
    // A profile without a storage name keeps nothing on disk.
    auto profile = std::shared_ptr<QWebEngineProfile>(new QWebEngineProfile);
    new ProfileShare(profile, anchor);
    return profile;
}
