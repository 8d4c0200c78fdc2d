#include "app.h"

#include "desk.h"
#include "lock_screen.h"
#include "pending_work.h"
#include "setup_screen.h"
#include "shell.h"
#include "theme.h"
#include "value.h"

#include <QCloseEvent>
#include <QVBoxLayout>

const QString DeskApp::title = QStringLiteral("هالفورا للعيادات");

StageViews StageViews::standard()
{
    StageViews views;
    views.setup = [](Desk &desk, QWidget *parent) { return new SetupScreen(desk, parent); };
    views.lock = [](Desk &desk, QWidget *parent) { return new LockScreen(desk, parent); };
    views.shell = [](Desk &desk, const QList<NavItem> &items, QWidget *parent) {
        return new DeskShell(desk, items, parent);
    };
    views.updateShell = [](QWidget *shell, const QList<NavItem> &items) {
        if (auto *deskShell = qobject_cast<DeskShell *>(shell))
            deskShell->setItems(items);
    };
    return views;
}

DeskApp::DeskApp(Desk &desk, NavBuilder nav, QWidget *parent, StageViews views)
    : QWidget(parent)
    , m_desk(desk)
    , m_nav(std::move(nav))
    , m_views(std::move(views))
{
    setObjectName(QStringLiteral("deskApp"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    connect(&desk, &Desk::changed, this, &DeskApp::rebuild);
    rebuild();
}

DeskApp::~DeskApp()
{
    // The program is ending (the window closed, a stop signal or the session's end): its pages
    // write what they still hold while the store is open. Nothing can stay on screen now.
    if (m_shown)
        PendingWork::writePendingOf(m_shown);
}

QString DeskApp::keyOf(const Desk &desk)
{
    switch (desk.stage) {
    case Stage::setup:
        return QStringLiteral("setup");
    case Stage::locked:
        return QStringLiteral("lock");
    case Stage::ready:
    default:
        return QStringLiteral("shell-") + (desk.user ? s(desk.user->value(QStringLiteral("id"))) : QString());
    }
}

void DeskApp::closeEvent(QCloseEvent *event)
{
    if (m_shown && !PendingWork::writePendingOf(m_shown)) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void DeskApp::rebuild()
{
    const QString key = keyOf(m_desk);
    if (key == m_key && m_shown) {
        if (m_desk.stage == Stage::ready && m_views.updateShell)
            m_views.updateShell(m_shown, m_nav ? m_nav(m_desk) : QList<NavItem>());
        return;
    }
    // The screen that goes cannot stay, since the stage or the member has changed; its pages
    // write what they hold before anything else happens.
    if (m_shown)
        PendingWork::writePendingOf(m_shown);
    QWidget *next = nullptr;
    switch (m_desk.stage) {
    case Stage::setup:
        next = m_views.setup ? m_views.setup(m_desk, this) : nullptr;
        break;
    case Stage::locked:
        next = m_views.lock ? m_views.lock(m_desk, this) : nullptr;
        break;
    case Stage::ready:
        next
            = m_views.shell ? m_views.shell(m_desk, m_nav ? m_nav(m_desk) : QList<NavItem>(), this) : nullptr;
        break;
    }
    if (!next)
        next = new QWidget(this);
    // The old screen may still be inside code of its own (a sign-in that just finished), so
    // it goes once control is back in the event loop.
    if (m_shown) {
        layout()->removeWidget(m_shown);
        m_shown->hide();
        m_shown->deleteLater();
    }
    m_key = key;
    m_shown = next;
    layout()->addWidget(next);
    // Before the root view is first shown, its screen shows with it: shown on its own now, it
    // would be laid out at once at a size the window does not have yet.
    if (isVisible())
        next->show();
}
