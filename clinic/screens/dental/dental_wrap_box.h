#pragma once

#include <QWidget>

class FlowLayout;

// A wrapping line that asks for the height its items take at its width, so that the
// columns and scroll areas around it give it that height whatever they make of height for width.
class WrapBox : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // A new box with a flow layout of this spacing (no margins), handed back in layout.
    static WrapBox *withFlow(FlowLayout **layout, int spacing = 8);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void fit();
};
