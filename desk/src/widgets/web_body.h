#pragma once

#include "web_rule.h"

#include <memory>

#include <QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class QProgressBar;
class QWebEngineProfile;
#include <QWebEnginePage>
#include <QWebEngineView>

// The web view of a web page or web window with what both need: the shell's off-the-record
// profile, the navigation rule for the address it was opened on, new windows handed back to
// its owner, the site's own print command routed to printing the current page, and a thin
// loading bar over its top edge.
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
    QWebEngineView *view() const { return m_view; }
    bool isLoading() const { return m_loading; }
    // Prints the current page (nothing before the view exists).
    void print();
    // Shows or hides the loading bar (also before the view exists).
    void showLoading(bool loading);

Q_SIGNALS:
    void loadingChanged(bool loading);
    // Loading the main frame failed (no answer, a dropped connection, an unknown host).
    void mainFrameFailed();
    // The page asked for a new window on its own site.
    void windowRequested(const QUrl &url);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const QUrl m_url;
    const bool m_transparent;
    QPointer<QWebEngineView> m_view;
    QPointer<QWebEnginePage> m_page;
    QProgressBar *m_bar;
    bool m_loading = false;
    bool m_started = false;
};

// Prints the current page of a web view on the printer the user sets up in the print dialog;
// a printer that fails shows an error toast.
QCoro::Task<void> printWebView(QWebEngineView *view);
