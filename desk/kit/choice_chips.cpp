#include "choice_chips.h"

#include "chip_button.h"
#include "flow_layout.h"
#include "icons.h"
#include "theme.h"

#include <QButtonGroup>
#include <QPushButton>

ChoiceChips::ChoiceChips(const QList<ChipOption> &options, Mode mode, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
    , m_mode(mode)
{
    auto *flow = new FlowLayout(this, 8, 8);
    if (m_mode == Mode::Single) {
        m_group = new QButtonGroup(this);
        m_group->setExclusive(true);
    }
    for (const ChipOption &option : m_options) {
        auto *chip = new ChipButton(option.label, this);
        chip->setProperty("kind", QStringLiteral("chip"));
        chip->setFont(bodyFont(13, 500));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setAutoDefault(false);
        chip->setCheckable(m_mode != Mode::Action);
        chip->setOwnToolTip(option.toolTip);
        chip->setObjectName(QStringLiteral("chip-") + option.key);
        if (!option.icon.isEmpty()) {
            chip->setIcon(Icons::icon(option.icon, Theme::ink));
            chip->setIconSize(QSize(16, 16));
        }
        if (m_group)
            m_group->addButton(chip);
        const QString key = option.key;
        connect(chip, &QPushButton::clicked, this, [this, key]() { onClicked(key); });
        m_chips.insert(option.key, chip);
        flow->addWidget(chip);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ChoiceChips::onClicked(const QString &key)
{
    switch (m_mode) {
    case Mode::Single: {
        // The exclusive group keeps a chosen chip chosen on a second click.
        const QString now = value();
        if (now != m_lastSingle) {
            m_lastSingle = now;
            Q_EMIT valueChanged(now);
        }
        break;
    }
    case Mode::Multiple:
        Q_EMIT valuesChanged(values());
        break;
    case Mode::Action:
        break;
    }
    Q_EMIT triggered(key);
}

QString ChoiceChips::value() const
{
    for (const ChipOption &option : m_options)
        if (m_chips.value(option.key)->isChecked())
            return option.key;
    return {};
}

void ChoiceChips::setValue(const QString &key)
{
    if (m_mode != Mode::Single)
        return;
    if (QPushButton *chip = m_chips.value(key)) {
        chip->setChecked(true);
    } else if (QAbstractButton *checked = m_group->checkedButton()) {
        // An exclusive group refuses to clear its last checked button.
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
    m_lastSingle = value();
}

QStringList ChoiceChips::values() const
{
    QStringList keys;
    for (const ChipOption &option : m_options)
        if (m_chips.value(option.key)->isChecked())
            keys.append(option.key);
    return keys;
}

void ChoiceChips::setValues(const QStringList &keys)
{
    if (m_mode != Mode::Multiple)
        return;
    for (const ChipOption &option : m_options)
        m_chips.value(option.key)->setChecked(keys.contains(option.key));
}

void ChoiceChips::setOptionEnabled(const QString &key, bool enabled)
{
    if (QPushButton *chip = m_chips.value(key))
        chip->setEnabled(enabled);
}

QPushButton *ChoiceChips::chip(const QString &key) const
{
    return m_chips.value(key);
}
