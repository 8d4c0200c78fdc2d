#pragma once

#include <QString>
#include <QWidget>

// A small round badge with a short text (a patient's file number) at its centre.
class PatientBadge : public QWidget
{
    Q_OBJECT
public:
    explicit PatientBadge(const QString &text, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};
