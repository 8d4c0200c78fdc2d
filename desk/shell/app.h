#pragma once

#include "nav_item.h"

#include <functional>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class Desk;

// The edition's navigation table, built afresh from the desk.
using NavBuilder = std::function<QList<NavItem>(Desk &desk)>;

// The views of the three stages. The shell is given the navigation list when it is built and
// again on every later notification of the desk for the same member.
struct StageViews
{
    std::function<QWidget *(Desk &desk, QWidget *parent)> setup = {};
    std::function<QWidget *(Desk &desk, QWidget *parent)> lock = {};
    std::function<QWidget *(Desk &desk, const QList<NavItem> &items, QWidget *parent)> shell = {};
    std::function<void(QWidget *shell, const QList<NavItem> &items)> updateShell = {};

    // The program's own screens.
    static StageViews standard();
};

// The root view: shows exactly one screen for the desk's stage and rebuilds on every
// notification of the desk. The screen is replaced only when its identity key changes
// ("setup", "lock", or "shell-" and the signed-in member's id), so a new member gets a fresh
// shell while notifications for the same member keep the shell and its pages.
//
// The pages write their pending work before a screen replaces them. Closing the window that
// holds the root view asks them too (the window hands its close event on to the root view);
// when a write fails the close is refused and the page stays, showing why.
class DeskApp : public QWidget
{
    Q_OBJECT
public:
    DeskApp(Desk &desk, NavBuilder nav, QWidget *parent = nullptr, StageViews views = StageViews::standard());
    ~DeskApp() override;

    // The application frame's title.
    static const QString title;

    Desk &desk() const { return m_desk; }
    // The identity key of the screen the desk's state asks for.
    static QString keyOf(const Desk &desk);
    QString shownKey() const { return m_key; }
    QWidget *shown() const { return m_shown; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void rebuild();

    Desk &m_desk;
    NavBuilder m_nav;
    StageViews m_views;
    QString m_key;
    QPointer<QWidget> m_shown;
};
