/*
 * Builds a section from a header row and a body stacked in one column, and keeps m_expanded, the
 * chevron and the body's visibility in step. The header is a plain widget without handlers of its
 * own: the section filters its events and turns clicks and keys into flip(). flip() goes through
 * setExpanded(), the one place that changes the state, and then emits toggled.
 */
#include "collapsible.h"

#include "focus_ring.h"
#include "text.h"
#include "theme.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// The header's chevron: down when open, pointing to the reading direction's end when closed.
class Chevron : public QWidget
{
public:
    explicit Chevron(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(18, 18);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setOpen(bool open)
    {
        m_open = open;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::muted, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.translate(width() / 2.0, height() / 2.0);
        // The path below points down. A turn of -90 degrees makes it point right, for a
        // left-to-right layout, and +90 makes it point left.
        if (!m_open)
            painter.rotate(isRightToLeft() ? 90 : -90);
        QPainterPath path;
        path.moveTo(-4.5, -2);
        path.lineTo(0, 2.5);
        path.lineTo(4.5, -2);
        painter.drawPath(path);
    }

private:
    bool m_open = false;
};

} // namespace

Collapsible::Collapsible(const QString &title, QWidget *body, QWidget *parent)
    : QWidget(parent)
    , m_header(new QWidget(this))
    , m_title(new Text(title, ts(14, { .w = 600 }), m_header))
    , m_subtitle(new Text({}, ts(12, { .c = Theme::muted }), m_header))
    , m_chevron(new Chevron(m_header))
    , m_body(body)
{
    m_header->setObjectName(QStringLiteral("collapsibleHeader"));
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->setFocusPolicy(Qt::StrongFocus);
    m_header->setMinimumHeight(40);
    m_header->installEventFilter(this);
    auto *headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(4, 0, 4, 0);
    headerRow->setSpacing(8);
    headerRow->addWidget(m_chevron);
    auto *titles = new QVBoxLayout;
    titles->setContentsMargins(0, 6, 0, 6);
    titles->setSpacing(2);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    m_subtitle->hide();
    // The stretch of 1 gives the titles the spare width, which pushes a widget added by
    // setTrailing() to the end.
    headerRow->addLayout(titles, 1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(m_header);
    if (m_body) {
        m_body->setParent(this);
        column->addWidget(m_body);
        // Hidden explicitly, so that showing the section later does not bring the body up with it.
        m_body->setVisible(false);
    }
}

void Collapsible::setExpanded(bool expanded)
{
    m_expanded = expanded;
    static_cast<Chevron *>(m_chevron)->setOpen(expanded);
    if (m_body)
        m_body->setVisible(expanded);
}

void Collapsible::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString Collapsible::title() const
{
    return m_title->text();
}

void Collapsible::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

QString Collapsible::subtitle() const
{
    return m_subtitle->text();
}

void Collapsible::setTrailing(QWidget *trailing)
{
    // Deleting the old widget also takes it out of the header's layout. Null leaves the header
    // without a trailing widget.
    delete m_trailing;
    m_trailing = trailing;
    if (m_trailing)
        static_cast<QBoxLayout *>(m_header->layout())->addWidget(m_trailing);
}

void Collapsible::flip()
{
    // The state changes before the signal, so a slot that asks isExpanded() gets the value that
    // toggled carries.
    setExpanded(!m_expanded);
    Q_EMIT toggled(m_expanded);
}

bool Collapsible::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_header) {
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // After a press the header goes on receiving the mouse even beyond its edge, so a
            // release can come from outside its rectangle; that one leaves the section as it was.
            if (mouse->button() == Qt::LeftButton && m_header->rect().contains(mouse->position().toPoint())) {
                flip();
                return true;
            }
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                flip();
                return true;
            }
        } else if (event->type() == QEvent::Paint && FocusRing::shows(m_header)) {
            // The ring is painted ahead of the header's own paint event, which still follows
            // because the filter does not stop it here.
            QPainter painter(m_header);
            FocusRing::paint(&painter, QRectF(m_header->rect()), 6);
        } else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            m_header->update();
        }
    }
    return QWidget::eventFilter(watched, event);
}
