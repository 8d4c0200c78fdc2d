/*
 * Shows a short-lived message bar over the foot of a window. toast() takes the top-level window of
 * its context, retires the bar that current() finds there and creates a new ToastBar, which
 * places, shows and times itself in its constructor. The bar is a child of the window and follows
 * its resizes through an event filter, until the timer hides and deletes it.
 */
#include "toast.h"

#include "icon_view.h"
#include "text.h"
#include "theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace {
const char *const toastName = "deskToast";
}

ToastBar::ToastBar(const QString &message, bool error, QWidget *window)
    : QWidget(window)
    , m_text(new Text(message, ts(14, { .c = Theme::surface, .w = 500 }), this))
    , m_error(error)
{
    setObjectName(QString::fromLatin1(toastName));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    row->addWidget(new IconView(error ? QStringLiteral("error") : QStringLiteral("check-circle"),
                                error ? Theme::toastError : Theme::toastOk, 20, this),
                   0, Qt::AlignVCenter);
    m_text->setMode(Text::Mode::Wrap);
    row->addWidget(m_text, 1);

    m_timer.setSingleShot(true);
    m_timer.setInterval(error ? 5000 : 3000);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        hide();
        deleteLater();
    });
    window->installEventFilter(this);
    place();
    raise();
    show();
    m_timer.start();
}

QString ToastBar::message() const
{
    return m_text->text();
}

ToastBar *ToastBar::current(const QWidget *window)
{
    if (!window)
        return nullptr;
    for (ToastBar *bar :
         window->findChildren<ToastBar *>(QString::fromLatin1(toastName), Qt::FindDirectChildrenOnly)) {
        // A retired bar stays a child until the event loop deletes it. Without this test the loop
        // in toast() would find the same bar again and never end.
        if (!bar->isHidden())
            return bar;
    }
    return nullptr;
}

void ToastBar::place()
{
    const QWidget *window = parentWidget();
    // Keeps 16 pixels free on each side of a narrow window: at 400 wide the bar gets 368 and
    // starts at x = 16.
    const int w = std::min(barWidth, window->width() - 32);
    // The message wraps, so the height depends on the width just chosen.
    const int h = layout()->heightForWidth(w) > 0 ? layout()->heightForWidth(w) : sizeHint().height();
    setGeometry((window->width() - w) / 2, window->height() - h - 24, w, h);
}

bool ToastBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void ToastBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::ink);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

void toast(QWidget *context, const QString &message, bool error)
{
    if (!context)
        return;
    QWidget *window = context->window();
    while (ToastBar *shown = ToastBar::current(window)) {
        shown->hide();
        shown->deleteLater();
    }
    new ToastBar(message, error, window);
}
