#pragma once

#include "nav_item.h"
#include "pending_work.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

class AccountBanner;
class Desk;
class PageStack;
class QShortcut;
class QStackedWidget;
class ShellSideBar;

// What a signed-in member sees: the side bar with the pages their role allows, and the
// page area with the update strip above the selected entry's page stack. Each entry's
// stack is built on its first selection and kept while the entry stays visible.
//
// Selection, visited entries and stacks are keyed by each entry's id, not by its place
// in the visible list: that list changes under the same member when a pull changes the
// role or the account's modules.
//
// The pages of the shown entry write their pending work before another entry shows; when that
// fails the entry stays. An entry that is no longer visible writes its pages' work before they
// go, and so does the whole shell when the root view replaces it.
class DeskShell : public QWidget, public PendingWork
{
    Q_OBJECT
public:
    DeskShell(Desk &desk, const QList<NavItem> &items, QWidget *parent = nullptr);

    Desk &desk() const { return m_desk; }
    // The edition's complete list, built afresh by the root view; visible entries keep
    // their pages.
    void setItems(const QList<NavItem> &items);

    // The visible items, in order.
    QList<NavItem> visibleItems() const;
    // Selects visible item index once the shown entry's pages have written their pending work;
    // selecting the shown entry changes nothing, and neither does a failed write.
    void go(int index);
    int currentIndex() const;
    QString currentKey() const { return m_current; }
    // The page stack of an entry (by its key, keyOf), or null when it has not been built.
    PageStack *stackOf(const QString &key) const;
    QSet<QString> visited() const { return m_visited; }
    ShellSideBar *sideBar() const { return m_side; }
    AccountBanner *banner() const { return m_banner; }

    static QString keyOf(const NavItem &item);

    // Every built page writes its pending work; true when all of them did.
    bool writePending() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void showEntry(const QString &key);
    void rebuildSideBar();
    void rebuildShortcuts();
    void clicked();

    Desk &m_desk;
    QList<NavItem> m_items;
    QStringList m_visibleKeys;
    QList<NavItem> m_shownEntries; // the visible entries the side bar and the keys show
    QString m_current;
    QSet<QString> m_visited;
    QHash<QString, QPointer<PageStack>> m_stacks;
    // The entry that built each stack, kept while the stack lives: its builder may hold what
    // the pages use (the edition's repository), and the root view hands in new lists.
    QHash<QString, NavItem> m_builders;
    QList<QShortcut *> m_shortcuts;
    ShellSideBar *m_side;
    AccountBanner *m_banner;
    QStackedWidget *m_area;
    QWidget *m_empty;
};
