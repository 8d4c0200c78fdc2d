/*
 * Builds and paints the side bar. The constructor lays out the fixed parts once, while the entries
 * come only through setEntries, which discards the old tiles and headings and makes new ones; a
 * new selection therefore means another call. A tile tracks its own hover and reports a tap
 * through a callback that carries its index. The desk's changed signal refreshes the workspace
 * name and badge here, and the bell, sync card and user row listen to the desk themselves.
 */
#include "shell_sidebar.h"

#include "desk.h"
#include "icon_view.h"
#include "shell_common.h"
#include "shell_status.h"
#include "text.h"
#include "theme.h"
#include "wordmark.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

const QColor kSelected { 0x37, 0x35, 0x2f, 26 }; // 10 %
const QColor kHovered { 0x37, 0x35, 0x2f, 13 }; // 5 %
const QColor kSideBar { 0xfb, 0xfb, 0xfa };

// A shade over one edge of a scrolling list while more of the list lies beyond that edge:
// the ground colour fading out over the entries, with a hairline at the edge, so that an
// entry cut by the edge is plainly not the last one.
class ScrollShade : public QWidget
{
public:
    // The parent is the viewport and not the scrolled widget, so the shade stays at its edge while
    // the entries move beneath it. The viewport also owns it, so nobody needs to keep the pointer.
    ScrollShade(QScrollArea *scroll, Qt::Edge edge, const QColor &ground)
        : QWidget(scroll->viewport())
        , m_scroll(scroll)
        , m_edge(edge)
        , m_ground(ground)
    {
        setObjectName(edge == Qt::BottomEdge ? QStringLiteral("moreBelow") : QStringLiteral("moreAbove"));
        // Without this the entries under the shade would get no clicks or hover.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QScrollBar *bar = scroll->verticalScrollBar();
        connect(bar, &QScrollBar::valueChanged, this, &ScrollShade::refresh);
        // New entries can change the range while the value stays the same, so valueChanged alone
        // would miss them.
        connect(bar, &QScrollBar::rangeChanged, this, &ScrollShade::refresh);
        // A resized viewport changes the shade's width and the place of the bottom edge. The
        // filter only watches: it returns false, so the event goes on to the viewport.
        scroll->viewport()->installEventFilter(this);
        refresh();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            refresh();
        return false;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const bool bottom = m_edge == Qt::BottomEdge;
        // The gradient starts at the shaded edge and runs inwards: from y 22 up to 0 for the
        // bottom shade, from 0 down to 22 for the top one. Stop 0 is thus the solid ground colour
        // at the edge in both cases.
        QLinearGradient fade(0, bottom ? height() : 0, 0, bottom ? 0 : height());
        fade.setColorAt(0, m_ground);
        QColor clear = m_ground;
        clear.setAlpha(0);
        fade.setColorAt(1, clear);
        painter.fillRect(rect(), fade);
        painter.setPen(Theme::border);
        const int y = bottom ? height() - 1 : 0;
        painter.drawLine(0, y, width(), y);
    }

private:
    void refresh()
    {
        const QScrollBar *bar = m_scroll->verticalScrollBar();
        // For a range of 0 to 80, value 0 shows only the bottom shade, 30 shows both and 80 only
        // the top one. A list that fits has the range 0 to 0 and shows neither.
        const bool more
            = m_edge == Qt::BottomEdge ? bar->value() < bar->maximum() : bar->value() > bar->minimum();
        const QWidget *viewport = m_scroll->viewport();
        constexpr int depth = 22;
        // In a viewport 400 high the bottom shade starts at 378.
        setGeometry(0, m_edge == Qt::BottomEdge ? viewport->height() - depth : 0, viewport->width(), depth);
        setVisible(more);
        // The list is a sibling inside the same viewport, so the shade has to be stacked above it
        // to be seen.
        raise();
    }

    QScrollArea *m_scroll;
    Qt::Edge m_edge;
    QColor m_ground;
};

QString keyLabel(const NavItem &item)
{
    if (!item.shortcut)
        return {};
    // The portable form reads the same on every platform, such as "Ctrl+K", where the native form
    // may use symbols.
    return QKeySequence(QKeyCombination(*item.shortcut)).toString(QKeySequence::PortableText);
}

} // namespace

QString productLabel(const QString &title)
{
    QString label = title;
    const QString from = QStringLiteral("هالفورا لل");
    const qsizetype at = label.indexOf(from);
    // The ten characters found give way to two that join straight onto the rest of the title,
    // which ends up eight shorter. A title without the phrase comes back unchanged.
    if (at >= 0)
        label.replace(at, from.size(), QStringLiteral("ال"));
    return label;
}

// ---- tile

NavTile::NavTile(const NavItem &item, bool selected, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_selected(selected)
    , m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("navTile"));
    setFixedHeight(34);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(10);
    row->addWidget(new IconView(item.icon, selected ? Theme::ink : Theme::secondary, 18, this));
    m_label = new Text(item.label, ts(14, { .w = 500 }), this);
    m_label->setProperty("mayElide", true); // one line, cut with an ellipsis
    row->addWidget(m_label, 1);
    const QString key = keyLabel(item);
    // m_key stays null for an entry without a shortcut, so its other uses check it first.
    if (!key.isEmpty()) {
        m_key = new Text(key, ts(11, { .c = Theme::muted }), this);
        m_key->setTextDirection(Qt::LeftToRight);
        row->addWidget(m_key);
    }
    if (item.online) {
        auto *cloud = new IconView(QStringLiteral("cloud"), Theme::muted, 14, this);
        cloud->setToolTip(QStringLiteral("يحتاج إنترنت"));
        cloud->setObjectName(QStringLiteral("needsInternet"));
        row->addWidget(cloud);
    }
    // Hides the key of an unselected tile from the start; otherwise it would show until the first
    // hover ended.
    refreshKey();
}

QString NavTile::label() const
{
    return m_label->text();
}

QString NavTile::shortcutShown() const
{
    // isHidden reflects the tile's own setVisible call, so the answer holds even while the side
    // bar itself is not on screen.
    return m_key && !m_key->isHidden() ? m_key->text() : QString();
}

void NavTile::refreshKey()
{
    if (m_key)
        m_key->setVisible(m_selected || m_hovered);
}

void NavTile::paintEvent(QPaintEvent *)
{
    if (!m_selected && !m_hovered)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Selection wins over hover, so pointing at the selected tile does not change its ground.
    painter.setBrush(m_selected ? kSelected : kHovered);
    painter.drawRoundedRect(QRectF(rect()), 7, 7);
}

void NavTile::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    refreshKey();
    // The hover ground is drawn in paintEvent, so a repaint has to be asked for, also on tiles
    // that have no key to show or hide.
    update();
}

void NavTile::leaveEvent(QEvent *)
{
    m_hovered = false;
    refreshKey();
    update();
}

void NavTile::mouseReleaseEvent(QMouseEvent *event)
{
    // The callback may well end in setEntries, which replaces this tile. The object survives until
    // control returns to the event loop, so the base call below is still valid.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
    QWidget::mouseReleaseEvent(event);
}

// ---- side bar

ShellSideBar::ShellSideBar(Desk &desk, QWidget *parent)
    : QWidget(parent)
    , m_desk(desk)
{
    setObjectName(QStringLiteral("shellSideBar"));
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 18, 12, 12);
    column->setSpacing(0);

    // Header.
    auto *header = new QVBoxLayout;
    header->setContentsMargins(8, 0, 8, 0);
    header->setSpacing(6);
    header->addWidget(new Wordmark(22, this), 0, Qt::AlignLeading);
    auto *product
        = new Text(productLabel(m_desk.product.title), ts(13, { .c = Theme::secondary, .w = 500 }), this);
    product->setObjectName(QStringLiteral("productLabel"));
    header->addWidget(product);
    column->addLayout(header);
    column->addSpacing(14);

    // Workspace box.
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("workspaceBox"));
    // The id selector limits the style to the box itself; a bare background rule would also reach
    // the widgets inside it.
    box->setStyleSheet(QStringLiteral("#workspaceBox { background: %1; border-radius: 8px; }")
                           .arg(Theme::css(Theme::hover)));
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(8, 7, 8, 7);
    boxRow->setSpacing(9);
    auto *badgeBox = new QWidget(box);
    badgeBox->setObjectName(QStringLiteral("workspaceBadge"));
    badgeBox->setFixedSize(22, 22);
    badgeBox->setStyleSheet(
        QStringLiteral("#workspaceBadge { background: %1; border-radius: 6px; }").arg(Theme::ink.name()));
    auto *badgeRow = new QHBoxLayout(badgeBox);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    m_badge = new Text({}, ts(12, { .c = Qt::white, .w = 600 }), badgeBox);
    m_badge->setAlign(Text::Align::Center);
    badgeRow->addWidget(m_badge);
    boxRow->addWidget(badgeBox);
    m_workspace = new Text({}, ts(13.5, { .w = 600 }), box);
    m_workspace->setProperty("mayElide", true); // one line, cut with an ellipsis
    m_workspace->setObjectName(QStringLiteral("workspaceName"));
    boxRow->addWidget(m_workspace, 1);
    column->addWidget(box);
    column->addSpacing(12);

    // Entries.
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_entries = new QWidget;
    m_entryColumn = new QVBoxLayout(m_entries);
    m_entryColumn->setContentsMargins(0, 0, 0, 0);
    m_entryColumn->setSpacing(1);
    scroll->setWidget(m_entries);
    // The scroll area paints its widget's ground (white) unless told otherwise, after setWidget.
    m_entries->setAutoFillBackground(false);
    m_scroll = scroll;
    // The ground passed here must be the colour paintEvent fills the side bar with, or the fade
    // would stand out as a band.
    new ScrollShade(scroll, Qt::TopEdge, kSideBar);
    new ScrollShade(scroll, Qt::BottomEdge, kSideBar);
    // Only the list stretches, which keeps the widgets below it at the bottom and makes the
    // entries scroll when height runs short.
    column->addWidget(scroll, 1);
    column->addSpacing(8);

    column->addWidget(new ShellBell(m_desk, this));
    column->addSpacing(8);
    column->addWidget(new ShellSyncCard(m_desk, this));
    column->addSpacing(10);
    column->addWidget(new ShellUserRow(m_desk, this));

    connect(&m_desk, &Desk::changed, this, &ShellSideBar::refreshWorkspace);
    refreshWorkspace();
}

void ShellSideBar::refreshWorkspace()
{
    const QString name = m_desk.wsName();
    const QString first = firstCharacter(name);
    // A workspace name that is empty or only blanks has no first character, so the badge falls
    // back to the start of the product's app text.
    m_badge->setText(first.isEmpty() ? m_desk.product.app.left(1) : first);
    m_workspace->setText(name);
}

QString ShellSideBar::badgeText() const
{
    return m_badge->text();
}

// onSelect is copied into each tile and called without a check, so it must not be empty. A current
// that matches no index leaves every tile unselected.
void ShellSideBar::setEntries(const QList<NavItem> &items, int current, std::function<void(int)> onSelect)
{
    while (QLayoutItem *item = m_entryColumn->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // deleteLater takes effect only back in the event loop, so the old widgets are hidden
            // now to keep them from showing beneath the new ones.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // These lists hold plain pointers to the widgets just discarded, so they are emptied before
    // tiles() or headings() can hand them out.
    m_tiles.clear();
    m_headings.clear();

    std::optional<QString> previous;
    for (int index = 0; index < items.size(); ++index) {
        const NavItem &item = items.at(index);
        // A heading appears where a section starts, not once per section name. Sections A, A,
        // none, A give two headings, before the first and the fourth entry, because the entry
        // without a section resets previous.
        if (item.section && (index == 0 || item.section != previous)) {
            if (index > 0)
                m_entryColumn->addSpacing(10);
            auto *holder = new QWidget(m_entries);
            auto *holderRow = new QHBoxLayout(holder);
            holderRow->setContentsMargins(10, 4, 10, 4);
            auto *heading = new Text(*item.section, ts(11.5, { .c = Theme::muted, .w = 600 }), holder);
            heading->setObjectName(QStringLiteral("navSection"));
            holderRow->addWidget(heading);
            m_entryColumn->addWidget(holder);
            m_headings.append(heading);
        }
        previous = item.section;
        // The lambda takes copies of the callback and index, since the tile outlives this call.
        auto *tile = new NavTile(
            item, index == current, [onSelect, index] { onSelect(index); }, m_entries);
        m_entryColumn->addWidget(tile);
        m_tiles.append(tile);
    }
    // Takes up the spare height, so a short list stays packed at the top.
    m_entryColumn->addStretch(1);
}

QStringList ShellSideBar::headings() const
{
    QStringList list;
    for (const Text *heading : m_headings)
        list.append(heading->text());
    return list;
}

void ShellSideBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kSideBar);
    painter.setPen(Theme::border);
    // The hairline faces the pages, on the end side.
    const int x = layoutDirection() == Qt::RightToLeft ? 0 : width() - 1;
    // With kWidth at 240, this is x 0 in a right-to-left layout and x 239 in a left-to-right one.
    painter.drawLine(x, 0, x, height());
}
