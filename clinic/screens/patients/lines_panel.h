#pragma once

#include "widgets/panel.h"

#include <functional>

#include <QColor>
#include <QList>
#include <QString>

class ListRow;
class QVBoxLayout;

// What one line of a patient panel shows: an icon in a colour of its own, a title and a
// subtitle, and at its end either an amount (with an optional note under it) or an arrow.
// A line with a click action is clickable.
struct PanelLine
{
    QString icon;
    QColor iconColor;
    QString title;
    QString subtitle = {};
    QString amount = {};
    QColor amountColor = {};
    QString note = {}; // a small line in the warning colour under the amount
    bool arrow = false;
    QString name = {}; // the line's object name
    std::function<void()> onClick = {};

    // Whether two lines look the same (the click actions are not compared).
    bool looksLike(const PanelLine &other) const;
};

// A titled panel of the patient file whose lines follow the data, or which shows a muted
// sentence when there are none. Redrawing changes the lines in place: a line that looks the
// same is left alone, the others are rewritten, and only the surplus is removed, so a long
// account or list of visits redraws quickly and the page around it keeps its scroll.
class LinesPanel : public Panel
{
    Q_OBJECT
public:
    explicit LinesPanel(const QString &title, QWidget *trailing = nullptr, QWidget *parent = nullptr);

    void setLines(QList<PanelLine> lines, const QString &emptyText);
    int lineCount() const { return int(m_lines.size()); }
    // The widget of a line (null when there is no such line).
    ListRow *row(int index) const;

private:
    ListRow *makeRow(int index);
    static void drawRow(ListRow *row, const PanelLine &line);

    QVBoxLayout *m_column;
    QWidget *m_empty = nullptr;
    QList<ListRow *> m_rows;
    QList<PanelLine> m_lines;
};
