#pragma once

#include <QAbstractButton>
#include <QString>

// An on/off switch: a rounded track (primary when on, outline colour when off, no outline of
// its own) with a white thumb, at the end side of an optional label (size 14) that fills the
// rest of the row. On puts the thumb at the end side. A click anywhere on the widget or Space
// flips it; QAbstractButton's toggled/clicked report the change (clicked only for the user's).
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ToggleSwitch(const QString &label = {}, QWidget *parent = nullptr);

    // Where the track is drawn, in the widget's coordinates.
    QRect trackRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &point) const override;
};
