#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// An icon of the program's set drawn at a fixed size, crisp at any pixel ratio.
class IconView : public QWidget
{
    Q_OBJECT
public:
    IconView(const QString &name, const QColor &color, int size, QWidget *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    QColor m_color;
    int m_size;
};
