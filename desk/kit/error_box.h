#pragma once

#include <QString>
#include <QWidget>

class Text;

// An inline error: a rounded box on the error tint with a red error icon and the message in
// red, wrapped onto as many lines as it needs.
class ErrorBox : public QWidget
{
    Q_OBJECT
public:
    explicit ErrorBox(const QString &message = {}, QWidget *parent = nullptr);

    QString message() const;
    void setMessage(const QString &message);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Text *m_message;
};
