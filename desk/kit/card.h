#pragma once

#include <QColor>
#include <QFrame>

// A white card with rounded corners and a thin border. Its content is clipped to the card:
// a frame drawn above the children covers what they paint outside the rounded corners.
class Card : public QFrame
{
    Q_OBJECT
public:
    explicit Card(QWidget *parent = nullptr, qreal radius = 10);

    qreal radius() const { return m_radius; }
    void setBackground(const QColor &color);
    QColor background() const { return m_background; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    class Rim;
    qreal m_radius;
    QColor m_background;
    Rim *m_rim = nullptr;
};
