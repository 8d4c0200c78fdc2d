/*
 * Shows one figure of a gum exam under its label, with an optional line for the previous exam's
 * figure. The key selects the number format through PerioWork::figureText, and the unit is
 * appended to it.
 */
#include "perio_card.h"

#include "isolate.h"
#include "perio_data.h"
#include "text.h"
#include "theme.h"

#include <QVBoxLayout>

PerioCard::PerioCard(const QString &label, const QString &key, const QString &unit, QWidget *parent)
    : Card(parent)
    , m_key(key)
    , m_unit(unit)
    , m_value(new Text({}, display(22), this))
    , m_previous(new Text({}, ts(12, { .c = Theme::secondary }), this))
{
    setObjectName(QStringLiteral("perioCard-") + key);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(2);
    auto *title = new Text(label, ts(12.5, { .c = Theme::secondary }), this);
    column->addWidget(title);
    column->addWidget(m_value);
    column->addWidget(m_previous);
    m_previous->hide();
    // Starts the card in its no-value state, so the large text is not blank before the first real
    // value.
    setValue(std::nullopt);
}

void PerioCard::setValue(std::optional<double> value)
{
    // A missing count reads as 0, a missing mean or percentage as a dash, both without the unit.
    // PerioWork::headHtml treats the same two keys as counts, so keep the lists alike.
    const bool count = m_key == QLatin1String("pd4") || m_key == QLatin1String("pd6");
    if (value)
        m_value->setText(PerioWork::figureText(m_key, *value) + m_unit);
    else
        m_value->setText(count ? QStringLiteral("0") : QStringLiteral("—"));
}

void PerioCard::setPrevious(std::optional<double> value)
{
    m_previous->setVisible(value.has_value());
    // The isolate keeps the number and its unit in order inside the right-to-left line.
    m_previous->setText(value ? QStringLiteral("سابقاً ")
                                + isolate(PerioWork::figureText(m_key, *value) + m_unit)
                              : QString());
}
