#pragma once

#include "card.h"

#include <QMargins>

class Text;

// A titled card: a title bar (title, and an optional trailing view at its end) over a thin
// line, then the child with insets around it, stretched to the card's width.
class Panel : public Card
{
    Q_OBJECT
public:
    Panel(const QString &title, QWidget *child, QWidget *trailing = nullptr,
          const QMargins &insets = QMargins(16, 14, 16, 16), QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    void setTitle(const QString &title);

private:
    Text *m_title;
    QWidget *m_child;
};
