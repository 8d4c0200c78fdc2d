#pragma once

#include "platform.h"

// The Qt-backed platform services that the host program registers.

class QtFilePicker : public FilePicker
{
public:
    QCoro::Task<QStringList> openFiles(QWidget *parent, QString title, QStringList extensions,
                                       bool multiple) override;
    // The dialog's name filter: each extension in lower and upper case ("*.jpg *.JPG").
    static QString filterFor(const QStringList &extensions);
};

class QtWebViews : public WebViews
{
public:
    QWebEngineView *create(QWidget *parent) override;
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
