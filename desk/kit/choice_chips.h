#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QPushButton;

// One chip: the key the program keeps, the label the user reads, and optionally an icon of
// the set (shown before the label) and a tooltip.
struct ChipOption
{
    QString key;
    QString label;
    QString icon = {};
    QString toolTip = {};
};

// A row of chips (label size 13, weight 500, radius 6) that wraps onto more rows when the
// width is short, from the start side. A chip wider than the row is cut to it: its label ends
// with an ellipsis inside the chip and shows whole as the tooltip (see ChipButton).
// - Single: at most one chip chosen; a click chooses its chip, a click on the chosen chip
//   keeps it chosen. valueChanged tells the newly chosen key.
// - Multiple: each click turns its chip on or off. valuesChanged tells the chosen keys.
// - Action: chips are not chosen at all; a click only reports the chip (triggered).
// Change signals come from the user's clicks and keys only, never from setValue/setValues;
// triggered comes with every click on an enabled chip, in every mode, after the change.
// A disabled chip (setOptionEnabled) is greyed and cannot be clicked.
class ChoiceChips : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { Single, Multiple, Action };

    explicit ChoiceChips(const QList<ChipOption> &options, Mode mode = Mode::Single,
                         QWidget *parent = nullptr);

    Mode mode() const { return m_mode; }
    QList<ChipOption> options() const { return m_options; }
    // Single: the chosen key, or empty when none is.
    QString value() const;
    void setValue(const QString &key);
    // Multiple: the chosen keys in the options' order.
    QStringList values() const;
    void setValues(const QStringList &keys);
    void setOptionEnabled(const QString &key, bool enabled);
    // The chip button of a key (for tests and focus), or nullptr.
    QPushButton *chip(const QString &key) const;

Q_SIGNALS:
    void valueChanged(const QString &key);
    void valuesChanged(const QStringList &keys);
    void triggered(const QString &key);

private:
    void onClicked(const QString &key);

    QList<ChipOption> m_options;
    Mode m_mode;
    QHash<QString, QPushButton *> m_chips;
    QButtonGroup *m_group = nullptr;
    QString m_lastSingle;
};
