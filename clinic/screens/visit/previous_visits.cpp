/*
 * Turns a list of visits into collapsible entries inside one panel, with a note for when there are
 * none. VisitRecord supplies the title, date and detail lines; setVisits replaces the entries as a
 * whole when the list differs from the one shown.
 */
#include "previous_visits.h"

#include "collapsible.h"
#include "panel.h"
#include "text.h"
#include "theme.h"
#include "visit_data.h"

#include <QVBoxLayout>

namespace {

QWidget *details(const Row &visit)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(30, 0, 8, 8);
    column->setSpacing(4);
    for (const QString &line : VisitRecord::previousDetails(visit)) {
        auto *text = new Text(line, ts(13, { .c = Theme::muted, .h = 1.5 }), body);
        text->setMode(Text::Mode::Wrap);
        column->addWidget(text);
    }
    return body;
}

} // namespace

PreviousVisits::PreviousVisits(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("previousVisits"));
    auto *content = new QWidget;
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(2);
    m_empty = new Text(QStringLiteral("أول زيارة لهذا المريض."), ts(13, { .c = Theme::muted }), content);
    m_list->addWidget(m_empty);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(
        new Panel(QStringLiteral("الزيارات السابقة"), content, nullptr, QMargins(10, 8, 10, 10), this));
    column->addStretch(1);
}

void PreviousVisits::setVisits(const Rows &visits)
{
    // A save reads the same previous visits again: the entries stay as they are, opened or not.
    if (!m_entries.isEmpty() && visits == m_visits)
        return;
    m_visits = visits;
    // Deleting a widget also takes it out of its layout, so m_list is left with only the note.
    // Pointers got earlier from entries() are dead from here on.
    qDeleteAll(m_entries);
    m_entries.clear();
    for (const Row &visit : visits) {
        auto *entry = new Collapsible(VisitRecord::previousTitle(visit), details(visit));
        entry->setObjectName(QStringLiteral("previousVisit"));
        entry->setSubtitle(VisitRecord::previousDate(visit));
        m_list->addWidget(entry);
        m_entries << entry;
    }
    // An empty list reaches this line even when no entry was shown before, so the note's state is
    // also set for a patient's first visit.
    m_empty->setVisible(visits.isEmpty());
}
