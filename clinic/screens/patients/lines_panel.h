#pragma once

#include "widgets/panel.h"

#include <QColor>
#include <QList>
#include <QString>

class ListRow;
class QVBoxLayout;

// One line of a patient panel: the kit's list row with its icon drawn in a colour of its own.
ListRow *panelLine(const QString &icon, const QColor &iconColor, const QString &title,
                   const QString &subtitle = {}, QWidget *trailing = nullptr);

// A titled panel of the patient file whose lines are replaced on every redraw, or which shows
// a muted sentence when there are none. The panel itself stays, so the page around it keeps
// its scroll position.
class LinesPanel : public Panel
{
    Q_OBJECT
public:
    explicit LinesPanel(const QString &title, QWidget *trailing = nullptr, QWidget *parent = nullptr);

    // Shows the lines (the panel takes them over), or emptyText when there are none. The
    // former lines go once control is back in the event loop: one of them may be the sender
    // of the click that caused the redraw.
    void setLines(const QList<QWidget *> &lines, const QString &emptyText);
    int lineCount() const { return m_count; }

private:
    QVBoxLayout *m_column;
    int m_count = 0;
};
