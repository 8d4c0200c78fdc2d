#pragma once

#include <QPushButton>
#include <QString>

// The button of one chip. Its size hint asks for the whole label; given less width than that
// (a long name in a narrow row), it draws the label cut with an ellipsis inside its padding
// and shows the whole label as its tooltip, unless the chip has a tooltip of its own.
class ChipButton : public QPushButton
{
    Q_OBJECT
public:
    explicit ChipButton(const QString &label, QWidget *parent = nullptr);

    // The chip's own tooltip (empty for none); the whole label stands in while it is cut.
    void setOwnToolTip(const QString &toolTip);
    // The label as drawn at the present width (with the ellipsis when cut).
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateToolTip();

    QString m_ownToolTip;
};
