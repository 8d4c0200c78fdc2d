#pragma once

#include <QWidget>

class QVBoxLayout;

// Where the visit page's dental chart stands until the chart is made, after the page's first
// paint: as tall as the last chart kept at this width (or at any width, when none was), so that
// what stands under it does not move down when the chart comes. Before any chart was kept it
// takes no room.
class ChartPlace : public QWidget
{
    Q_OBJECT
public:
    explicit ChartPlace(QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // Keeps the height of `chart` at each width it takes, for the places to come: the chart the
    // warm-up builds unseen gives the first visit opened its place.
    static void keepHeightOf(QWidget *chart);

    // Forgets the heights kept, as a program that has shown no chart yet (for tests).
    static void forgetKeptHeights();

    // Puts `chart` where this place stands in `column` and deletes the place, keeping the chart's
    // height as keepHeightOf does. A null chart only removes the place.
    void giveWayTo(QWidget *chart, QVBoxLayout *column);
};
