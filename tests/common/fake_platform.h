#pragma once

#include "platform.h"

#include <functional>
#include <memory>

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

// Platform services that record what the program asked of them, for tests.

class FakeFilePicker : public FilePicker
{
public:
    QStringList openFiles(QWidget *, const QString &title, const QStringList &extensions, bool) override
    {
        titles << title;
        lastExtensions = extensions;
        return answer;
    }
    QStringList answer; // what the "user" picks
    QStringList titles;
    QStringList lastExtensions;
};

class FakeWebViews : public WebViews
{
public:
    QWebEngineView *create(QWidget *) override { return nullptr; }
};

class FakeNotifications : public DesktopNotifications
{
public:
    bool init(const QString &appName) override
    {
        initNames << appName;
        return available;
    }
    void show(const QString &title, const QString &body, std::function<void()> onClick) override
    {
        shown.append({ title, body });
        lastClick = std::move(onClick);
    }
    // Clicks the last notification shown.
    void click() const
    {
        if (lastClick)
            lastClick();
    }
    bool available = true;
    QStringList initNames;
    QList<QPair<QString, QString>> shown;
    std::function<void()> lastClick;
};

class FakePrintService : public PrintService
{
public:
    QList<PrinterRef> printers() override { return available; }
    std::optional<PrinterRef> pickPrinter(QWidget *) override { return picked; }
    bool printDirect(const PrinterRef &printer, const QString &jobName, const PageRenderer &) override
    {
        direct.append({ printer.url, jobName });
        return directWorks;
    }
    bool printWithDialog(QWidget *, const QString &jobName, const PageRenderer &) override
    {
        dialogJobs << jobName;
        return dialogAccepted;
    }
    QList<PrinterRef> available;
    std::optional<PrinterRef> picked;
    bool directWorks = true;
    bool dialogAccepted = true;
    QList<QPair<QString, QString>> direct; // printer url, job name
    QStringList dialogJobs;
};

class FakePreferences : public Preferences
{
public:
    QVariant value(const QString &key, const QVariant &fallback) const override
    {
        return values.value(key, fallback);
    }
    void setValue(const QString &key, const QVariant &value) override { values.insert(key, value); }
    QVariantMap values;
};

class FakeSqliteChannel : public SqliteChannel
{
public:
    QString databaseFolder() const override { return folder; }
    QString folder;
};

class FakeUrlOpener : public UrlOpener
{
public:
    bool open(const QUrl &url) override
    {
        opened << url;
        return works;
    }
    bool works = true;
    QList<QUrl> opened;
};

// Registers a fresh set of fakes in the host's order and gives access to them. The registry
// keeps ownership; the pointers stay valid until the next install or Platform::reset().
struct FakePlatform
{
    FakeFilePicker *files = nullptr;
    FakeWebViews *webViews = nullptr;
    FakeNotifications *notifications = nullptr;
    FakePrintService *printing = nullptr;
    FakePreferences *preferences = nullptr;
    FakeSqliteChannel *sqlite = nullptr;
    FakeUrlOpener *opener = nullptr;

    static FakePlatform install()
    {
        Platform::reset();
        FakePlatform fakes;
        auto files = std::make_unique<FakeFilePicker>();
        auto webViews = std::make_unique<FakeWebViews>();
        auto notifications = std::make_unique<FakeNotifications>();
        auto printing = std::make_unique<FakePrintService>();
        auto preferences = std::make_unique<FakePreferences>();
        auto sqlite = std::make_unique<FakeSqliteChannel>();
        auto opener = std::make_unique<FakeUrlOpener>();
        fakes.files = files.get();
        fakes.webViews = webViews.get();
        fakes.notifications = notifications.get();
        fakes.printing = printing.get();
        fakes.preferences = preferences.get();
        fakes.sqlite = sqlite.get();
        fakes.opener = opener.get();
        Platform::registerFilePicker(std::move(files));
        Platform::registerWebViews(std::move(webViews));
        Platform::registerNotifications(std::move(notifications));
        Platform::registerPrinting(std::move(printing));
        Platform::registerPreferences(std::move(preferences));
        Platform::registerSqlite(std::move(sqlite));
        Platform::registerUrlOpener(std::move(opener));
        return fakes;
    }
};
