#include "alerts.h"

#include "platform.h"

#include <utility>

namespace {
struct AlertsState
{
    bool tried = false; // a failed set-up is not tried again in this run
    bool setUp = false;
    bool deferred = false; // set-ups wait for setUpDeferred
    QString deferredName; // the application name of a set-up that waits
    std::function<void()> onClick;
};

AlertsState &state()
{
    static AlertsState value;
    return value;
}
} // namespace

void Alerts::init(const QString &appName)
{
    auto &st = state();
    if (st.deferred) {
        if (st.deferredName.isNull())
            st.deferredName = appName;
        return;
    }
    if (st.tried)
        return;
    st.tried = true;
    try {
        DesktopNotifications *service = Platform::notifications();
        st.setUp = service && service->init(appName);
    } catch (...) {
        st.setUp = false;
    }
}

void Alerts::deferSetUp()
{
    state().deferred = true;
}

void Alerts::setUpDeferred()
{
    auto &st = state();
    if (!st.deferred)
        return;
    st.deferred = false;
    const QString name = std::exchange(st.deferredName, QString());
    if (!name.isNull())
        init(name);
}

void Alerts::show(const QString &title, const QString &body)
{
    if (!state().setUp)
        return;
    try {
        DesktopNotifications *service = Platform::notifications();
        if (!service)
            return;
        service->show(title, body, [] {
            // Read the handler at click time: it may be set after the notification went out.
            if (const auto &handler = state().onClick)
                handler();
        });
    } catch (const std::exception &error) {
        qWarning("A desktop notification could not be shown: %s", error.what());
    } catch (...) {
        qWarning("A desktop notification could not be shown: unknown failure");
    }
}

void Alerts::setClickHandler(std::function<void()> handler)
{
    state().onClick = std::move(handler);
}

bool Alerts::isSetUp()
{
    return state().setUp;
}

void Alerts::reset()
{
    state() = AlertsState {};
}
