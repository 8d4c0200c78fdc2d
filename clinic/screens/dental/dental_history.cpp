/*
 * Paints the colour legend of a dental chart and keeps a collapsible list of the dental work that
 * is past planning. The list gets its data through setItems, which filters the rows, reverses them
 * and compares the result with m_entries, so a reload that brings nothing new leaves the widgets
 * alone. When something did change, the widgets already in the layout are matched by what they
 * display and used again, and new ones are built just for the rest. LegendEntry is independent of
 * the list and draws itself from its three stored values.
 */
#include "dental_history.h"

#include "collapsible.h"
#include "dental_colors.h"
#include "isolate.h"
#include "text.h"
#include "theme.h"
#include "time_text.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QMultiHash>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int swatch = 10;
constexpr int swatchGap = 5;

QFont legendFont()
{
    return bodyFont(12);
}

// A round dot in a code's colour.
class Dot : public QWidget
{
public:
    Dot(const QColor &color, int size, QWidget *parent)
        : QWidget(parent)
        , m_color(color)
    {
        setFixedSize(size, size);
    }

protected:
    // With no pen the ellipse fills the whole widget, so the fixed size given to the constructor
    // is the dot's diameter.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(rect());
    }

private:
    QColor m_color;
};

} // namespace

LegendEntry::LegendEntry(const QColor &color, const QString &label, bool outline, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
    , m_label(label)
    , m_outline(outline)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LegendEntry::sizeHint() const
{
    // Measures with the same font that paintEvent draws with; if the two differed, the label could
    // be cut off. A label 40 pixels wide gives 10 + 5 + 40 + 2 = 57.
    const QFontMetrics metrics(legendFont());
    return QSize(swatch + swatchGap + metrics.horizontalAdvance(m_label) + 2,
                 std::max(swatch, metrics.height()));
}

void LegendEntry::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal top = (height() - swatch) / 2.0;
    // In a right-to-left layout the square moves to the right edge and the text area below ends 15
    // pixels before it.
    QRectF square(rtl ? width() - swatch : 0, top, swatch, swatch);
    if (m_outline) {
        painter.setPen(QPen(m_color, 1.6));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so half of its 1.6 width would fall outside the square.
        // Pulling each side in by 0.8 keeps the frame within the same 10 pixels as a filled
        // square.
        square.adjust(0.8, 0.8, -0.8, -0.8);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
    }
    painter.drawRoundedRect(square, 2, 2);
    painter.setPen(Theme::muted);
    painter.setFont(legendFont());
    const QRect text = rtl ? QRect(0, 0, width() - swatch - swatchGap, height())
                           : QRect(swatch + swatchGap, 0, width() - swatch - swatchGap, height());
    painter.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), m_label);
}

DentalHistory::DentalHistory(QWidget *parent)
    : QWidget(parent)
    , m_body(new QWidget)
    , m_list(new QVBoxLayout(m_body))
{
    // m_list is created on m_body in the initialiser list, so m_body has to stay declared before
    // m_list in the class.
    setObjectName(QStringLiteral("dentalHistory"));
    m_list->setContentsMargins(0, 6, 0, 0);
    m_list->setSpacing(8);
    m_section = new Collapsible(QString(), m_body, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 18, 0, 0);
    column->addWidget(m_section);
    hide();
}

QString DentalHistory::entryDate(const Row &item)
{
    // Work without a completion time is dated by its creation, and a time that parseUtc cannot
    // read becomes a dash.
    QVariant when = item.value(QStringLiteral("done_at"));
    if (s(when).isEmpty())
        when = item.value(QStringLiteral("created_at"));
    const std::optional<QDateTime> moment = parseUtc(when);
    if (!moment)
        return QStringLiteral("—");
    return QLocale::c().toString(moment->date(), QStringLiteral("yyyy/MM/dd"));
}

QString DentalHistory::entryDetail(const Row &item)
{
    return dentalStatusLabel(item.value(QStringLiteral("status"))) + QStringLiteral("  ")
        + isolate(entryDate(item));
}

void DentalHistory::setItems(const Rows &items)
{
    // Walks from the back because the items come oldest first. Planned work is skipped before it
    // counts towards the limit: with 35 recorded and 10 planned items, the 30 latest recorded ones
    // are kept.
    Rows entries;
    for (auto it = items.crbegin(); it != items.crend() && entries.size() < maxEntries; ++it)
        if (s(it->value(QStringLiteral("status"))) != QStringLiteral("planned"))
            entries << *it;
    // An empty result goes on even when nothing changed, so that the section is hidden below.
    if (entries == m_entries && !m_entries.isEmpty())
        return;
    m_entries = entries;
    setVisible(!m_entries.isEmpty());
    m_section->setTitle(QStringLiteral("سجل الأسنان (") + QString::number(m_entries.size())
                        + QLatin1Char(')'));

    // Entries that read the same keep their row; the others are built anew.
    QMultiHash<QString, QWidget *> kept;
    // takeAt hands over the layout item, which is deleted here; the widget it pointed to stays
    // alive as a candidate for reuse.
    while (QLayoutItem *old = m_list->takeAt(0)) {
        if (QWidget *widget = old->widget())
            kept.insert(widget->property("entry").toString(), widget);
        delete old;
    }
    for (const Row &item : std::as_const(m_entries)) {
        const QString title = dentalTitle(item);
        const QString detail = entryDetail(item);
        const QColor colour = dentalColor(item.value(QStringLiteral("code")));
        // The key holds all that an entry displays, so a widget may serve a different item that
        // looks the same. Two identical entries share a key, which is why a multi-hash is needed:
        // each take removes one widget, and gives null when none is left.
        const QString key = title + QLatin1Char('\n') + detail + QLatin1Char('\n') + colour.name();
        QWidget *entry = kept.take(key);
        if (!entry) {
            entry = new QWidget(m_body);
            entry->setObjectName(QStringLiteral("historyEntry"));
            entry->setProperty("entry", key);
            auto *row = new QHBoxLayout(entry);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(10);
            row->addWidget(new Dot(colour, 9, entry), 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addWidget(new Text(title, ts(13.5, { .w = 500 }), entry));
            texts->addWidget(new Text(detail, ts(12, { .c = Theme::secondary }), entry));
            row->addLayout(texts, 1);
        }
        // Reused and new widgets alike are added again in the order of m_entries, which restores
        // newest first.
        m_list->addWidget(entry);
    }
    // What is still in the hash matched no entry. These widgets have left the layout but stay
    // children of m_body until the event loop deletes them.
    for (QWidget *unused : std::as_const(kept))
        unused->deleteLater();
}
