#pragma once

#include "web_rule.h"
#include "web_view.h"

#include <QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class QProgressBar;

// The web view of a web page or web window with what both need: the navigation rule for the
// address it was opened on, new windows handed back to its owner, the site's own print
// command routed to printing the current page, and a thin loading bar over its top edge.
// Where no web view can be made (the web module is missing), it says so.
class WebBody : public QWidget
{
    Q_OBJECT
public:
    // transparent: the view draws no background of its own (pages); windows keep the default.
    WebBody(const QUrl &url, bool transparent, QWidget *parent = nullptr);

    QUrl url() const { return m_url; }
    // Creates the view and loads the address, once the body sits where it stays (its profile
    // belongs to the shell that holds it). False when this computer has no web view.
    bool start();
    WebSiteView *view() const { return m_view; }
    bool isLoading() const { return m_loading; }
    // Prints the current page (nothing before the view exists).
    void print();
    // Shows or hides the loading bar (also before the view exists).
    void showLoading(bool loading);

    // What the body shows where no web view can be made.
    static QString noViewText();

Q_SIGNALS:
    void loadingChanged(bool loading);
    // Loading the main frame failed (no answer, a dropped connection, an unknown host).
    void mainFrameFailed();
    // The page asked for a new window on its own site.
    void windowRequested(const QUrl &url);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    const QUrl m_url;
    const bool m_transparent;
    QPointer<WebSiteView> m_view;
    QProgressBar *m_bar;
    bool m_loading = false;
    bool m_started = false;
};

// Prints the current page of a site view on the printer the user sets up in the print
// dialog; a printer that fails shows an error toast.
QCoro::Task<void> printWebView(WebSiteView *view);
