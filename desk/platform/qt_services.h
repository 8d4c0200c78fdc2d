#pragma once

#include "platform.h"

#include <memory>

class QLibrary;

// The Qt-backed platform services that the host program registers.

class QtFilePicker : public FilePicker
{
public:
    QCoro::Task<QStringList> openFiles(QWidget *parent, QString title, QStringList extensions,
                                       bool multiple) override;
    // The dialog's name filter: each extension in lower and upper case ("*.jpg *.JPG").
    static QString filterFor(const QStringList &extensions);
};

// The views of the web module (libhalvora-web, beside the App library), which is loaded on
// the first view asked for, so that starting the program loads no web engine. Without the
// module every view is nullptr and the pages say that they cannot show.
class QtWebViews : public WebViews
{
public:
    // module: the module's file (without prefix and suffix); empty: beside the App library,
    // or else beside the executable.
    explicit QtWebViews(QString module = {});
    ~QtWebViews() override;

    WebSiteView *createSite(const QUrl &origin, bool transparent, QWidget *parent) override;
    WebComponentView *createComponent(QWidget *parent) override;
    // The module's views, loading it on the first call; null when it cannot be loaded.
    WebViews *module();

private:
    static QStringList moduleCandidates();

    const QString m_module;
    std::unique_ptr<QLibrary> m_library;
    WebViews *m_views = nullptr;
    bool m_tried = false;
};

// Stands in until the session's notification service is available: shows nothing.
class NoNotifications : public DesktopNotifications
{
public:
    bool init(const QString &) override { return false; }
    void show(const QString &, const QString &, std::function<void()>) override { }
};

class QtPrintService : public PrintService
{
public:
    QList<PrinterRef> printers() override;
    QCoro::Task<std::optional<PrinterRef>> pickPrinter(QWidget *parent) override;
    PrintResult printDirect(const PrinterRef &printer, const QString &jobName,
                            const PageRenderer &render) override;
    QCoro::Task<PrintResult> printWithDialog(QWidget *parent, QString jobName, PageRenderer render) override;
    QCoro::Task<std::unique_ptr<QPrinter>> printDialog(QWidget *parent, QString jobName) override;
};

class QtPreferences : public Preferences
{
public:
    QVariant value(const QString &key, const QVariant &fallback) const override;
    void setValue(const QString &key, const QVariant &value) override;
};

class QtSqliteChannel : public SqliteChannel
{
public:
    QString databaseFolder() const override;
};

class QtUrlOpener : public UrlOpener
{
public:
    bool open(const QUrl &url) override;
};
