/*
 * Stacks a wrapping text and a line list in one titled panel; setLines shows just one of the two,
 * the text when there are no lines and the list otherwise.
 */
#include "lines_panel.h"

#include "text.h"
#include "theme.h"

#include <QVBoxLayout>

LinesPanel::LinesPanel(const QString &title, QWidget *trailing, QWidget *parent)
    : Panel(title, new QWidget, trailing, QMargins(10, 8, 10, 10), parent)
    , m_list(new LineList(child()))
    , m_empty(new Text({}, ts(13.5, { .c = Theme::secondary }), child()))
{
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_empty->setMode(Text::Mode::Wrap);
    m_empty->setObjectName(QStringLiteral("emptyLine"));
    m_empty->setContentsMargins(6, 6, 6, 4);
    column->addWidget(m_empty);
    column->addWidget(m_list);
}

void LinesPanel::setLines(QList<ListLine> lines, const QString &emptyText)
{
    m_empty->setText(emptyText);
    m_empty->setVisible(lines.isEmpty());
    m_list->setVisible(!lines.isEmpty());
    // The lines are moved away here, so both isEmpty checks have to come first.
    m_list->setLines(std::move(lines));
}
