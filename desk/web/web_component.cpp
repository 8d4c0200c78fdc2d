/*
 * Wraps a component view in a widget that holds messages back until the page can take them. The
 * constructor makes the view or shows the notice; load() starts the page, send() fills an outbox
 * until the view reports its bridge, and bridgeUp() then empties it in order. Incoming posts are
 * passed on as signals, with the answer to clear() told apart by name. Printing waits for a
 * printer and leaves it with a holder until the view is done.
 */
#include "web_component.h"

#include "platform.h"
#include "print.h"
#include "text.h"
#include "theme.h"
#include "toast.h"
#include "web_view.h"

#include <QLoggingCategory>
#include <QPrinter>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcWebComponent, "halvora.web.component", QtWarningMsg)

namespace {

// Keeps a printer alive while the view paints into it.
class ComponentPrinterHold : public QObject
{
public:
    ComponentPrinterHold(std::unique_ptr<QPrinter> owned, QObject *parent)
        : QObject(parent)
        , printer(std::move(owned))
    { }
    const std::unique_ptr<QPrinter> printer;
};

} // namespace

WebComponent::WebComponent(const QString &notice, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    WebViews *views = Platform::webViews();
    m_view = views ? views->createComponent(this) : nullptr;
    if (!m_view) {
        auto *shown = new Text(notice, ts(13.5, { .c = Theme::secondary }), this);
        shown->setObjectName(QStringLiteral("webComponentNotice"));
        shown->setMode(Text::Mode::Wrap);
        shown->setAlign(Text::Align::Center);
        layout->addWidget(shown, 1, Qt::AlignCenter);
        return;
    }
    layout->addWidget(m_view);

    connect(m_view, &WebComponentView::bridgeUp, this, &WebComponent::bridgeUp);
    connect(m_view, &WebComponentView::posted, this, [this](const QString &name, const QJsonArray &values) {
        // An answer without values gives cleared(false), because at(0) past the end yields an
        // undefined value.
        if (name == QLatin1String("halvora:cleared"))
            Q_EMIT cleared(values.at(0).toBool());
        else
            Q_EMIT received(name, values);
    });
    connect(m_view, &WebComponentView::loadFinished, this, [this](bool ok) {
        m_loaded = ok;
        Q_EMIT loadFinished(ok);
    });
}

WebComponent::~WebComponent() = default;

bool WebComponent::load(const QString &html, const QStringList &scripts)
{
    if (!m_view)
        return false;
    // True here means that loading was started before, not that it succeeded; loadFinished() tells
    // that.
    if (m_started)
        return true;
    m_started = true;
    // The limit counts UTF-8 bytes, not characters: 1,200,000 Arabic letters of two bytes each
    // make 2,400,000, above the 2,097,152 allowed. The page is still handed to the view.
    if (html.toUtf8().size() > maxHtmlBytes)
        qCWarning(lcWebComponent) << "the page is larger than a view takes as HTML data";
    m_view->load(html, scripts);
    return true;
}

void WebComponent::send(const QString &name, const QJsonArray &values)
{
    if (!m_view)
        return;
    if (!m_ready) {
        m_outbox.append({ name, values });
        return;
    }
    m_view->send(name, values);
}

void WebComponent::clear()
{
    // Going through send() keeps an early clear in its place among the queued messages.
    send(QStringLiteral("halvora:clear"));
}

void WebComponent::bridgeUp()
{
    if (m_ready || !m_view)
        return;
    m_ready = true;
    // The flag is set and the outbox emptied first, so a send() made during the loop cannot change
    // the list being walked. ready() comes last, so messages its listeners send follow the queued
    // ones.
    const QList<QPair<QString, QJsonArray>> waiting = std::exchange(m_outbox, {});
    for (const auto &[name, values] : waiting)
        m_view->send(name, values);
    Q_EMIT ready();
}

// Both arguments are taken by value because they must live on in the coroutine while the dialog is
// open.
QCoro::Task<void> WebComponent::print(QPageLayout layout, QString jobName)
{
    QPointer<WebComponent> self(this);
    PrintService *printing = Platform::printing();
    if (!m_view || !printing)
        co_return;
    std::unique_ptr<QPrinter> printer;
    try {
        QCoro::Task<std::unique_ptr<QPrinter>> asking = printing->printDialog(this, safeFileName(jobName));
        printer = co_await std::move(asking);
    } catch (const PrintError &e) {
        if (self)
            toast(self, QStringLiteral("تعذّرت الطباعة: ") + e.reason(), true);
        co_return;
    }
    if (!printer || !self || !m_view)
        co_return; // cancelled, or the component went away meanwhile
    // Set after the dialog, so it replaces the page layout the printer came back with.
    printer->setPageLayout(layout);
    auto *hold = new ComponentPrinterHold(std::move(printer), m_view);
    connect(
        m_view, &WebComponentView::printFinished, hold,
        [this, hold](bool ok) {
            hold->deleteLater();
            if (!ok)
                toast(this, QStringLiteral("تعذّرت طباعة الصفحة."), true);
            Q_EMIT printed(ok);
        },
        Qt::SingleShotConnection);
    m_view->print(hold->printer.get());
}
