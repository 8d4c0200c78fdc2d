#pragma once

#include "web/web_view.h"

#include <QPointer>

class QWebEngineView;
class SitePage;

// The web engine's view of the clinic's site: a page in the shell's off-the-record profile
// that judges every navigation by the program's rule for its origin and makes no windows of
// its own.
class SiteView : public WebSiteView
{
    Q_OBJECT
public:
    SiteView(const QUrl &origin, bool transparent, QWidget *parent);

    void load(const QUrl &url) override;
    QString title() const override;
    void print(QPrinter *printer) override;

    QWebEngineView *engine() const { return m_view; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWebEngineView *m_view;
    QPointer<SitePage> m_page;
};
