/*
 * Turns a site path into a shown page. open() clears the last result, asks the service for a link
 * and stores it once it passes the address check; redraw() then makes the stack match the fields:
 * an error view with a retry, an empty body with its loading bar, or a body started on the
 * address. Failures of the request, the check and the body's main frame all go through fail().
 */
#include "web_page.h"

#include "api.h"
#include "buttons.h"
#include "desk.h"
#include "empty_state.h"
#include "page_stack.h"
#include "theme.h"
#include "time_limit.h"
#include "web_body.h"
#include "web_rule.h"
#include "web_window.h"

#include <QStackedLayout>

const QString WebPage::offline = QStringLiteral("offline");

WebPage::WebPage(Desk &desk, const QString &path, const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_desk(desk)
    , m_path(path)
    , m_title(title)
    , m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("webPage"));
    open();
}

QString WebPage::pathFor(const Desk &desk, const QString &path)
{
    // With the slug "abc", the key "expenses" gives "/clinic/abc/expenses" and an empty key gives
    // "/clinic/abc".
    if (path.startsWith(QLatin1Char('/')))
        return path;
    QString site = QStringLiteral("/clinic/") + desk.wsSlug();
    if (!path.isEmpty())
        site += QLatin1Char('/') + path;
    return site;
}

void WebPage::setPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    open();
}

QCoro::Task<void> WebPage::open()
{
    // Each opening remembers its own number. If a retry raises the counter from 1 to 2 while the
    // first request is waiting, that request finds 1 no longer current and leaves the fields
    // alone.
    const int generation = ++m_generation;
    m_address.reset();
    m_error.reset();
    m_loading = true;
    redraw();
    QPointer<WebPage> self(this);
    std::optional<QString> failure;
    QString answered;
    try {
        // Thrown so that a missing api ends in the same catch as a failed request.
        if (!m_desk.api)
            throw ApiError(offline, std::nullopt, std::nullopt, true);
        QCoro::Task<QVariantMap> request = m_desk.api->post(
            QStringLiteral("web-link"), { { QStringLiteral("path"), pathFor(m_desk, m_path) } });
        QCoro::Task<QVariantMap> limited = withinLimit(std::move(request), WebLimits::pageMs);
        const QVariantMap answer = co_await std::move(limited);
        answered = answer.value(QStringLiteral("url")).toString();
    } catch (const ApiError &e) {
        // The offline text is a marker that errorView() compares with to choose its view; a
        // message is shown to the user as it stands.
        failure = e.offline ? offline : e.message;
    } catch (...) {
        failure = offline;
    }
    if (!self || generation != m_generation)
        co_return; // the page went away, or a newer opening replaced this one
    if (failure) {
        fail(*failure);
        co_return;
    }
    const std::optional<QUrl> url = loadableWebUrl(answered);
    if (!url) {
        fail(QStringLiteral("أرسلت الخدمة رابطاً لا يُفتح داخل البرنامج."));
        co_return;
    }
    // m_loading stays true here, so the bar keeps running until the body reports a change.
    m_address = url;
    redraw();
}

void WebPage::fail(const QString &error)
{
    m_address.reset();
    m_error = error;
    m_loading = false;
    redraw();
}

void WebPage::redraw()
{
    if (m_errorView) {
        m_stack->removeWidget(m_errorView);
        m_errorView->deleteLater();
    }
    // A body's address is fixed when it is built, so the empty one shown during the request is
    // replaced once the link arrives.
    const bool keepBody = m_body && m_address && m_body->url() == *m_address && !m_error;
    if (m_body && !keepBody) {
        m_stack->removeWidget(m_body);
        m_body->hide();
        // fail() can be running inside this body's own mainFrameFailed signal, so deletion has to
        // wait for the event loop.
        m_body->deleteLater();
    }
    if (m_error) {
        m_errorView = errorView();
        m_stack->addWidget(m_errorView);
        m_stack->setCurrentWidget(m_errorView);
        return;
    }
    if (!keepBody) {
        // Before the answer: an empty body with only the loading bar.
        m_body = new WebBody(m_address.value_or(QUrl()), true, this);
        m_stack->addWidget(m_body);
        m_stack->setCurrentWidget(m_body);
        connect(m_body, &WebBody::loadingChanged, this, [this](bool loading) { m_loading = loading; });
        connect(m_body, &WebBody::mainFrameFailed, this, [this] { fail(offline); });
        connect(m_body, &WebBody::windowRequested, this, [this](const QUrl &url) {
            // Outside a page stack the request for a window is dropped.
            if (PageStack *stack = PageStack::of(this))
                stack->push(new WebWindow(url.toString(), m_title));
        });
    }
    // This comes before start(), which turns the bar off when no view can be made; in the reverse
    // order a new body would show the bar again over the notice.
    m_body->showLoading(m_loading);
    if (m_address)
        m_body->start();
}

QWidget *WebPage::errorView()
{
    auto *retry = Buttons::filled(QStringLiteral("أعد المحاولة"));
    Buttons::setIcon(retry, QStringLiteral("refresh"), Qt::white);
    connect(retry, &QPushButton::clicked, this, [this] { open(); });
    QWidget *view = nullptr;
    if (*m_error == offline) {
        view = new EmptyState(QStringLiteral("wifi-off"),
                              QStringLiteral("«") + m_title + QStringLiteral("» تحتاج اتصالاً بالإنترنت"),
                              QStringLiteral("باقي البرنامج يعمل كالمعتاد دون إنترنت."), retry, this);
        view->setObjectName(QStringLiteral("webOffline"));
    } else {
        view = new EmptyState(QStringLiteral("error"),
                              QStringLiteral("تعذّر فتح «") + m_title + QStringLiteral("»"), *m_error, retry,
                              this);
        view->setObjectName(QStringLiteral("webError"));
    }
    return view;
}
