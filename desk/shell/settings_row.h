#pragma once

#include <QString>
#include <QWidget>

class Text;

// A labelled value of the settings page: the label in a column 140 wide (size 13.5, secondary
// colour), the value (size 14, weight 600) in the rest; an empty value shows "—".
class SettingsRow : public QWidget
{
    Q_OBJECT
public:
    SettingsRow(const QString &label, const QString &value = {}, QWidget *parent = nullptr);

    QString label() const;
    QString value() const;
    void setValue(const QString &value);

private:
    Text *m_label;
    Text *m_value;
};
