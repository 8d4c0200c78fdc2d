#pragma once

#include <QScrollArea>

// The scrolling body of a dialog: it asks for the whole height of its content at the
// content's width (rows that wrap included), and follows the content as it grows or shrinks,
// so that the dialog around it is as tall as its content until the window limits it; given
// less, it scrolls. Its least height is a few lines, or the content's when that is shorter.
// The content is set with setWidget; it is resized to the area's width and scrolls
// vertically only.
class ScrollBody : public QScrollArea
{
    Q_OBJECT
public:
    explicit ScrollBody(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The content's height at the width it is shown at.
    int contentHeight() const;
};
