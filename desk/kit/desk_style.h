#pragma once

#include <QProxyStyle>

// The base style under the theme's style sheet: Fusion, with the program's timings (tooltips
// after 400 ms, scroll bars always shown) and the theme's focus ring in place of the dotted
// focus rectangle, shown only for keyboard focus (focused fields show their border instead).
class DeskStyle : public QProxyStyle
{
    Q_OBJECT
public:
    DeskStyle();

    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    // Pop-up menus and tooltips get a see-through ground, so that their rounded corners show.
    void polish(QWidget *widget) override;
    using QProxyStyle::polish;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};
