#include "web_profile.h"

#include "shell.h"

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

QWidget *anchorOf(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<DeskShell *>(w))
            return w;
    }
    return widget ? widget->window() : nullptr;
}

} // namespace

std::shared_ptr<QWebEngineProfile> webProfileFor(QWidget *widget)
{
    QWidget *anchor = anchorOf(widget);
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
