#include "shell.h"

#include "desk.h"
#include "page_stack.h"
#include "shell_banner.h"
#include "shell_notices.h"
#include "shell_sidebar.h"
#include "warm_widgets.h"
#include "web/web_anchor.h"
#include "web/web_warm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMouseEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

DeskShell::DeskShell(Desk &desk, const QList<NavItem> &items, QWidget *parent)
    : QWidget(parent)
    , m_desk(desk)
    , m_items(items)
{
    setObjectName(QStringLiteral("deskShell"));
    // The web views made in the shell share its browsing profile and warm components.
    WebAnchor::mark(this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_side = new ShellSideBar(m_desk, this);
    row->addWidget(m_side);

    auto *pages = new QWidget(this);
    auto *column = new QVBoxLayout(pages);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_banner = new AccountBanner(m_desk, pages);
    column->addWidget(m_banner);
    m_area = new QStackedWidget(pages);
    m_empty = new QWidget(m_area);
    m_area->addWidget(m_empty);
    column->addWidget(m_area, 1);
    row->addWidget(pages, 1);

    // The first visible entry is selected and built; nothing else is.
    const QList<NavItem> visible = visibleItems();
    if (!visible.isEmpty()) {
        m_current = keyOf(visible.first());
        m_visited.insert(m_current);
    }
    refresh();

    connect(&m_desk, &Desk::changed, this, [this] {
        refresh();
        clicked();
    });
    qApp->installEventFilter(this);
    // The web components the program keeps warm are made once the shell has been drawn.
    WarmComponents::warmAfterFirstPaint(this, m_desk);
    // So are the widgets whose first making costs the most.
    WarmWidgets::warmAfterFirstPaint(this, m_desk);
}

QString DeskShell::keyOf(const NavItem &item)
{
    return item.id.isEmpty() ? item.label : item.id;
}

QList<NavItem> DeskShell::visibleItems() const
{
    const bool owner = m_desk.isOwner();
    const QString role = m_desk.userRole();
    const bool manager = role == QLatin1String("owner") || role == QLatin1String("manager");
    QList<NavItem> visible;
    for (const NavItem &item : m_items) {
        if (item.ownerOnly && !owner)
            continue;
        if (item.managersOnly && !manager)
            continue;
        visible.append(item);
    }
    return visible;
}

void DeskShell::setItems(const QList<NavItem> &items)
{
    m_items = items;
    refresh();
}

int DeskShell::currentIndex() const
{
    return int(m_visibleKeys.indexOf(m_current));
}

PageStack *DeskShell::stackOf(const QString &key) const
{
    return m_stacks.value(key);
}

void DeskShell::go(int index)
{
    if (index < 0 || index >= m_visibleKeys.size())
        return;
    const QString key = m_visibleKeys.at(index);
    if (key == m_current)
        return;
    if (PageStack *shown = m_stacks.value(m_current); shown && !shown->writePending())
        return; // a page could not write what it holds and stays, showing why
    m_current = key;
    m_visited.insert(key);
    showEntry(key);
    rebuildSideBar();
}

void DeskShell::refresh()
{
    const QList<NavItem> visible = visibleItems();
    QStringList keys;
    for (const NavItem &item : visible)
        keys.append(keyOf(item));

    // Entries that are no longer visible lose their pages; coming back builds them anew.
    for (auto it = m_stacks.begin(); it != m_stacks.end();) {
        if (keys.contains(it.key())) {
            ++it;
            continue;
        }
        if (PageStack *stack = it.value()) {
            stack->writePending();
            m_area->removeWidget(stack);
            stack->hide();
            stack->deleteLater();
        }
        m_builders.remove(it.key());
        it = m_stacks.erase(it);
    }
    for (auto it = m_visited.begin(); it != m_visited.end();) {
        if (keys.contains(*it))
            ++it;
        else
            it = m_visited.erase(it);
    }
    if (!keys.contains(m_current)) {
        m_current = keys.isEmpty() ? QString() : keys.first();
        if (!m_current.isEmpty())
            m_visited.insert(m_current);
    }

    // A new wording of a label under the same id redraws the side bar, and keeps the entry's
    // pages.
    const bool listChanged = keys != m_visibleKeys || visible != m_shownEntries;
    m_visibleKeys = keys;
    m_shownEntries = visible;
    showEntry(m_current);
    if (listChanged || m_side->tiles().size() != keys.size()) {
        rebuildSideBar();
        rebuildShortcuts();
    }
}

void DeskShell::showEntry(const QString &key)
{
    const int index = int(m_visibleKeys.indexOf(key));
    if (index < 0) {
        m_area->setCurrentWidget(m_empty);
        return;
    }
    PageStack *stack = m_stacks.value(key);
    if (!stack) {
        const QList<NavItem> visible = visibleItems();
        const NavItem &item = visible.at(index);
        stack = new PageStack(nullptr, m_area);
        stack->setObjectName(QStringLiteral("pageStack"));
        stack->setProperty("navKey", key);
        if (item.builder) {
            if (QWidget *first = item.builder(stack))
                stack->push(first);
        }
        m_area->addWidget(stack);
        m_stacks.insert(key, stack);
        m_builders.insert(key, item);
    }
    m_area->setCurrentWidget(stack);
}

bool DeskShell::writePending()
{
    bool written = true;
    // A copy: writing may reach code that changes the shell.
    const QList<QPointer<PageStack>> stacks = m_stacks.values();
    for (const QPointer<PageStack> &stack : stacks) {
        if (stack)
            written = stack->writePending() && written;
    }
    return written;
}

void DeskShell::rebuildSideBar()
{
    m_side->setEntries(visibleItems(), currentIndex(), [this](int index) { go(index); });
}

void DeskShell::rebuildShortcuts()
{
    qDeleteAll(m_shortcuts);
    m_shortcuts.clear();
    const QList<NavItem> visible = visibleItems();
    for (const NavItem &item : visible) {
        if (!item.shortcut)
            continue;
        // The key alone: a sequence with Control, Shift or Alt held is another sequence.
        auto *shortcut = new QShortcut(QKeySequence(QKeyCombination(*item.shortcut)), this);
        shortcut->setContext(Qt::WindowShortcut);
        const QString key = keyOf(item);
        connect(shortcut, &QShortcut::activated, this, [this, key] {
            const int index = int(m_visibleKeys.indexOf(key));
            if (index >= 0)
                go(index);
        });
        m_shortcuts.append(shortcut);
    }
}

void DeskShell::clicked()
{
    if (!m_desk.openNotices || !isVisible())
        return;
    m_desk.openNotices = false;
    showNotices(this, m_desk);
}

bool DeskShell::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        // Every press inside the shell, its pages, their web views and the dialogs opened
        // from them counts as activity; the press then goes on to its target.
        for (auto *widget = static_cast<QWidget *>(watched); widget; widget = widget->parentWidget()) {
            if (widget == this) {
                m_desk.activity();
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
