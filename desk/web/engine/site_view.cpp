#include "site_view.h"

#include "platform.h"
#include "web/web_rule.h"
#include "web_profile.h"

#include <QChildEvent>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

// A page that judges every navigation by the program's rule for its origin and never makes
// windows of its own.
class SitePage : private ProfileHold, public QWebEnginePage
{
public:
    SitePage(const std::shared_ptr<QWebEngineProfile> &profile, QUrl origin, QObject *parent)
        : ProfileHold(profile)
        , QWebEnginePage(profile.get(), parent)
        , m_origin(std::move(origin))
    { }

    const QUrl &origin() const { return m_origin; }
    // The user pressed a mouse button or a key in the view: the next link navigation of the
    // main frame is theirs. Scripts also move the page as "link clicks", but without this.
    void userActed() { m_userActed = true; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        const bool byUser = type == NavigationTypeLinkClicked && m_userActed;
        if (isMainFrame)
            m_userActed = false;
        const WebNavigationKind kind = byUser ? WebNavigationKind::LinkClick : WebNavigationKind::Other;
        switch (webNavigation(url, m_origin, kind, isMainFrame)) {
        case WebNavigation::Allow:
            return true;
        case WebNavigation::External:
            if (UrlOpener *opener = Platform::urlOpener())
                opener->open(url);
            return false;
        case WebNavigation::Drop:
            return false;
        }
        return false;
    }

    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

private:
    const QUrl m_origin;
    bool m_userActed = false;
};

namespace {

// Chromium's code for a navigation that was stopped (by the rule, or by a newer one).
constexpr int abortedNavigation = -3;

} // namespace

SiteView::SiteView(const QUrl &origin, bool transparent, QWidget *parent)
    : WebSiteView(parent)
    , m_view(new QWebEngineView(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    auto *page = new SitePage(webProfileFor(this), origin, m_view);
    QWebEngineSettings *settings = page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    if (transparent)
        page->setBackgroundColor(Qt::transparent);
    m_view->setPage(page);
    m_page = page;
    m_view->installEventFilter(this);

    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            Q_EMIT loadingChanged(true);
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            Q_EMIT loadingChanged(false);
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            Q_EMIT loadingChanged(false);
            // A page the server answered (also with an error status) shows what it says.
            if (info.errorDomain() != QWebEngineLoadingInfo::HttpStatusCodeDomain
                && info.errorCode() != abortedNavigation)
                Q_EMIT mainFrameFailed();
            break;
        }
    });
    connect(page, &QWebEnginePage::newWindowRequested, this,
            [this, page](QWebEngineNewWindowRequest &request) {
                const QUrl target = request.requestedUrl();
                if (target.isEmpty())
                    return;
                const WebNavigationKind kind = request.isUserInitiated() ? WebNavigationKind::UserWindow
                                                                         : WebNavigationKind::ScriptWindow;
                switch (webNavigation(target, page->origin(), kind, true)) {
                case WebNavigation::Allow:
                    Q_EMIT windowRequested(target);
                    break;
                case WebNavigation::External:
                    if (UrlOpener *opener = Platform::urlOpener())
                        opener->open(target);
                    break;
                case WebNavigation::Drop:
                    break;
                }
            });
    connect(m_view, &QWebEngineView::printRequested, this, &WebSiteView::printRequested);
    connect(m_view, &QWebEngineView::printFinished, this, &WebSiteView::printFinished);
}

void SiteView::load(const QUrl &url)
{
    m_view->setUrl(url);
}

QString SiteView::title() const
{
    return m_view->title();
}

void SiteView::print(QPrinter *printer)
{
    m_view->print(printer);
}

bool SiteView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        // The view draws and takes input in a child widget made when the page first renders.
        if (watched == m_view) {
            if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
                child->installEventFilter(this);
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
        if (event->spontaneous() || watched != m_view) {
            if (m_page)
                m_page->userActed();
        }
        break;
    default:
        break;
    }
    return WebSiteView::eventFilter(watched, event);
}
