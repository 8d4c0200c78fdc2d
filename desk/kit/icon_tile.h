#pragma once

#include <QString>
#include <QWidget>

// A square tile in the icon-tile colour with rounded corners and an icon of the set at its centre.
class IconTile : public QWidget
{
    Q_OBJECT
public:
    IconTile(const QString &icon, int side, int iconSize, int radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_radius;
};
