/*
 * Shows the unread count, the sync state and the current user. Each widget creates its texts
 * empty, connects the desk's changed signal to its own refresh and then calls refresh once, so
 * what it shows is read from the desk each time. Clicks go the other way: the bell opens the
 * notices dialog, the card starts a sync without waiting for it, and the lock button locks the
 * desk. Grounds, hover and the dot are painted by hand, so a change to them needs update().
 */
#include "shell_status.h"

#include "buttons.h"
#include "desk.h"
#include "icon_view.h"
#include "isolate.h"
#include "shell_common.h"
#include "shell_notices.h"
#include "text.h"
#include "theme.h"
#include "time_text.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

const QColor kBadgeRed { 0xe0, 0x3e, 0x3e };

// Opens a painter on the widget, which works only inside that widget's own paintEvent.
void paintHover(QWidget *widget, bool hovered)
{
    if (!hovered)
        return;
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::hover);
    painter.drawRoundedRect(QRectF(widget->rect()), 8, 8);
}

// Tests the release, not the press: the left button must come up inside the widget, so sliding off
// first cancels the tap.
bool tapped(QWidget *widget, QMouseEvent *event)
{
    return event->button() == Qt::LeftButton && widget->rect().contains(event->position().toPoint());
}

} // namespace

// ---- bell

ShellBell::ShellBell(Desk &desk, QWidget *parent)
    : QWidget(parent)
    , m_desk(desk)
{
    setObjectName(QStringLiteral("shellBell"));
    setFixedHeight(34);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(10);
    m_icon = new IconView(QStringLiteral("bell"), Theme::secondary, 18, this);
    row->addWidget(m_icon);
    row->addWidget(new Text(QStringLiteral("التنبيهات"), ts(14, { .w = 500 }), this), 1);

    m_badgeBox = new QWidget(this);
    m_badgeBox->setObjectName(QStringLiteral("bellBadge"));
    m_badgeBox->setStyleSheet(
        QStringLiteral("#bellBadge { background: %1; border-radius: 9px; }").arg(kBadgeRed.name()));
    auto *badgeRow = new QHBoxLayout(m_badgeBox);
    badgeRow->setContentsMargins(6, 0, 6, 0);
    m_badge = new Text({}, ts(11.5, { .c = Qt::white, .w = 600 }), m_badgeBox);
    m_badge->setAlign(Text::Align::Center);
    badgeRow->addWidget(m_badge);
    m_badgeBox->setFixedHeight(18);
    // The minimum width equals the height, so a narrow count is never taller than it is wide. The
    // radius of 9 is half of 18, which makes the ends fully round.
    m_badgeBox->setMinimumWidth(18);
    row->addWidget(m_badgeBox);

    connect(&m_desk, &Desk::changed, this, &ShellBell::refresh);
    refresh();
}

void ShellBell::refresh()
{
    const bool any = m_desk.unread > 0;
    m_icon->setName(any ? QStringLiteral("bell-ring") : QStringLiteral("bell"));
    m_icon->setColor(any ? Theme::ink : Theme::secondary);
    // The count is written in full, with no upper cap; the badge widens with it.
    m_badge->setText(any ? QString::number(m_desk.unread) : QString());
    m_badgeBox->setVisible(any);
}

QString ShellBell::badgeText() const
{
    // Asks whether the badge would show if the bell itself were shown, so the result is right even
    // before the window opens.
    return m_badgeBox->isVisibleTo(const_cast<ShellBell *>(this)) ? m_badge->text() : QString();
}

QString ShellBell::iconName() const
{
    return m_icon->name();
}

void ShellBell::mouseReleaseEvent(QMouseEvent *event)
{
    // The bell serves only to find the window the dialog belongs to. The returned pointer is not
    // kept, since the dialog deletes itself when closed.
    if (tapped(this, event))
        showNotices(this, m_desk);
    QWidget::mouseReleaseEvent(event);
}

void ShellBell::paintEvent(QPaintEvent *)
{
    paintHover(this, m_hovered);
}

void ShellBell::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void ShellBell::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

// ---- sync card

ShellSyncCard::ShellSyncCard(Desk &desk, QWidget *parent)
    : QWidget(parent)
    , m_desk(desk)
{
    setObjectName(QStringLiteral("shellSyncCard"));
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    // The layout knows nothing of the dot, so this room must match its size and place in
    // paintEvent.
    row->addSpacing(8 + 10); // the dot is painted here, then a gap
    auto *lines = new QVBoxLayout;
    lines->setSpacing(1);
    m_title = new Text({}, ts(13, { .w = 500 }), this);
    m_detail = new Text({}, ts(11.5, { .c = Theme::secondary }), this);
    lines->addWidget(m_title);
    lines->addWidget(m_detail);
    row->addLayout(lines, 1);
    connect(&m_desk, &Desk::changed, this, &ShellSyncCard::refresh);
    refresh();
}

void ShellSyncCard::refresh()
{
    // There is no default branch: a new SyncState value needs its own case here, or the dot and
    // title would keep what the previous state left.
    switch (m_desk.syncState) {
    case SyncState::idle:
        m_dot = QColor(0x0f, 0x9d, 0x7a);
        m_title->setText(QStringLiteral("متزامن"));
        break;
    case SyncState::syncing:
        m_dot = QColor(0x1e, 0x54, 0xe6);
        m_title->setText(QStringLiteral("جارٍ المزامنة…"));
        break;
    case SyncState::offline:
        m_dot = QColor(0xd9, 0xa4, 0x00);
        m_title->setText(QStringLiteral("يعمل بدون إنترنت"));
        break;
    case SyncState::error:
        m_dot = QColor(0xe0, 0x3e, 0x3e);
        m_title->setText(QStringLiteral("تعذّرت المزامنة"));
        break;
    }
    // Waiting changes come before the time of the last sync: with 3 pending, the line gives that
    // count even if lastSync is set.
    if (m_desk.pending >= 1)
        m_detail->setText(QString::number(m_desk.pending) + QStringLiteral(" تغيير بانتظار الإرسال"));
    else if (!m_desk.lastSync)
        m_detail->setText(QStringLiteral("لم تتم مزامنة بعد"));
    else
        m_detail->setText(QStringLiteral("آخر مزامنة ") + isolate(timeFmt(m_desk.lastSync)));
    // A missing message and an empty one are treated alike: both give the hint that a press syncs
    // now.
    setToolTip(m_desk.syncMessage && !m_desk.syncMessage->isEmpty() ? *m_desk.syncMessage
                                                                    : QStringLiteral("اضغط للمزامنة الآن"));
    // The labels repaint themselves when their text changes, but the dot's colour is used only in
    // paintEvent.
    update();
}

bool ShellSyncCard::event(QEvent *event)
{
    // Shows the tip here so that the sync message appears literally: a "<" in it is escaped and
    // not read as markup, and long lines may wrap. Returning true keeps QWidget from showing the
    // raw text as well.
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(toolTip(), Qt::WhiteSpaceNormal),
                           this);
        return true;
    }
    return QWidget::event(event);
}

QString ShellSyncCard::title() const
{
    return m_title->text();
}

QString ShellSyncCard::detail() const
{
    return m_detail->text();
}

void ShellSyncCard::mouseReleaseEvent(QMouseEvent *event)
{
    // The state is not checked, so a tap during a running sync calls syncNow again.
    if (tapped(this, event))
        runDetached(m_desk.syncNow());
    QWidget::mouseReleaseEvent(event);
}

void ShellSyncCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::border, 1));
    painter.setBrush(m_hovered ? Theme::rowHover : Theme::surface);
    // The half-pixel inset puts the middle of the one-pixel border on pixel centres, which keeps
    // it sharp and inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    // The dot sits at the start side, level with the first line.
    const qreal x = layoutDirection() == Qt::RightToLeft ? width() - 12 - 8 : 12;
    // Half the dot is 4, and the 1 makes up for the integer rounding of center(). A title at y 8
    // and 18 high has center 16, so the dot starts at 13 and its middle is 17, that of the title.
    // Sideways, a card 216 wide has the dot at x 196 in a right-to-left layout, 12 from the right
    // edge.
    const qreal y = m_title->geometry().center().y() - 4 + 1;
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_dot);
    painter.drawEllipse(QRectF(x, y, 8, 8));
}

void ShellSyncCard::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void ShellSyncCard::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

// ---- user row

ShellUserRow::ShellUserRow(Desk &desk, QWidget *parent)
    : QWidget(parent)
    , m_desk(desk)
{
    setObjectName(QStringLiteral("shellUserRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 12, 4, 4);
    row->setSpacing(10);

    m_avatar = new Text({}, ts(12.5, { .c = Qt::white, .w = 600 }), this);
    m_avatar->setAlign(Text::Align::Center);
    // The fixed square is what makes the ellipse painted behind it a circle.
    m_avatar->setFixedSize(28, 28);
    m_avatar->setObjectName(QStringLiteral("userAvatar"));
    row->addWidget(m_avatar);

    auto *lines = new QVBoxLayout;
    lines->setSpacing(0);
    m_name = new Text({}, ts(13, { .w = 500 }), this);
    m_name->setProperty("mayElide", true); // one line, cut with an ellipsis
    m_role = new Text({}, ts(11.5, { .c = Theme::secondary }), this);
    lines->addWidget(m_name);
    lines->addWidget(m_role);
    row->addLayout(lines, 1);

    QToolButton *lock
        = Buttons::icon(QStringLiteral("lock"), QStringLiteral("قفل البرنامج (تبديل المستخدم)"), this, 18);
    lock->setObjectName(QStringLiteral("lockButton"));
    connect(lock, &QToolButton::clicked, this, [this] { m_desk.lock(); });
    row->addWidget(lock);

    connect(&m_desk, &Desk::changed, this, &ShellUserRow::refresh);
    refresh();
}

void ShellUserRow::refresh()
{
    const QString name = m_desk.userName();
    const QString first = firstCharacter(name);
    // Covers an empty name as well as one made only of blanks, since firstCharacter trims first.
    m_avatar->setText(first.isEmpty() ? QStringLiteral("؟") : first);
    m_name->setText(name);
    m_role->setText(m_desk.roleLabel());
}

QString ShellUserRow::avatarText() const
{
    return m_avatar->text();
}

void ShellUserRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Theme::border);
    painter.drawLine(0, 0, width(), 0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::ink);
    // The row paints the disc before its children are drawn, so the white letter of the avatar
    // lands on top. Taking the label's geometry keeps the two aligned in either layout direction.
    painter.drawEllipse(QRectF(m_avatar->geometry()));
}
