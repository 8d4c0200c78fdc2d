#pragma once

#include "clinic/day_row.h"
#include "desk/kit/card.h"
#include "value.h"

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
    QueueCard(Clinic &clinic, const DayRow &row, QWidget *parent = nullptr);

    void setRow(const DayRow &row);
    const DayRow &row() const { return m_row; }
    QString id() const { return m_row.id; }
    Text *badge() const { return m_badge; }
    Text *name() const { return m_name; }
    Text *meta() const { return m_meta; }
    Text *owes() const { return m_owes; }
    // The status of a finished card that was not seen (no-show, cancelled); hidden otherwise.
    Pill *statusPill() const { return m_pill; }
    // The next step's button (hidden when the status has none) and the menu button.
    QPushButton *actionButton() const { return m_action; }
    QToolButton *menuButton() const { return m_menuButton; }
    // The card's buttons that the keyboard reaches, top to bottom.
    QList<QWidget *> focusStops() const;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void showMenu();

    Clinic &m_clinic;
    DayRow m_row;
    bool m_shown = false; // m_row has been shown once
    QString m_actionKey;
    Text *m_badge;
    Text *m_name;
    Text *m_meta;
    Text *m_owes;
    Pill *m_pill;
    QPushButton *m_action;
    QToolButton *m_menuButton;
};
