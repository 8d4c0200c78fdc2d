/*
 * Lists the first entries of the desk's log, up to a fixed limit, with a button that clears the
 * log. Refresh works on a pool of row widgets: it adds rows while there are too few, refills the
 * ones in use and hides the rest, so the pool never shrinks. The helpers iconOf and atText turn an
 * entry's type and time into what its row displays. The button only tells the desk to clear; the
 * rows follow at the next refresh.
 */
#include "settings_sync_log_panel.h"

#include "buttons.h"
#include "desk.h"
#include "icon_view.h"
#include "text.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

SettingsSyncLogPanel::SettingsSyncLogPanel(Desk &desk, QWidget *parent)
    : SettingsPanel(desk, QStringLiteral("سجل المزامنة"), new QWidget, Buttons::text(QStringLiteral("مسح")),
                    parent)
{
    setObjectName(QStringLiteral("settingsSyncLog"));
    // The button was created in the arguments of the base constructor, so it has to be looked up.
    // Without a name, findChild returns the first match, which is why this runs before the content
    // is built.
    m_clear = findChild<QPushButton *>();
    connect(m_clear, &QPushButton::clicked, this, [this] { m_desk.clearLog(); });
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_empty = new Text(QStringLiteral("لا مشاكل. كل ما سُجّل على هذا الجهاز وصل إلى حسابك."),
                       ts(13.5, { .c = Theme::secondary }));
    m_empty->setMode(Text::Mode::Wrap);
    column->addWidget(m_empty);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(10);
    column->addLayout(m_rows);
    // The row layout must exist by now, since makeRow adds to it.
    refresh();
}

SettingsSyncLogPanel::LogRow SettingsSyncLogPanel::makeRow()
{
    auto *box = new QWidget(child());
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *icon = new IconView(QStringLiteral("error"), Theme::error, 18, box);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *text = new Text({}, ts(13.5), box);
    text->setMode(Text::Mode::Wrap);
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *at = new Text({}, ts(11.5, { .c = Theme::faint }), box);
    texts->addWidget(text);
    texts->addWidget(at);
    row->addLayout(texts, 1);
    // New rows go to the end, so a row has the same position in the layout as in m_rowWidgets.
    m_rows->addWidget(box);
    return { box, icon, text, at };
}

QString SettingsSyncLogPanel::atText(const QVariant &at)
{
    const QString text = at.toString();
    if (text.isEmpty())
        return QStringLiteral("—");
    QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid())
        moment = QDateTime::fromString(text, Qt::ISODate);
    // A text that fits neither ISO form shows the same dash as a missing time.
    if (!moment.isValid())
        return QStringLiteral("—");
    // The C locale keeps the digits the same whatever the system's language.
    return QLocale::c().toString(moment, QStringLiteral("yyyy/MM/dd  HH:mm"));
}

QPair<QString, QColor> SettingsSyncLogPanel::iconOf(const QString &type)
{
    if (type == QLatin1String("renumbered"))
        return { QStringLiteral("tag"), QColor(0x9A, 0x67, 0x00) };
    if (type == QLatin1String("rejected"))
        return { QStringLiteral("blocked"), QColor(0xC4, 0x30, 0x2B) };
    // A type without a branch above, an empty one included, still gets the error icon, so its
    // entry is not lost from view.
    return { QStringLiteral("error"), QColor(0xC4, 0x30, 0x2B) };
}

int SettingsSyncLogPanel::rowCount() const
{
    int count = 0;
    // isVisibleTo(this) tells whether refresh left the row shown, even while the whole page is off
    // screen, where isVisible would be false.
    for (const LogRow &row : m_rowWidgets)
        count += row.box->isVisibleTo(this) ? 1 : 0;
    return count;
}

void SettingsSyncLogPanel::refresh()
{
    const QVariantList &log = m_desk.log;
    const int count = int(std::min<qsizetype>(log.size(), shown));
    m_clear->setVisible(!log.isEmpty());
    m_empty->setVisible(log.isEmpty());
    // With 2 rows and a log of 5, three are made here. If the log then drops to 1, the loop below
    // hides four.
    while (m_rowWidgets.size() < count)
        m_rowWidgets.append(makeRow());
    // Rows are kept and refilled, so a notification redraws only what changed.
    for (int i = 0; i < m_rowWidgets.size(); ++i) {
        const LogRow &row = m_rowWidgets.at(i);
        if (i >= count) {
            row.box->hide();
            continue;
        }
        // An entry that is not a map gives an empty one, and so a row with the error icon, no text
        // and a dash for the time.
        const QVariantMap entry = log.at(i).toMap();
        const auto [icon, color] = iconOf(entry.value(QStringLiteral("type")).toString());
        if (row.icon->name() != icon)
            row.icon->setName(icon);
        if (row.icon->color() != color)
            row.icon->setColor(color);
        const QString text = entry.value(QStringLiteral("text")).toString();
        if (row.text->text() != text)
            row.text->setText(text);
        const QString at = atText(entry.value(QStringLiteral("at")));
        if (row.at->text() != at)
            row.at->setText(at);
        // Needed for a row that a shorter log had hidden before.
        row.box->show();
    }
}
