#pragma once

#include <QString>
#include <QWidget>

class QPushButton;

// An empty-content message centred in its space: an icon in a rounded tile, the title, an
// optional subtitle and an optional (filled) action button.
class EmptyState : public QWidget
{
    Q_OBJECT
public:
    EmptyState(const QString &icon, const QString &title, const QString &subtitle = {},
               QPushButton *action = nullptr, QWidget *parent = nullptr);

    QPushButton *action() const { return m_action; }

private:
    QPushButton *m_action;
};
