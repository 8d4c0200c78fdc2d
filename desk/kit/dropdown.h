#pragma once

#include <functional>

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QWidget>

class QComboBox;

// A labelled choice from an ordered table of value to label. The current value shows as
// chosen when it is one of the table's values; otherwise nothing is chosen. Picking an entry
// calls onChanged with its value.
class Dropdown : public QWidget
{
    Q_OBJECT
public:
    using Options = QList<QPair<QVariant, QString>>;

    Dropdown(const QString &label, const QVariant &value, Options options,
             std::function<void(const QVariant &)> onChanged = {}, QWidget *parent = nullptr);

    QVariant value() const;
    void setValue(const QVariant &value);
    QComboBox *comboBox() const { return m_combo; }

Q_SIGNALS:
    void changed(const QVariant &value);

private:
    Options m_options;
    QComboBox *m_combo;
    std::function<void(const QVariant &)> m_onChanged;
};
