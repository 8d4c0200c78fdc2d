#include "lines_panel.h"

#include "theme.h"
#include "widgets/iconview.h"
#include "widgets/listrow.h"
#include "widgets/text.h"

#include <QVBoxLayout>

ListRow *panelLine(const QString &icon, const QColor &iconColor, const QString &title,
                   const QString &subtitle, QWidget *trailing)
{
    auto *line = new ListRow(icon, title, subtitle, trailing);
    if (auto *drawn = line->findChild<IconView *>())
        drawn->setColor(iconColor);
    return line;
}

LinesPanel::LinesPanel(const QString &title, QWidget *trailing, QWidget *parent)
    : Panel(title, new QWidget, trailing, QMargins(10, 8, 10, 10), parent)
{
    m_column = new QVBoxLayout(child());
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

void LinesPanel::setLines(const QList<QWidget *> &lines, const QString &emptyText)
{
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    m_count = int(lines.size());
    if (lines.isEmpty()) {
        auto *empty = new Text(emptyText, ts(13.5, { .c = Theme::secondary }), child());
        empty->setMode(Text::Mode::Wrap);
        empty->setObjectName(QStringLiteral("emptyLine"));
        m_column->addWidget(empty);
        m_column->setContentsMargins(6, 6, 6, 4);
        return;
    }
    m_column->setContentsMargins(0, 0, 0, 0);
    for (QWidget *line : lines) {
        line->setParent(child());
        m_column->addWidget(line);
    }
}
