/*
 * Builds a card as one column of title bar, line and child, with the insets on the child's own
 * layout so that the bar and the line keep the full width.
 */
#include "panel.h"

#include "text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

Panel::Panel(const QString &title, QWidget *child, QWidget *trailing, const QMargins &insets, QWidget *parent)
    : Card(parent)
    , m_title(new Text(title, ts(15, { .w = 600 }), this))
    , m_child(child ? child : new QWidget(this))
{
    // With Maximum the size hint is the greatest height, so a layout with room to spare does not
    // stretch the panel.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 0, 12, 0);
    bar->setSpacing(8);
    // The title takes the width the trailing widget leaves, and a long one cannot widen the panel.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    bar->addWidget(m_title, 1, Qt::AlignVCenter);
    if (trailing)
        bar->addWidget(trailing, 0, Qt::AlignVCenter);
    auto *barBox = new QWidget(this);
    barBox->setLayout(bar);
    barBox->setMinimumHeight(48);
    column->addWidget(barBox);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    column->addWidget(line);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(insets);
    body->addWidget(m_child);
    column->addLayout(body);
}

void Panel::setTitle(const QString &title)
{
    m_title->setText(title);
}
