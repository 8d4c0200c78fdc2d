#pragma once

#include "card.h"
#include "value.h"

#include <functional>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

class Clinic;
class Pill;
class QScrollArea;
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

// One status column of the board: a dot, the title and a count over the queue cards. A busy
// day holds hundreds of rows in a column: the column knows every row's place and height, and
// makes card widgets only for the rows in view (with a margin above and below), placing them
// itself. Keyboard focus walks the rows in order, bringing each card into view as it goes; a
// card that holds the focus stays made while it is scrolled away.
class BoardColumn : public QWidget
{
    Q_OBJECT
public:
    // The card of a row, made or kept by the board (it may come from another column).
    using CardFor = std::function<QueueCard *(const DayRow &row)>;
    // Gives a card back to the board, which lets it go.
    using Retire = std::function<void(QueueCard *card)>;

    BoardColumn(Clinic &clinic, const QString &title, const QColor &color, CardFor cardFor, Retire retire,
                QWidget *parent = nullptr);

    // The column's rows in order. Rows that did not change keep their measured height; no card
    // is touched until place().
    void setRows(const DayRows &rows);
    const DayRows &rows() const { return m_rows; }
    // The ids of the rows whose cards should exist now: those in view, and the focused one.
    QSet<QString> wanted(const QString &focusedId = {}) const;
    // Makes, updates and places the cards of the wanted rows; cards that went out of view go
    // back to the board unless keep holds their id (another column takes them).
    void place(const QSet<QString> &keep);
    // While the board updates all its columns, scrolling places no cards.
    void setBatch(bool batch) { m_batch = batch; }

    // The cards made now, top to bottom.
    QList<QueueCard *> cards() const;
    QString title() const { return m_title; }
    int count() const { return int(m_rows.size()); }
    Text *emptyText() const { return m_empty; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // Where the row's card stands in the scrolled content (empty for an unknown id).
    QRect cardBox(const QString &id) const;
    // Scrolls so that the row's card shows whole; the card is made. Null for an unknown id.
    QueueCard *bringIntoView(const QString &id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Slot
    {
        int top = 0;
        int height = 0;
    };

    int measure(const DayRow &row, int width);
    void remeasure();
    void stack();
    void scrolled();
    QueueCard *cardAround(QWidget *widget) const;
    bool leave(QWidget *from, bool next);

    QString m_title;
    CardFor m_cardFor;
    Retire m_retire;
    Pill *m_pill = nullptr;
    QWidget *m_pillHolder;
    QScrollArea *m_scroll;
    QWidget *m_holder;
    Text *m_empty;
    QueueCard *m_measurer = nullptr;
    DayRows m_rows;
    QList<Slot> m_slots;
    QHash<QString, qsizetype> m_index; // row id to its place in m_rows
    int m_width = -1; // the width the heights were measured at
    bool m_laidOut = false; // the column has shown once: its width is known
    int m_count = -1;
    bool m_batch = false; // the board is updating: scrolling places nothing yet
    QList<QPointer<QueueCard>> m_shown;
};

// The today board: four stat cards, the four status columns and the reminders panel.
// setRows updates everything in place: only the rows that changed are measured again and only
// the cards in view are touched; a card stays the same widget while its appointment stays on
// the day and in view.
class TodayBoard : public QWidget
{
    Q_OBJECT
public:
    explicit TodayBoard(Clinic &clinic, QWidget *parent = nullptr);

    void setRows(const DayRows &rows);
    const QList<StatCard *> &stats() const { return m_stats; }
    const QList<BoardColumn *> &columns() const { return m_columns; }
    RemindersPanel *reminders() const { return m_reminders; }
    // The card of an appointment while one is made (its row is in view or has the focus).
    QueueCard *card(const QString &apptId) const { return m_cards.value(apptId); }

    // The reminders panel's width on a board this wide.
    static int remindersWidth(int boardWidth);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QueueCard *cardFor(const DayRow &row);
    void retire(QueueCard *card);

    Clinic &m_clinic;
    QList<StatCard *> m_stats;
    QList<BoardColumn *> m_columns;
    QHash<QString, QPointer<QueueCard>> m_cards;
    RemindersPanel *m_reminders;
};
