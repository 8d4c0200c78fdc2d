#pragma once

#include "nav_item.h"

#include <functional>

#include <QList>
#include <QWidget>

class Desk;
class QScrollArea;
class IconView;
class QVBoxLayout;
class Text;

// One entry of the side bar: icon, label, the key's label while selected or hovered, and
// the needs-internet mark. A tap anywhere on it selects it.
class NavTile : public QWidget
{
    Q_OBJECT
public:
    NavTile(const NavItem &item, bool selected, std::function<void()> onTap, QWidget *parent = nullptr);

    bool selected() const { return m_selected; }
    QString label() const;
    // The key's label as shown now (empty while hidden).
    QString shortcutShown() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void refreshKey();
    bool m_selected;
    bool m_hovered = false;
    std::function<void()> m_onTap;
    Text *m_label;
    Text *m_key = nullptr;
};

// The side bar on the start side: wordmark and product label, the workspace box, the
// entries under their section headings, the bell, the sync card and the member's row.
class ShellSideBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 240;

    ShellSideBar(Desk &desk, QWidget *parent = nullptr);

    // Lays out the entries anew: the visible items, the selected index and what a tap does.
    void setEntries(const QList<NavItem> &items, int current, std::function<void(int)> onSelect);
    QList<NavTile *> tiles() const { return m_tiles; }
    // The section headings shown, in order.
    QStringList headings() const;
    QString badgeText() const;
    // The scrolling list of the entries.
    QScrollArea *entryList() const { return m_scroll; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshWorkspace();
    Desk &m_desk;
    Text *m_badge;
    Text *m_workspace;
    QWidget *m_entries;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_entryColumn;
    QList<NavTile *> m_tiles;
    QList<Text *> m_headings;
};

// The product label of the side bar: the edition's title with its first "هالفورا لل"
// replaced by "ال".
QString productLabel(const QString &title);
