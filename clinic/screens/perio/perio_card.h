#pragma once

#include "card.h"

#include <optional>

#include <QString>

class Text;

// One summary figure of a gum exam: its label over the value in large type and, when the
// previous exam has the figure, a line "سابقاً" with it.
class PerioCard : public Card
{
    Q_OBJECT
public:
    PerioCard(const QString &label, const QString &key, const QString &unit, QWidget *parent = nullptr);

    QString key() const { return m_key; }
    void setValue(std::optional<double> value);
    void setPrevious(std::optional<double> value);
    Text *valueText() const { return m_value; }
    Text *previousText() const { return m_previous; }

private:
    const QString m_key;
    const QString m_unit;
    Text *m_value;
    Text *m_previous;
};
