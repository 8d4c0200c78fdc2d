#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

class QPagedPaintDevice;
class QPrinter;
class QWidget;
class WebComponentView;
class WebSiteView;

// The services of the operating system that the program reaches through small interfaces
// of its own. The host program registers the real ones at start (registerPlatformServices);
// tests register fakes. A service that was never registered answers nullptr.

// Open dialogs that return the chosen files.
class FilePicker
{
public:
    virtual ~FilePicker() = default;
    // Files chosen by the user (none when cancelled); extensions without dots, e.g. "pdf". The
    // dialog is awaited, never a nested event loop: the caller checks that its widgets are
    // still there when this completes.
    virtual QCoro::Task<QStringList> openFiles(QWidget *parent, QString title, QStringList extensions,
                                               bool multiple)
        = 0;
};

// The embedded web view (desk/web/web_view.h).
class WebViews
{
public:
    virtual ~WebViews() = default;
    // A new view of the site for the address origin, owned by parent (transparent: it draws no
    // background of its own), or nullptr when this computer has no web view.
    virtual WebSiteView *createSite(const QUrl &origin, bool transparent, QWidget *parent) = 0;
    // A new view for a web component, owned by parent, or nullptr when this computer has no
    // web view.
    virtual WebComponentView *createComponent(QWidget *parent) = 0;
};

// Desktop notifications.
class DesktopNotifications
{
public:
    virtual ~DesktopNotifications() = default;
    // Sets notifications up under the application's name; false when they cannot be shown.
    virtual bool init(const QString &appName) = 0;
    // Shows one notification (its own identifier, with sound); onClick runs when it is clicked.
    virtual void show(const QString &title, const QString &body, std::function<void()> onClick) = 0;
};

// A printer as the printing service names it.
struct PrinterRef
{
    QString url;
    QString name;
};

// How a print request ended. A cancelled dialog is no error.
enum class PrintOutcome { printed, cancelled, failed };

struct PrintResult
{
    PrintOutcome outcome = PrintOutcome::failed;
    QString reason; // why it failed; empty otherwise
};

// A print that could not be made, with the reason to show.
class PrintError : public std::runtime_error
{
public:
    explicit PrintError(const QString &reason)
        : std::runtime_error(reason.toStdString())
        , m_reason(reason)
    { }
    QString reason() const { return m_reason; }

private:
    QString m_reason;
};

// Draws a document's pages on a paint device (a printer here, a PDF writer elsewhere). It
// sets its own page layout on the device before it paints, so a paper chosen in a print
// dialog does not change the document. Throws PrintError when the device cannot be painted.
using PageRenderer = std::function<void(QPagedPaintDevice &device)>;

// Printing and printer listing. Dialogs are opened window-modal and awaited; none of them
// runs a nested event loop.
class PrintService
{
public:
    virtual ~PrintService() = default;
    virtual QList<PrinterRef> printers() = 0;
    // The printer-choice dialog; none when cancelled.
    virtual QCoro::Task<std::optional<PrinterRef>> pickPrinter(QWidget *parent) = 0;
    // Prints straight to the given printer: printed, or failed with the reason.
    virtual PrintResult printDirect(const PrinterRef &printer, const QString &jobName,
                                    const PageRenderer &render)
        = 0;
    // The system print dialog for the document: printed, cancelled or failed.
    virtual QCoro::Task<PrintResult> printWithDialog(QWidget *parent, QString jobName, PageRenderer render)
        = 0;
    // The system print dialog alone, for a caller that paints the pages itself (the web view's
    // printing): the printer as the user set it up, or null when cancelled. The caller keeps
    // it alive until its painting has finished. Throws PrintError when the chosen printer
    // cannot print.
    virtual QCoro::Task<std::unique_ptr<QPrinter>> printDialog(QWidget *parent, QString jobName) = 0;
};

// Key-value preferences of the user (registered for completeness; the program keeps its
// settings in its own database).
class Preferences
{
public:
    virtual ~Preferences() = default;
    virtual QVariant value(const QString &key, const QVariant &fallback = {}) const = 0;
    virtual void setValue(const QString &key, const QVariant &value) = 0;
};

// Where databases of the platform channel live (registered for completeness; the program
// opens its own database directly).
class SqliteChannel
{
public:
    virtual ~SqliteChannel() = default;
    virtual QString databaseFolder() const = 0;
};

// Opens URLs and files with the system's default application.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual bool open(const QUrl &url) = 0;
};

// The registry of platform services, filled once by the host program.
class Platform
{
public:
    static void registerFilePicker(std::unique_ptr<FilePicker> service);
    static void registerWebViews(std::unique_ptr<WebViews> service);
    static void registerNotifications(std::unique_ptr<DesktopNotifications> service);
    static void registerPrinting(std::unique_ptr<PrintService> service);
    static void registerPreferences(std::unique_ptr<Preferences> service);
    static void registerSqlite(std::unique_ptr<SqliteChannel> service);
    static void registerUrlOpener(std::unique_ptr<UrlOpener> service);

    static FilePicker *filePicker();
    static WebViews *webViews();
    static DesktopNotifications *notifications();
    static PrintService *printing();
    static UrlOpener *urlOpener();

    // The keys of the registered services, in the order they were registered.
    static QStringList registered();
    // Forgets every service (tests).
    static void reset();
};

// The host program's registration of the real services, in this fixed order: file picker,
// web view, notifications, printing, preferences, SQLite channel, URL opener.
void registerPlatformServices();
