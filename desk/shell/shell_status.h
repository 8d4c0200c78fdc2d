#pragma once

#include <QWidget>

class Desk;
class IconView;
class Text;
class QLabel;

// The side bar's notices row: a bell, "التنبيهات" and the red count of unread notices.
// A click opens the notices.
class ShellBell : public QWidget
{
    Q_OBJECT
public:
    explicit ShellBell(Desk &desk, QWidget *parent = nullptr);
    // The count shown in the badge; empty when the badge is hidden.
    QString badgeText() const;
    QString iconName() const;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void refresh();
    Desk &m_desk;
    IconView *m_icon;
    Text *m_badge;
    QWidget *m_badgeBox;
    bool m_hovered = false;
};

// The sync state: a coloured dot, the state's line and a line of detail. Its tooltip holds
// the last failure; a click starts a sync.
class ShellSyncCard : public QWidget
{
    Q_OBJECT
public:
    explicit ShellSyncCard(Desk &desk, QWidget *parent = nullptr);
    QString title() const;
    QString detail() const;
    QColor dotColor() const { return m_dot; }

protected:
    // Shows the tooltip as plain text: it may carry the service's own refusal message.
    bool event(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void refresh();
    Desk &m_desk;
    Text *m_title;
    Text *m_detail;
    QColor m_dot;
    bool m_hovered = false;
};

// The signed-in member: avatar, name, role and the lock button.
class ShellUserRow : public QWidget
{
    Q_OBJECT
public:
    explicit ShellUserRow(Desk &desk, QWidget *parent = nullptr);
    QString avatarText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    Desk &m_desk;
    Text *m_avatar;
    Text *m_name;
    Text *m_role;
};
