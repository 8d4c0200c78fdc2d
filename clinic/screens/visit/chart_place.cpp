/*
 * Records how tall charts come out at each width, in one store for the whole program, and sizes an
 * empty widget from it. An event filter owned by the chart fills the store on resize, the size
 * functions read it, and giveWayTo swaps the empty widget for the chart.
 */
#include "chart_place.h"

#include <QEvent>
#include <QHash>
#include <QVBoxLayout>

namespace {

// The height the charts had at each width of the page's column, and the last one kept.
struct KeptHeights
{
    QHash<int, int> byWidth;
    int last = 0;
};

KeptHeights &keptHeights()
{
    static KeptHeights kept;
    return kept;
}

// Keeps the height of the chart it belongs to as the chart is laid out.
class HeightKeeper : public QObject
{
public:
    explicit HeightKeeper(QWidget *chart)
        : QObject(chart)
    {
        chart->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && watched == parent()) {
            const auto *chart = static_cast<QWidget *>(watched);
            if (chart->width() > 0 && chart->height() > 0) {
                KeptHeights &kept = keptHeights();
                kept.byWidth.insert(chart->width(), chart->height());
                kept.last = chart->height();
            }
        }
        return false;
    }
};

} // namespace

ChartPlace::ChartPlace(QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::NoFocus);
}

int ChartPlace::heightForWidth(int width) const
{
    const KeptHeights &kept = keptHeights();
    // With 420 kept for width 800 and then 380 for 1000, width 800 gives 420 and 900 gives the
    // last height, 380. With nothing kept the answer is 0.
    return kept.byWidth.value(width, kept.last);
}

QSize ChartPlace::sizeHint() const
{
    return { 0, keptHeights().last };
}

void ChartPlace::keepHeightOf(QWidget *chart)
{
    new HeightKeeper(chart);
}

void ChartPlace::forgetKeptHeights()
{
    keptHeights() = {};
}

void ChartPlace::giveWayTo(QWidget *chart, QVBoxLayout *column)
{
    if (chart) {
        keepHeightOf(chart);
        // The index is taken while the place is still in the column, so the chart lands in its
        // spot.
        column->insertWidget(column->indexOf(this), chart);
    }
    // The place deletes itself at once: callers must not use it afterwards.
    column->removeWidget(this);
    delete this;
}
