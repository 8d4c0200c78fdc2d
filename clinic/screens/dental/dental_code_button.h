#pragma once

#include <functional>

#include <QPushButton>
#include <QString>

// One button of a dental code: a dot in the code's colour and its label. A double click
// counts as one press.
class CodeButton : public QPushButton
{
    Q_OBJECT
public:
    CodeButton(const QString &code, std::function<void()> onPressed, QWidget *parent = nullptr);

    const QString code;
    const std::function<void()> onPressed;

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_secondPress = false;
};
