#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// A status label: the text in the pill's colour on that colour at 10 % over white.
class Pill : public QWidget
{
    Q_OBJECT
public:
    Pill(const QString &text, const QColor &color, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QColor color() const { return m_color; }
    // Shows another label in place (a status that changed).
    void set(const QString &text, const QColor &color);
    QSize sizeHint() const override;
    // Draws a pill into rect (used by table cells that are painted, not built).
    static void paint(QPainter *painter, const QRectF &rect, const QString &text, const QColor &color,
                      Qt::LayoutDirection layout);
    static QSizeF size(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_color;
};
