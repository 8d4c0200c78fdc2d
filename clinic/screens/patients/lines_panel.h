#pragma once

#include "line_list.h"
#include "panel.h"

class Text;

// A titled panel of the patient file whose lines follow the data, or which shows a muted
// sentence when there are none. The lines are a list of the kit drawn from a model: an update
// pairs them by key and changes only what differs, so a long account or list of visits
// redraws within a frame and the page around it keeps its scroll and the keyboard's line.
class LinesPanel : public Panel
{
    Q_OBJECT
public:
    explicit LinesPanel(const QString &title, QWidget *trailing = nullptr, QWidget *parent = nullptr);

    void setLines(QList<ListLine> lines, const QString &emptyText);
    int lineCount() const { return m_list->count(); }
    LineList *list() const { return m_list; }
    Text *emptyText() const { return m_empty; }

private:
    LineList *m_list;
    Text *m_empty;
};
