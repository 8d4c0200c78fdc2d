/*
 * Places a label of fixed width beside a value that wraps in the remaining space.
 */
#include "settings_row.h"

#include "text.h"
#include "theme.h"

#include <QHBoxLayout>

SettingsRow::SettingsRow(const QString &label, const QString &value, QWidget *parent)
    : QWidget(parent)
    , m_label(new Text(label, ts(13.5, { .c = Theme::secondary }), this))
    , m_value(new Text({}, ts(14, { .w = 600 }), this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(0);
    m_label->setFixedWidth(140);
    m_value->setMode(Text::Mode::Wrap);
    // The ignored width makes a long value wrap instead of widening the row.
    m_value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_label, 0, Qt::AlignTop);
    row->addWidget(m_value, 1);
    setValue(value);
}

QString SettingsRow::label() const
{
    return m_label->text();
}

QString SettingsRow::value() const
{
    return m_value->text();
}

void SettingsRow::setValue(const QString &value)
{
    // Spaces alone count as empty, while other values keep theirs. Since value() returns the shown
    // text, it gives "—" for an empty value.
    const QString shown = value.trimmed().isEmpty() ? QStringLiteral("—") : value;
    if (m_value->text() != shown)
        m_value->setText(shown);
}
