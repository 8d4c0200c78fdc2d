/*
 * Turns SVG resources into icons and pixmaps of a chosen colour. All drawing ends in render, which
 * takes the SVG text from a cache, writes the colour into it and draws it with Qt's SVG renderer.
 * icon wraps this in an icon engine that draws afresh for the size asked, while pixmap draws once
 * for a given pixel ratio.
 */
#include "icons.h"

#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

namespace {

QByteArray source(const QString &name)
{
    static QHash<QString, QByteArray> cache;
    const auto found = cache.constFind(name);
    if (found != cache.constEnd())
        return *found;
    QFile file(QStringLiteral(":/icons/") + name + QStringLiteral(".svg"));
    QByteArray data;
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();
    // A file that cannot be opened is cached as empty data, so it is tried once; render then draws
    // nothing and exists gives false.
    cache.insert(name, data);
    return data;
}

void render(QPainter *painter, const QRectF &rect, const QString &name, const QColor &color)
{
    QByteArray svg = source(name);
    if (svg.isEmpty())
        return;
    // The replacement works on a copy, so the cached text keeps its placeholder for the next
    // colour. HexRgb drops the alpha, which is applied as painter opacity below.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (color.alpha() < 255)
        painter->setOpacity(painter->opacity() * color.alphaF());
    renderer.render(painter, rect);
    painter->restore();
}

class SvgIconEngine : public QIconEngine
{
public:
    SvgIconEngine(QString name, QColor color)
        : m_name(std::move(name))
        , m_color(std::move(color))
    { }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        render(painter, rect, m_name, mode == QIcon::Disabled ? Theme::hint : m_color);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pix(size);
        pix.fill(Qt::transparent);
        QPainter painter(&pix);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pix;
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap pix(size * scale);
        pix.fill(Qt::transparent);
        {
            QPainter painter(&pix);
            paint(&painter, QRect(QPoint(), size * scale), mode, state);
        }
        pix.setDevicePixelRatio(scale);
        return pix;
    }

    QIconEngine *clone() const override { return new SvgIconEngine(m_name, m_color); }
    QString key() const override { return QStringLiteral("desk-svg"); }

private:
    QString m_name;
    QColor m_color;
};

} // namespace

namespace Icons {

QIcon icon(const QString &name, const QColor &color)
{
    return QIcon(new SvgIconEngine(name, color));
}

QPixmap pixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio)
{
    // A size of 20 at a ratio of 1.5 gives 30 by 30 device pixels. The ratio is set after drawing,
    // so render fills the raw pixels and the image then counts as 20 by 20.
    QPixmap pix(QSize(size, size) * devicePixelRatio);
    pix.fill(Qt::transparent);
    {
        QPainter painter(&pix);
        render(&painter, QRectF(0, 0, pix.width(), pix.height()), name, color);
    }
    pix.setDevicePixelRatio(devicePixelRatio);
    return pix;
}

bool exists(const QString &name)
{
    return !source(name).isEmpty();
}

} // namespace Icons
