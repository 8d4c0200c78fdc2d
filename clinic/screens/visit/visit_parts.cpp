#include "visit_parts.h"

#include "first_paint.h"

#include <QTimer>
#include <QWidget>

VisitParts::VisitParts(QWidget *page)
    : QObject(page)
    , m_page(page)
{ }

void VisitParts::add(std::function<void()> part)
{
    m_parts.append(std::move(part));
    if (m_waiting)
        return;
    m_waiting = true;
    whenFirstPainted(m_page, this, [this] { buildNext(); });
}

void VisitParts::completeNow()
{
    while (!isComplete())
        buildOne();
}

void VisitParts::buildNext()
{
    if (isComplete())
        return;
    buildOne();
    if (!isComplete())
        QTimer::singleShot(0, this, [this] { buildNext(); });
}

void VisitParts::buildOne()
{
    // Taken before it runs: a part that asks for the whole page builds only those after it.
    const std::function<void()> part = m_parts.at(m_next++);
    part();
    if (isComplete())
        Q_EMIT completed();
}
