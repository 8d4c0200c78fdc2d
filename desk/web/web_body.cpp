/*
 * Hosts one site view and runs its printing. A body begins with only a hidden loading bar; start()
 * creates the view through the platform, ties its signals to the body and loads the address, or
 * puts a notice in its place. Printing is a coroutine that waits for a printer and then hands it
 * to the view, with a holder object owning it until the view reports the end.
 */
#include "web_body.h"

#include "platform.h"
#include "print.h"
#include "text.h"
#include "theme.h"
#include "toast.h"
#include "web_view.h"

#include <QPrinter>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

// Keeps a printer alive while a view paints into it.
class SitePrinterHold : public QObject
{
public:
    SitePrinterHold(std::unique_ptr<QPrinter> owned, QObject *parent)
        : QObject(parent)
        , printer(std::move(owned))
    { }
    const std::unique_ptr<QPrinter> printer;
};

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
    // A range of 0 to 0 turns the bar into a busy indicator without a percentage.
    m_bar->setRange(0, 0);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(3);
    m_bar->hide();
}

QString WebBody::noViewText()
{
    return QStringLiteral("لا يمكن عرض صفحات الموقع على هذا الجهاز: عارض الويب غير متاح. باقي البرنامج يعمل "
                          "كالمعتاد.");
}

bool WebBody::start()
{
    // A second call creates nothing and only reports whether the view exists, so the notice is
    // added at most once.
    if (m_started)
        return m_view != nullptr;
    m_started = true;
    WebViews *views = Platform::webViews();
    m_view = views ? views->createSite(m_url, m_transparent, this) : nullptr;
    if (!m_view) {
        auto *notice = new Text(noViewText(), ts(13.5, { .c = Theme::secondary }), this);
        notice->setObjectName(QStringLiteral("webNoView"));
        notice->setMode(Text::Mode::Wrap);
        notice->setAlign(Text::Align::Center);
        static_cast<QVBoxLayout *>(layout())->addWidget(notice, 1, Qt::AlignCenter);
        notice->show();
        showLoading(false);
        return false;
    }
    layout()->addWidget(m_view);
    connect(m_view, &WebSiteView::loadingChanged, this, &WebBody::showLoading);
    connect(m_view, &WebSiteView::mainFrameFailed, this, &WebBody::mainFrameFailed);
    connect(m_view, &WebSiteView::windowRequested, this, &WebBody::windowRequested);
    // window.print() of the site arrives here; the page itself prints nothing.
    connect(m_view, &WebSiteView::printRequested, this, &WebBody::print);
    m_view->load(m_url);
    // The view became a child after the bar and would be drawn over it without this.
    m_bar->raise();
    return true;
}

void WebBody::print()
{
    if (m_view)
        printWebView(m_view);
}

void WebBody::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The bar is outside the layout, so its width has to follow the body's here.
    m_bar->setGeometry(0, 0, width(), m_bar->height());
}

void WebBody::showLoading(bool loading)
{
    m_bar->setVisible(loading);
    m_bar->raise();
    // The bar is set on every call, but the signal goes out only on a change.
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged(loading);
}

QCoro::Task<void> printWebView(WebSiteView *view)
{
    // The view can be destroyed while the dialog is awaited, so it is tracked here and tested
    // again after the wait.
    QPointer<WebSiteView> shown(view);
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
    auto *holder = new SitePrinterHold(std::move(printer), shown);
    QPrinter *target = holder->printer.get();
    // Connected before print() so that an end reported at once is not missed. The holder is the
    // context object, so the connection goes with it.
    QObject::connect(
        shown, &WebSiteView::printFinished, holder,
        [holder, shown](bool ok) {
            // Deferred, so the printer survives until the code emitting this signal has returned.
            holder->deleteLater();
            if (!ok && shown)
                toast(shown, QStringLiteral("تعذّرت طباعة الصفحة."), true);
        },
        Qt::SingleShotConnection);
    shown->print(target);
}
