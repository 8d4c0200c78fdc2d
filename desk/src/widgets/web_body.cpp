#include "web_body.h"

#include "platform.h"
#include "print.h"
#include "toast.h"
#include "web_profile.h"

#include <QChildEvent>
#include <QPrinter>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// A page that judges every navigation by the program's rule for its origin and never makes
// windows of its own.
class GuardedPage : private ProfileHold, public QWebEnginePage
{
public:
    GuardedPage(const std::shared_ptr<QWebEngineProfile> &profile, QUrl origin, QObject *parent)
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

// Keeps a printer alive while a view paints into it.
class PrinterHolder : public QObject
{
public:
    PrinterHolder(std::unique_ptr<QPrinter> owned, QObject *parent)
        : QObject(parent)
        , printer(std::move(owned))
    { }
    const std::unique_ptr<QPrinter> printer;
};

// Chromium's code for a navigation that was stopped (by the rule, or by a newer one).
constexpr int abortedError = -3;

} // namespace

WebBody::WebBody(const QUrl &url, bool transparent, QWidget *parent)
    : QWidget(parent)
    , m_url(url)
    , m_transparent(transparent)
    , m_bar(new QProgressBar(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_bar->setObjectName(QStringLiteral("webLoadingBar"));
    m_bar->setRange(0, 0);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(3);
    m_bar->hide();
}

bool WebBody::start()
{
    if (m_started)
        return m_view != nullptr;
    m_started = true;
    WebViews *views = Platform::webViews();
    m_view = views ? views->create(this) : nullptr;
    if (!m_view)
        return false;
    auto *page = new GuardedPage(webProfileFor(this), m_url, m_view);
    QWebEngineSettings *settings = page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    if (m_transparent)
        page->setBackgroundColor(Qt::transparent);
    m_view->setPage(page);
    m_page = page;
    m_view->installEventFilter(this);
    layout()->addWidget(m_view);

    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            showLoading(true);
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            showLoading(false);
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            showLoading(false);
            // A page the server answered (also with an error status) shows what it says.
            if (info.errorDomain() != QWebEngineLoadingInfo::HttpStatusCodeDomain
                && info.errorCode() != abortedError)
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
    // window.print() of the site arrives here; the page itself prints nothing.
    connect(m_view, &QWebEngineView::printRequested, this, &WebBody::print);
    m_view->setUrl(m_url);
    m_bar->raise();
    return true;
}

bool WebBody::eventFilter(QObject *watched, QEvent *event)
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
            if (auto *page = static_cast<GuardedPage *>(m_page.data()))
                page->userActed();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void WebBody::print()
{
    if (m_view)
        printWebView(m_view);
}

void WebBody::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_bar->setGeometry(0, 0, width(), m_bar->height());
}

void WebBody::showLoading(bool loading)
{
    m_bar->setVisible(loading);
    m_bar->raise();
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged(loading);
}

QCoro::Task<void> printWebView(QWebEngineView *view)
{
    QPointer<QWebEngineView> shown(view);
    PrintService *printing = Platform::printing();
    if (!shown || !printing)
        co_return;
    std::unique_ptr<QPrinter> printer;
    try {
        QCoro::Task<std::unique_ptr<QPrinter>> asking
            = printing->printDialog(shown, safeFileName(shown->title()));
        printer = co_await std::move(asking);
    } catch (const PrintError &e) {
        if (shown)
            toast(shown, QStringLiteral("تعذّرت الطباعة: ") + e.reason(), true);
        co_return;
    }
    if (!printer || !shown)
        co_return; // cancelled, or the page went away meanwhile
    // The view paints into the printer after this call returns: the printer lives until the
    // view says it has finished (or goes with the view).
    auto *holder = new PrinterHolder(std::move(printer), shown);
    QPrinter *target = holder->printer.get();
    QObject::connect(
        shown, &QWebEngineView::printFinished, holder,
        [holder, shown](bool ok) {
            holder->deleteLater();
            if (!ok && shown)
                toast(shown, QStringLiteral("تعذّرت طباعة الصفحة."), true);
        },
        Qt::SingleShotConnection);
    shown->print(target);
}
