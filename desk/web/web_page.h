#pragma once

#include <optional>

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class Desk;
class QStackedLayout;
#include "web_body.h"

// A side-bar page that shows one page of the clinic's web site inside the program. It asks
// the service for a short-lived link to the site path ("web-link"), loads the answer in the
// web view, and offers a retry when the computer is offline or the service refuses.
class WebPage : public QWidget
{
    Q_OBJECT
public:
    // path: a page key of the workspace ("expenses") or an absolute site path ("/clinic-report/…").
    WebPage(Desk &desk, const QString &path, const QString &title, QWidget *parent = nullptr);

    // The site path of a page key: "/clinic/<workspace slug>[/<key>]"; absolute paths unchanged.
    static QString pathFor(const Desk &desk, const QString &path);

    QString path() const { return m_path; }
    QString title() const { return m_title; }
    // A different path opens the page again; the same path keeps what it shows.
    void setPath(const QString &path);

    // What the page shows.
    std::optional<QUrl> address() const { return m_address; }
    // None, "offline", or the service's refusal.
    std::optional<QString> error() const { return m_error; }
    bool isLoading() const { return m_loading; }
    WebBody *body() const { return m_body; }

    // Opens the page again from a clean state (the retry button does this).
    QCoro::Task<void> open();

    static const QString offline;

private:
    void redraw();
    void fail(const QString &error);
    QWidget *errorView();

    Desk &m_desk;
    QString m_path;
    const QString m_title;
    std::optional<QUrl> m_address;
    std::optional<QString> m_error;
    bool m_loading = true;
    int m_generation = 0;
    QStackedLayout *m_stack;
    QPointer<WebBody> m_body;
    QPointer<QWidget> m_errorView;
};
