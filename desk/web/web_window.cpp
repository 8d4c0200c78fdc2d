/*
 * Puts a web body under a title bar with a print button and starts the body only when the window
 * is shown. A new window the body asks for is pushed onto the same page stack as another window of
 * this kind, under this one's title.
 */
#include "web_window.h"

#include "buttons.h"
#include "page_stack.h"
#include "web_body.h"

namespace {

QPushButton *makePrintButton()
{
    auto *button = Buttons::filled(QStringLiteral("طباعة"));
    Buttons::setIcon(button, QStringLiteral("print"), Qt::white);
    return button;
}

} // namespace

// Delegates so that the body and the button exist before the base is built, which takes both.
WebWindow::WebWindow(const QString &url, const QString &title, QWidget *parent)
    : WebWindow(QUrl(url), title, new WebBody(QUrl(url), false), makePrintButton(), parent)
{ }

WebWindow::WebWindow(const QUrl &url, const QString &title, WebBody *body, QPushButton *print,
                     QWidget *parent)
    : DeskPage(title, body, { .actions = { print }, .back = true }, parent)
    , m_url(url)
    , m_title(title)
    , m_body(body)
    , m_print(print)
{
    setObjectName(QStringLiteral("webWindow"));
    connect(m_print, &QPushButton::clicked, m_body, &WebBody::print);
    connect(m_body, &WebBody::windowRequested, this, [this](const QUrl &target) {
        if (PageStack *stack = PageStack::of(this))
            stack->push(new WebWindow(target.toString(), m_title));
    });
}

void WebWindow::showEvent(QShowEvent *event)
{
    DeskPage::showEvent(event);
    // The view is made once the window sits in its page stack, under the shell it belongs to.
    m_body->start();
}
