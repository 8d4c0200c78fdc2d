#pragma once

#include "card.h"

#include <QColor>
#include <QString>

class Text;
class IconView;

// A figure tile (not clickable): an icon in a small tile, then the label, the value (in the
// card's colour, or in the main text colour when that colour is the accent blue) and an
// optional note.
class StatCard : public Card
{
    Q_OBJECT
public:
    StatCard(const QString &label, const QString &value, const QString &icon, const QColor &color,
             const QString &note = {}, QWidget *parent = nullptr);

    void setValue(const QString &value);
    void setNote(const QString &note);
    Text *valueText() const { return m_value; }
    // The colour the value is drawn in for a card colour.
    static QColor valueColor(const QColor &color);

private:
    Text *m_value;
    Text *m_note;
};
