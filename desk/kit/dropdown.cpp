/*
 * Fills a combo box from the option table in order, so a row has the same index in both and
 * setValue() can search the table and select by index. A pick by the user reaches the callback
 * first and the signal second, while a value set from code is reported to neither.
 */
#include "dropdown.h"

#include "field.h"
#include "text.h"
#include "theme.h"

#include <QComboBox>
#include <QVBoxLayout>

Dropdown::Dropdown(const QString &label, const QVariant &value, Options options,
                   std::function<void(const QVariant &)> onChanged, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_combo(new QComboBox(this))
    , m_onChanged(std::move(onChanged))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(fieldLabel(label, this));
    m_combo->setFont(bodyFont(14.5));
    m_combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (const auto &[optionValue, optionLabel] : std::as_const(m_options))
        m_combo->addItem(optionLabel, optionValue);
    // Adding the first item to an empty combo box selects it, so this call also clears that
    // selection when the value is not in the table.
    setValue(value);
    // activated is emitted for the user's picks only, including picking the current entry again.
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        const QVariant picked = m_combo->itemData(index);
        if (m_onChanged)
            m_onChanged(picked);
        Q_EMIT changed(picked);
    });
    column->addWidget(m_combo);
}

QVariant Dropdown::value() const
{
    return m_combo->currentIndex() >= 0 ? m_combo->currentData() : QVariant();
}

void Dropdown::setValue(const QVariant &value)
{
    // An index of -1 means no selection. An invalid value always ends here, and of duplicate
    // values the first wins.
    int found = -1;
    for (int i = 0; i < m_options.size(); ++i) {
        if (value.isValid() && m_options.at(i).first == value) {
            found = i;
            break;
        }
    }
    m_combo->setCurrentIndex(found);
}
