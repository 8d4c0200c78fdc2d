/*
 * Holds at most one service of each kind in a single process-wide registry that owns them. The
 * register functions go through put, which fills the slot and keeps the order list in step with
 * it. The getters lend plain pointers, valid only until that service is replaced or reset runs.
 * Preferences and the SQLite channel have no getter and show only as keys in registered.
 */
#include "platform.h"

namespace {
struct Registry
{
    std::unique_ptr<FilePicker> filePicker;
    std::unique_ptr<WebViews> webViews;
    std::unique_ptr<DesktopNotifications> notifications;
    std::unique_ptr<PrintService> printing;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<SqliteChannel> sqlite;
    std::unique_ptr<UrlOpener> urlOpener;
    QStringList order;
};

Registry &registry()
{
    // Built on first use, so a registration made while other statics are still being initialized
    // finds it ready.
    static Registry value;
    return value;
}

template<typename Service>
void put(std::unique_ptr<Service> &slot, std::unique_ptr<Service> service, const QString &key)
{
    slot = std::move(service);
    QStringList &order = registry().order;
    // A key is listed once, at its latest place: file_picker, printing, then file_picker again
    // leaves printing, file_picker. A null service empties the slot and drops the key.
    order.removeAll(key);
    if (slot)
        order << key;
}
} // namespace

void Platform::registerFilePicker(std::unique_ptr<FilePicker> service)
{
    put(registry().filePicker, std::move(service), QStringLiteral("file_picker"));
}

void Platform::registerWebViews(std::unique_ptr<WebViews> service)
{
    put(registry().webViews, std::move(service), QStringLiteral("web_view"));
}

void Platform::registerNotifications(std::unique_ptr<DesktopNotifications> service)
{
    put(registry().notifications, std::move(service), QStringLiteral("notifications"));
}

void Platform::registerPrinting(std::unique_ptr<PrintService> service)
{
    put(registry().printing, std::move(service), QStringLiteral("printing"));
}

void Platform::registerPreferences(std::unique_ptr<Preferences> service)
{
    put(registry().preferences, std::move(service), QStringLiteral("preferences"));
}

void Platform::registerSqlite(std::unique_ptr<SqliteChannel> service)
{
    put(registry().sqlite, std::move(service), QStringLiteral("sqlite"));
}

void Platform::registerUrlOpener(std::unique_ptr<UrlOpener> service)
{
    put(registry().urlOpener, std::move(service), QStringLiteral("url_launcher"));
}

FilePicker *Platform::filePicker()
{
    return registry().filePicker.get();
}

WebViews *Platform::webViews()
{
    return registry().webViews.get();
}

DesktopNotifications *Platform::notifications()
{
    return registry().notifications.get();
}

PrintService *Platform::printing()
{
    return registry().printing.get();
}

UrlOpener *Platform::urlOpener()
{
    return registry().urlOpener.get();
}

QStringList Platform::registered()
{
    return registry().order;
}

void Platform::reset()
{
    // The assignment destroys the registered services together with the order list.
    registry() = Registry {};
}
