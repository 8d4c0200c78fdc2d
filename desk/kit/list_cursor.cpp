/*
 * Moves a selection over a list of widgets while the keyboard focus stays in the input. An event
 * filter on the input turns Down and Up into setCurrent and Enter into activated. The selection is
 * kept twice, as an index here and as a dynamic property on the entry, which the entry's own
 * painting reads through isSelected; setCurrent and setEntries keep the two in step through mark.
 */
#include "list_cursor.h"

#include "ensure_visible.h"
#include "focus_ring.h"
#include "theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QWidget>

namespace {
const char *const selectedProperty = "selected";
} // namespace

ListCursor::ListCursor(QWidget *input)
    : QObject(input)
    , m_input(input)
{
    input->installEventFilter(this);
}

void ListCursor::setEntries(const QList<QWidget *> &entries)
{
    // An entry deleted since the last call reads as null through its QPointer, and mark skips it.
    for (const QPointer<QWidget> &entry : std::as_const(m_entries))
        mark(entry, false);
    m_entries.clear();
    for (QWidget *entry : entries)
        m_entries << entry;
    m_current = -1;
}

void ListCursor::setCurrent(int index)
{
    // -1 is valid and clears the selection; an index out of range leaves the old entry marked.
    if (index < -1 || index >= m_entries.size())
        return;
    if (m_current >= 0)
        mark(m_entries.at(m_current), false);
    m_current = index;
    if (m_current < 0)
        return;
    QWidget *entry = m_entries.at(m_current);
    mark(entry, true);
    ensureVisible(entry, 0);
}

bool ListCursor::isSelected(const QWidget *entry)
{
    return entry && entry->property(selectedProperty).toBool();
}

void ListCursor::paintSelection(QPainter *painter, const QRectF &rect, qreal radius)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Theme::highlight);
    painter->drawRoundedRect(rect, radius, radius);
    painter->restore();
    FocusRing::paint(painter, rect, radius);
}

void ListCursor::mark(QWidget *entry, bool selected)
{
    if (!entry || isSelected(entry) == selected)
        return;
    entry->setProperty(selectedProperty, selected);
    // Style sheets that select on the property see the change.
    entry->style()->unpolish(entry);
    entry->style()->polish(entry);
    entry->update();
}

bool ListCursor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_input || event->type() != QEvent::KeyPress || m_entries.isEmpty())
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Keypad keys carry KeypadModifier, so it is let through; with Shift, Ctrl or Alt held the key
    // stays the input's.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return QObject::eventFilter(watched, event);
    switch (key->key()) {
    case Qt::Key_Down:
        // With 3 entries, Down from none gives -1 + 1 = 0, and from the last min(3, 2) = 2: it
        // stops there and does not wrap.
        setCurrent(std::min<int>(m_current + 1, int(m_entries.size()) - 1));
        return true;
    case Qt::Key_Up:
        setCurrent(std::max(m_current - 1, -1));
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_current < 0)
            break;
        Q_EMIT activated(m_current);
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
