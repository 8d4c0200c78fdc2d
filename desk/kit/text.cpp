/*
 * Measures and paints plain text in one of three modes. setText, setStyle and setMode drop the
 * kept measures and ask the layout for a new size; sizeHint and wrappedHeight fill them again on
 * demand. Painting works out the font, the cut text and the alignment from the current width each
 * time. wrappedHeight and the wrapped branch of paintEvent must break lines by the same rules and
 * step by the same line height, or the text would not fit the height it asked for.
 */
#include "text.h"

#include "dir_of.h"

#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

Text::Text(const QString &text, const TextStyle &style, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_style(style)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

void Text::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    forgetMeasures();
    updateGeometry();
    update();
}

void Text::setStyle(const TextStyle &style)
{
    m_style = style;
    forgetMeasures();
    updateGeometry();
    update();
}

void Text::setColor(const QColor &color)
{
    // A colour does not change any size, so the kept measures stay valid and a repaint is enough.
    m_style.color = color;
    update();
}

void Text::setMode(Mode mode)
{
    m_mode = mode;
    forgetMeasures();
    QSizePolicy policy = sizePolicy();
    // Layouts ask for heightForWidth only when the size policy says that the height depends on the
    // width.
    policy.setHeightForWidth(mode == Mode::Wrap);
    // A wrapped text grows to the height its width needs; a fixed policy would hold it at
    // the height of its preferred (widest) line count.
    policy.setVerticalPolicy(mode == Mode::Wrap ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    if (mode == Mode::Shrink)
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

void Text::setAlign(Align align)
{
    m_align = align;
    update();
}

void Text::setTextDirection(std::optional<Qt::LayoutDirection> direction)
{
    m_direction = direction;
    forgetMeasures();
    update();
}

Qt::LayoutDirection Text::textDirection() const
{
    return m_direction.value_or(dirOf(m_text));
}

qreal Text::lineHeight(const QFont &font) const
{
    const QFontMetricsF metrics(font);
    // The style's height is a factor on the font size in pixels, which is points * dpi / 72. At 96
    // dpi a 12 point font is 16 px, so a factor of 1.5 asks for 24. The font's own height is the
    // least, so a small factor cannot make lines overlap.
    if (m_style.height)
        return std::max(metrics.height(), font.pointSizeF() * (logicalDpiY() / 72.0) * *m_style.height);
    return metrics.height();
}

QFont Text::shownFont() const
{
    if (m_mode != Mode::Shrink || width() <= 0 || m_text.isEmpty())
        return m_style.font;
    QFont font = m_style.font;
    const qreal full = QFontMetricsF(font).horizontalAdvance(m_text);
    if (full > width()) {
        // The size shrinks in proportion to the missing width, less 2 percent to spare, because
        // glyph widths need not scale exactly. A 20 point text 200 wide in a width of 100 gets 20
        // * 100 / 200 * 0.98 = 9.8 points. It stops at 1 point, as a font size must be above zero.
        font.setPointSizeF(std::max(1.0, font.pointSizeF() * width() / full * 0.98));
    }
    return font;
}

qreal Text::shownPointSize() const
{
    return shownFont().pointSizeF();
}

QString Text::shownText() const
{
    if (m_mode != Mode::Elide)
        return m_text;
    const QFontMetricsF metrics(m_style.font);
    return metrics.elidedText(m_text, Qt::ElideRight, width());
}

void Text::forgetMeasures()
{
    m_measures = {};
}

void Text::checkMeasures() const
{
    // Fonts are sized in points, so every measure in pixels goes stale when the dpi changes, as on
    // a move to another screen. The stored dpi starts at 0, so the first call also lands here.
    if (m_measures.dpi != logicalDpiY()) {
        m_measures = {};
        m_measures.dpi = logicalDpiY();
    }
}

QSize Text::sizeHint() const
{
    checkMeasures();
    if (m_measures.hint)
        return *m_measures.hint;
    const QFontMetricsF metrics(m_style.font);
    // The advance is rounded up and given one more pixel, so that a text shown at its own hint is
    // not cut by rounding.
    const int w = std::ceil(metrics.horizontalAdvance(m_text)) + 1;
    // A wrapping text prefers one line up to 480 wide; beyond that it asks for 480 and the height
    // its lines need there.
    const QSize hint = m_mode == Mode::Wrap ? QSize(std::min(w, 480), wrappedHeight(std::min(w, 480)))
                                            : QSize(w, std::ceil(lineHeight(m_style.font)));
    m_measures.hint = hint;
    return hint;
}

QSize Text::minimumSizeHint() const
{
    // The width may go down to zero, because each mode can cut, wrap or shrink the text; one line
    // of height is the least.
    const int h = std::ceil(lineHeight(m_style.font));
    if (m_mode == Mode::Wrap)
        return QSize(0, h);
    return QSize(0, h);
}

bool Text::hasHeightForWidth() const
{
    return m_mode == Mode::Wrap;
}

int Text::heightForWidth(int width) const
{
    if (m_mode != Mode::Wrap)
        return QWidget::heightForWidth(width);
    return wrappedHeight(width);
}

int Text::wrappedHeight(int width) const
{
    checkMeasures();
    if (const auto known = m_measures.heights.constFind(width); known != m_measures.heights.cend())
        return *known;
    // Resizing a window can ask for a new width at every step. At 32 kept heights the table starts
    // over, which bounds its size.
    if (m_measures.heights.size() >= 32)
        m_measures.heights.clear();
    QTextLayout layout(m_text, m_style.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(textDirection());
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // A zero or negative width is laid out as 1, so that lines still take in text and the loop
        // comes to its end.
        line.setLineWidth(std::max(1, width));
        ++lines;
    }
    layout.endLayout();
    // At least one line is counted, so an empty text keeps the height of a line.
    const int height = std::ceil(std::max(1, lines) * lineHeight(m_style.font));
    m_measures.heights.insert(width, height);
    return height;
}

Qt::Alignment Text::absoluteAlignment() const
{
    // Start is the right-hand side in a right-to-left layout. Alignments are absolute, so
    // that the text's own direction does not move it.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    switch (m_align) {
    case Align::Center:
        return Qt::AlignHCenter;
    case Align::End:
        return (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute;
    case Align::Start:
    default:
        return (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    }
}

void Text::paintEvent(QPaintEvent *)
{
    if (m_text.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(m_style.color);
    const QFont font = shownFont();
    painter.setFont(font);
    const Qt::Alignment horizontal = absoluteAlignment();

    QTextOption option;
    option.setTextDirection(textDirection());
    option.setAlignment(horizontal);

    if (m_mode != Mode::Wrap) {
        option.setWrapMode(QTextOption::NoWrap);
        const qreal lh = lineHeight(font);
        const QRectF box(0, (height() - lh) / 2.0, width(), lh);
        const QFontMetricsF metrics(font);
        // The text starts at the top of its box, so half of the extra line height goes above it: a
        // line height of 24 and a font height of 18 shift it down by 3.
        const qreal baselineShift = (lh - metrics.height()) / 2.0;
        painter.drawText(box.adjusted(0, baselineShift, 0, baselineShift), shownText(), option);
        return;
    }

    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTextLayout layout(m_text, font);
    layout.setTextOption(option);
    const qreal lh = lineHeight(font);
    const qreal leading = (lh - QFontMetricsF(font).height()) / 2.0;
    layout.beginLayout();
    qreal y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width());
        // Each line advances by lh rather than by its own laid-out height, which matches the lines
        // * lineHeight of wrappedHeight. The leading centres the glyphs within their step.
        line.setPosition(QPointF(0, y + leading));
        y += lh;
    }
    layout.endLayout();
    layout.draw(&painter, QPointF(0, 0));
}

void Text::changeEvent(QEvent *event)
{
    // The layout direction decides which side Start and End mean, but no size, so only a repaint
    // is needed.
    if (event->type() == QEvent::LayoutDirectionChange)
        update();
    QWidget::changeEvent(event);
}
