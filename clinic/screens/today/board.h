#pragma once

#include "card.h"
#include "value.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class Clinic;
class Pill;
class QVBoxLayout;
class RemindersPanel;
class StatCard;
class Text;

// The day's counts on the board: appointments not cancelled, waiting, seen, not come.
struct BoardCounts
{
    int day = 0;
    int waiting = 0;
    int done = 0;
    int noShow = 0;

    static BoardCounts of(const DayRows &rows);
};

// One status column of the board: a dot, the title and a count over the queue cards.
class BoardColumn : public QWidget
{
    Q_OBJECT
public:
    BoardColumn(const QString &title, const QColor &color, QWidget *parent = nullptr);

    // Takes the cards of its rows in order: kept cards are reused, the pool gives the others.
    void setCards(const QList<QueueCard *> &cards);
    QList<QueueCard *> cards() const;
    QString title() const { return m_title; }
    int count() const { return m_count; }
    Text *emptyText() const { return m_empty; }

private:
    QString m_title;
    int m_count = 0;
    Pill *m_pill = nullptr;
    QWidget *m_pillHolder;
    QVBoxLayout *m_list;
    Text *m_empty;
};

// The today board: four stat cards, the four status columns and the reminders panel.
// setRows updates everything in place; a card stays the same widget while its appointment
// stays on the day.
class TodayBoard : public QWidget
{
    Q_OBJECT
public:
    explicit TodayBoard(Clinic &clinic, QWidget *parent = nullptr);

    void setRows(const DayRows &rows);
    const QList<StatCard *> &stats() const { return m_stats; }
    const QList<BoardColumn *> &columns() const { return m_columns; }
    RemindersPanel *reminders() const { return m_reminders; }
    QueueCard *card(const QString &apptId) const { return m_cards.value(apptId); }

    // The reminders panel's width on a board this wide.
    static int remindersWidth(int boardWidth);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Clinic &m_clinic;
    QList<StatCard *> m_stats;
    QList<BoardColumn *> m_columns;
    QHash<QString, QPointer<QueueCard>> m_cards;
    RemindersPanel *m_reminders;
};
