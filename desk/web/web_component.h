#pragma once

#include "web_view.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QList>
#include <QPageLayout>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

// A piece of the program drawn by a page of its own assets in the embedded web view (the gum
// chart, the 3D mouth). The page is built once per run and holds no patient data: data
// crosses only as messages of the bridge, a name with a list of values.
//
// In the page, `halvora.post(name, ...values)` sends a message to the program (posts made
// before the bridge is up wait for it, and keep their number of values), and
// `halvora.on(name, handler)` receives the program's messages, the values as the handler's
// arguments (messages that come before their handler wait for it). The program sends with send() (queued
// until the bridge is up) and receives through received().
//
// The view is locked down: only the first load navigates, no windows open, the page reaches
// no remote or file address and every request other than the page itself is refused. Its
// profile is an off-the-record one that only components use. Without a web view on this
// computer (or when the web module cannot be loaded) the component shows the notice instead.
class WebComponent : public QWidget
{
    Q_OBJECT
public:
    explicit WebComponent(const QString &notice, QWidget *parent = nullptr);
    ~WebComponent() override;

    // Loads the page (complete HTML, within the 2 MB of HTML data a view takes). Large
    // scripts the page needs (a library) come as scripts: they run in their order when the
    // document is created, before the page's own scripts. The view takes HTML in on the
    // program's thread at a cost that grows with its size, so keeping them out of the HTML
    // keeps the window responsive while the page loads. Only the first call loads; false when
    // this computer has no web view.
    bool load(const QString &html, const QStringList &scripts = {});
    // Sends a message to the page's handler for name; waits until the bridge is up (and, in
    // the page, until a handler for name is there).
    void send(const QString &name, const QJsonArray &values = {});
    // Asks the page to clear itself for its next use: its handler for "clear" takes it back to
    // what it was when freshly loaded, with nothing of the data it was given. cleared() tells
    // when a frame of the cleared page has been drawn, or that the page has no such handler.
    void clear();
    // Prints the current page on the printer the user sets up in the print dialog, with the
    // page layout given (the page's own print rules), as the print job jobName (see
    // printJobName; made safe as a file name); printed() tells how it ended. A printer that
    // fails shows an error toast.
    QCoro::Task<void> print(QPageLayout layout, QString jobName);

    WebComponentView *view() const { return m_view; }
    bool hasView() const { return m_view != nullptr; }
    // The page has loaded and its bridge is up.
    bool isReady() const { return m_ready; }
    bool isLoaded() const { return m_loaded; }

    // The page may hold no more than this much HTML data.
    static constexpr qsizetype maxHtmlBytes = 2 * 1024 * 1024;

Q_SIGNALS:
    // The page sent a message.
    void received(const QString &name, const QJsonArray &values);
    // The page's bridge is up: messages flow both ways.
    void ready();
    // The page finished loading (ok false: it failed).
    void loadFinished(bool ok);
    // A print ended: the view painted every page (ok), or it failed.
    void printed(bool ok);
    // The page answered clear(): reusable when its handler cleared it.
    void cleared(bool reusable);

private:
    void bridgeUp();

    QPointer<WebComponentView> m_view;
    QList<QPair<QString, QJsonArray>> m_outbox;
    bool m_started = false;
    bool m_loaded = false;
    bool m_ready = false;
};
