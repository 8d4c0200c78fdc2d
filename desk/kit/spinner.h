#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// A circular progress spinner that turns while it is shown.
class Spinner : public QWidget
{
    Q_OBJECT
public:
    explicit Spinner(int size = 26, const QColor &color = QColor(0x19, 0x19, 0x19),
                     QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_color;
    QTimer m_timer;
    int m_angle = 0;
};
