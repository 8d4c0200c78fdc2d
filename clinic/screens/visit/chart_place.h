#pragma once

#include <QWidget>

class QVBoxLayout;

// Where the visit page's dental chart stands until the chart is made, after the page's first
// paint: as tall as the last chart it held at this width, so that what stands under it does not
// move down when the chart comes. A place that has never held a chart takes no room.
class ChartPlace : public QWidget
{
    Q_OBJECT
public:
    explicit ChartPlace(QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // Puts `chart` where this place stands in `column` and deletes the place; the chart's height
    // at each width it takes is kept for the next place. A null chart only removes the place.
    void giveWayTo(QWidget *chart, QVBoxLayout *column);
};
