#pragma once

#include "theme.h"

#include <optional>

#include <QHash>
#include <QWidget>

// The kit's text element: plain text (never rich text) in a text style, drawn in its own
// direction (from dirOf unless set) and placed at the start, centre or end of the widget
// according to the layout direction. One line cut with an ellipsis by default; optionally
// wrapped onto as many lines as it needs, or shrunk to fit its width.
class Text : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { Elide, Wrap, Shrink };
    enum class Align { Start, Center, End };

    explicit Text(const QString &text = {}, const TextStyle &style = ts(14), QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    const TextStyle &style() const { return m_style; }
    void setStyle(const TextStyle &style);
    void setColor(const QColor &color);
    void setMode(Mode mode);
    Mode mode() const { return m_mode; }
    void setAlign(Align align);
    // The direction the text reads in; by default dirOf(text).
    void setTextDirection(std::optional<Qt::LayoutDirection> direction);
    Qt::LayoutDirection textDirection() const;
    // The text as drawn at the current width (with the ellipsis when cut).
    QString shownText() const;
    // The font size the text is drawn at (smaller than the style's in Shrink mode when needed).
    qreal shownPointSize() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    qreal lineHeight(const QFont &font) const;
    int wrappedHeight(int width) const;
    QFont shownFont() const;
    Qt::Alignment absoluteAlignment() const;
    // Drops the measures kept for the text as it was; they are kept for as long as its text,
    // style, mode, direction and the screen's dots per inch stay the same.
    void forgetMeasures();
    void checkMeasures() const;

    QString m_text;
    TextStyle m_style;
    Mode m_mode = Mode::Elide;
    Align m_align = Align::Start;
    std::optional<Qt::LayoutDirection> m_direction;
    // Measuring lays the text out (shaping it again): the layouts ask the same sizes again
    // and again.
    struct Measures
    {
        int dpi = 0;
        std::optional<QSize> hint;
        QHash<int, int> heights;
    };
    mutable Measures m_measures;
};
