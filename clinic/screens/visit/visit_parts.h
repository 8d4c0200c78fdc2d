#pragma once

#include <functional>

#include <QList>
#include <QObject>

class QWidget;

// The parts of a page that its first screen does not need: once the page (or anything in it)
// has been painted, they are built in the order they were added, one in each turn of the event
// loop, so that the page shows at once and input waiting in between is not held up long.
// Whoever needs the whole page builds the parts left at once with completeNow(). The parts
// belong to the page: when it goes, none of them runs.
class VisitParts : public QObject
{
    Q_OBJECT
public:
    explicit VisitParts(QWidget *page);

    // A part built after the page's first paint (or by completeNow()).
    void add(std::function<void()> part);
    // Builds every part not built yet, now, in order.
    void completeNow();
    bool isComplete() const { return m_next >= m_parts.size(); }

Q_SIGNALS:
    // The last part has been built.
    void completed();

private:
    void buildNext();
    void buildOne();

    QWidget *m_page;
    QList<std::function<void()>> m_parts;
    qsizetype m_next = 0;
    bool m_waiting = false; // for the first paint or the next turn
};
