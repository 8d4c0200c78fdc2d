#pragma once

#include "value.h"
#include "widgets/card.h"

#include <QDate>

class Clinic;
class Pill;
class QPushButton;
class QToolButton;
class Text;

// The queue card of one appointment on the board: queue badge, name, the status where the
// column does not tell it, time, service and age, what the patient owes, the next step's button and a menu of
// the other moves. A click on the card opens the patient's file. setRow updates it in place.
class QueueCard : public Card
{
    Q_OBJECT
public:
    QueueCard(Clinic &clinic, const Row &row, QWidget *parent = nullptr);

    void setRow(const Row &row);
    const Row &row() const { return m_row; }
    QString id() const { return s(m_row.value(QStringLiteral("id"))); }
    Text *badge() const { return m_badge; }
    Text *name() const { return m_name; }
    Text *meta() const { return m_meta; }
    Text *owes() const { return m_owes; }
    // The status of a finished card that was not seen (no-show, cancelled); hidden otherwise.
    Pill *statusPill() const { return m_pill; }
    // The next step's button (hidden when the status has none) and the menu button.
    QPushButton *actionButton() const { return m_action; }
    QToolButton *menuButton() const { return m_menuButton; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void showMenu();

    Clinic &m_clinic;
    Row m_row;
    QString m_actionKey;
    Text *m_badge;
    Text *m_name;
    Text *m_meta;
    Text *m_owes;
    Pill *m_pill;
    QPushButton *m_action;
    QToolButton *m_menuButton;
};
