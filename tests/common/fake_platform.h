#pragma once

#include "platform.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QBuffer>
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPdfWriter>
#include <QPrinter>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

// Platform services that record what the program asked of them, for tests.

class FakeFilePicker : public FilePicker
{
public:
    QCoro::Task<QStringList> openFiles(QWidget *, QString title, QStringList extensions, bool) override
    {
        titles << title;
        lastExtensions = extensions;
        co_return answer;
    }
    QStringList answer; // what the "user" picks
    QStringList titles;
    QStringList lastExtensions;
};

class FakeWebViews : public WebViews
{
public:
    WebSiteView *createSite(const QUrl &, bool, QWidget *) override { return nullptr; }
    WebComponentView *createComponent(QWidget *) override { return nullptr; }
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
        if (!showFailure.isEmpty())
            throw std::runtime_error(showFailure.toStdString());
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
    QString showFailure; // set: showing fails with this text
    QStringList initNames;
    QList<QPair<QString, QString>> shown;
    std::function<void()> lastClick;
};

// One print job as the fake printer received it: the PDF that a printer would have been sent.
struct FakePrintJob
{
    QString name; // the job name
    std::optional<PrinterRef> printer; // the saved printer of a direct print; none through the dialog
    QByteArray pdf;
};

// A printer that paints every job into a PDF it keeps. The dialogs answer at once, as set up.
class FakePrintService : public PrintService
{
public:
    enum class DialogAnswer { print, cancel, fail };

    QList<PrinterRef> printers() override { return available; }

    QCoro::Task<std::optional<PrinterRef>> pickPrinter(QWidget *) override
    {
        ++pickDialogs;
        co_return picked;
    }

    PrintResult printDirect(const PrinterRef &printer, const QString &jobName,
                            const PageRenderer &render) override
    {
        directTries.append({ printer.url, jobName });
        if (!directFailure.isEmpty())
            return { PrintOutcome::failed, directFailure };
        return paint(jobName, printer, render);
    }

    QCoro::Task<PrintResult> printWithDialog(QWidget *, QString jobName, PageRenderer render) override
    {
        dialogJobs << jobName;
        switch (dialogAnswer) {
        case DialogAnswer::cancel:
            co_return PrintResult { PrintOutcome::cancelled, {} };
        case DialogAnswer::fail:
            co_return PrintResult { PrintOutcome::failed, dialogFailure };
        case DialogAnswer::print:
            break;
        }
        co_return paint(jobName, std::nullopt, render);
    }

    // A printer that writes a PDF file into this fake's folder (dialogPdfs lists the files).
    QCoro::Task<std::unique_ptr<QPrinter>> printDialog(QWidget *, QString jobName) override
    {
        dialogJobs << jobName;
        switch (dialogAnswer) {
        case DialogAnswer::cancel:
            co_return std::unique_ptr<QPrinter>();
        case DialogAnswer::fail:
            throw PrintError(dialogFailure);
        case DialogAnswer::print:
            break;
        }
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setDocName(jobName);
        printer->setOutputFormat(QPrinter::PdfFormat);
        const QString file = folder.filePath(QStringLiteral("dialog-%1.pdf").arg(dialogPdfs.size() + 1));
        printer->setOutputFileName(file);
        dialogPdfs << file;
        co_return printer;
    }

    QList<PrinterRef> available;
    std::optional<PrinterRef> picked; // what the printer-choice dialog answers
    int pickDialogs = 0;
    QString directFailure; // set: the saved printer fails with this reason
    DialogAnswer dialogAnswer = DialogAnswer::print;
    QString dialogFailure = QStringLiteral("الطابعة لا تستجيب.");
    QList<QPair<QString, QString>> directTries; // printer url, job name
    QStringList dialogJobs;
    QList<FakePrintJob> jobs; // printed jobs, in order
    QStringList dialogPdfs;

private:
    PrintResult paint(const QString &jobName, const std::optional<PrinterRef> &printer,
                      const PageRenderer &render)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&buffer);
            writer.setTitle(jobName);
            try {
                render(writer);
            } catch (const PrintError &error) {
                return { PrintOutcome::failed, error.reason() };
            }
        }
        jobs.append({ jobName, printer, buffer.data() });
        return { PrintOutcome::printed, {} };
    }

    QTemporaryDir folder;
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
