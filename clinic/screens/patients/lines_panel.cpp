#include "lines_panel.h"

#include "theme.h"
#include "widgets/icontile.h"
#include "widgets/iconview.h"
#include "widgets/listrow.h"
#include "widgets/text.h"

#include <algorithm>

#include <QVBoxLayout>

namespace {

// The end of a line: the amount over its note, or an arrow.
class LineEnd : public QWidget
{
public:
    LineEnd()
        : m_amount(new Text({}, ts(14, { .w = 700 }), this))
        , m_note(new Text({}, ts(12, { .c = Theme::warning }), this))
        , m_arrow(new IconView({}, Theme::faint, 18, this))
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        m_amount->setAlign(Text::Align::End);
        m_amount->setObjectName(QStringLiteral("amount"));
        m_note->setAlign(Text::Align::End);
        m_note->setObjectName(QStringLiteral("unpaid"));
        column->addWidget(m_amount);
        column->addWidget(m_note);
        column->addWidget(m_arrow, 0, Qt::AlignCenter);
    }

    void draw(const PanelLine &line)
    {
        m_amount->setText(line.amount);
        m_amount->setColor(line.amountColor);
        m_amount->setVisible(!line.amount.isEmpty());
        // The note is collapsed rather than hidden: showing a widget lays the page out at once,
        // a new height only asks for a layout later.
        m_note->setText(line.note);
        m_note->setFixedHeight(line.note.isEmpty() ? 0 : m_note->sizeHint().height());
        if (line.arrow) {
            // The arrow points to the end side: to the left in a right-to-left window.
            const QString arrow = layoutDirection() == Qt::RightToLeft ? QStringLiteral("chevron-left")
                                                                       : QStringLiteral("chevron-right");
            if (m_arrow->name() != arrow)
                m_arrow->setName(arrow);
        }
        m_arrow->setVisible(line.arrow);
        setVisible(line.arrow || !line.amount.isEmpty());
    }

private:
    Text *m_amount;
    Text *m_note;
    IconView *m_arrow;
};

} // namespace

bool PanelLine::looksLike(const PanelLine &other) const
{
    return icon == other.icon && iconColor == other.iconColor && title == other.title
        && subtitle == other.subtitle && amount == other.amount && amountColor == other.amountColor
        && note == other.note && arrow == other.arrow && name == other.name
        && bool(onClick) == bool(other.onClick);
}

LinesPanel::LinesPanel(const QString &title, QWidget *trailing, QWidget *parent)
    : Panel(title, new QWidget, trailing, QMargins(10, 8, 10, 10), parent)
{
    m_column = new QVBoxLayout(child());
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_empty = new Text({}, ts(13.5, { .c = Theme::secondary }), child());
    static_cast<Text *>(m_empty)->setMode(Text::Mode::Wrap);
    m_empty->setObjectName(QStringLiteral("emptyLine"));
    m_empty->setContentsMargins(6, 6, 6, 4);
    m_column->addWidget(m_empty);
}

ListRow *LinesPanel::row(int index) const
{
    return index >= 0 && index < m_rows.size() ? m_rows.at(index) : nullptr;
}

ListRow *LinesPanel::makeRow(int index)
{
    auto *row = new ListRow(QStringLiteral("document"), {}, {}, new LineEnd, child());
    // A row keeps its place; its action is the one of the line drawn there now.
    connect(row, &ListRow::clicked, this, [this, index] {
        if (index < m_lines.size() && m_lines.at(index).onClick) {
            const std::function<void()> action = m_lines.at(index).onClick;
            action();
        }
    });
    m_column->addWidget(row);
    return row;
}

void LinesPanel::drawRow(ListRow *row, const PanelLine &line)
{
    row->setTitle(line.title);
    row->setSubtitle(line.subtitle);
    if (auto *icon = row->findChild<IconTile *>()->findChild<IconView *>()) {
        // Each change draws the icon anew: only what differs is set.
        if (icon->name() != line.icon)
            icon->setName(line.icon);
        if (icon->color() != line.iconColor)
            icon->setColor(line.iconColor);
    }
    static_cast<LineEnd *>(row->trailing())->draw(line);
    row->setClickable(bool(line.onClick));
    row->setObjectName(line.name);
}

void LinesPanel::setLines(QList<PanelLine> lines, const QString &emptyText)
{
    static_cast<Text *>(m_empty)->setText(emptyText);
    m_empty->setVisible(lines.isEmpty());
    for (int k = 0; k < lines.size(); ++k) {
        ListRow *row = k < m_rows.size() ? m_rows.at(k) : nullptr;
        if (!row) {
            row = makeRow(k);
            m_rows << row;
            drawRow(row, lines.at(k));
        } else if (!m_lines.at(k).looksLike(lines.at(k))) {
            drawRow(row, lines.at(k));
        }
    }
    // Surplus rows go once control is back in the event loop: one of them may be the sender of
    // the click that caused this redraw.
    while (m_rows.size() > lines.size()) {
        ListRow *surplus = m_rows.takeLast();
        m_column->removeWidget(surplus);
        surplus->hide();
        surplus->deleteLater();
    }
    m_lines = std::move(lines);
}
