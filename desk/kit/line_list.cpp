/*
 * Shows lines of text as a painted list view that is as tall as its content. A new set of lines is
 * compared by key with the rows held, and the model reports the difference as removals, moves,
 * insertions and changes, so the current line and the view's state follow the keys. The delegate
 * paints each row from its line, and its fonts also give the list the measures for row heights, so
 * heights and painting have to change together. After such a report the list adds up its rows and
 * fixes its own height, leaving scrolling to the scroll area around it. Clicks and keys both end
 * in the tapped signal, for clickable lines only.
 */
#include "line_list.h"

#include "click_guard.h"
#include "dir_of.h"
#include "icons.h"
#include "list_cursor.h"
#include "painted_text.h"
#include "theme.h"

#include <cmath>

#include <QAbstractItemDelegate>
#include <QFontMetricsF>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTextOption>

// A valid parent means a child of a row, and rows have none, so the list stays flat.
int LineListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant LineListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    const ListLine &line = m_lines.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return line.title;
    case Qt::AccessibleTextRole: {
        // An accessible reader gets the whole row as one text; empty parts are dropped first so
        // that no separator stands without text beside it.
        QStringList parts { line.title, line.subtitle, line.amount, line.note };
        parts.removeAll(QString());
        return parts.join(QStringLiteral("، "));
    }
    default:
        return {};
    }
}

int LineListModel::rowOf(const QString &key) const
{
    // Compares the lines' own keys, not the unique ones in m_keys, so a key held by several lines
    // gives the topmost of them.
    for (int row = 0; row < m_lines.size(); ++row)
        if (m_lines.at(row).key == key)
            return row;
    return -1;
}

namespace {

// The keys of lines made unique: a key seen before gets its count appended, so that lines
// without keys of their own still pair up in their order.
QStringList uniqueLineKeys(const QList<ListLine> &lines)
{
    QStringList keys;
    keys.reserve(lines.size());
    QHash<QString, int> seen;
    for (const ListLine &line : lines) {
        // The reference starts at 0 for a new key and counts its uses. Keys a, a, b become a, a +
        // 0x1f + "1", b. The first use keeps its plain key, so it still pairs with its old row
        // when a duplicate is added after it.
        int &count = seen[line.key];
        keys << (count == 0 ? line.key : line.key + QChar(0x1f) + QString::number(count));
        ++count;
    }
    return keys;
}

} // namespace

void LineListModel::setLines(QList<ListLine> lines)
{
    // The rest of the method relies on these keys being unique, and on m_keys and m_lines staying
    // parallel: each removal, move or insertion is made on both between the model's begin and end
    // calls.
    const QStringList keys = uniqueLineKeys(lines);
    const QSet<QString> wanted(keys.cbegin(), keys.cend());

    // The lines that went, in runs from the bottom up.
    for (int last = int(m_keys.size()) - 1; last >= 0;) {
        if (wanted.contains(m_keys.at(last))) {
            --last;
            continue;
        }
        // Widens the run upwards while the lines above went too. Going from the bottom up keeps
        // the row numbers still to be visited valid. With rows a, b, c, d and only a wanted, one
        // removal of rows 1 to 3 is reported.
        int first = last;
        while (first > 0 && !wanted.contains(m_keys.at(first - 1)))
            --first;
        beginRemoveRows({}, first, last);
        m_lines.remove(first, last - first + 1);
        m_keys.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }

    // Every line left is wanted: walk the new order, moving, inserting and redrawing.
    const QSet<QString> kept(m_keys.cbegin(), m_keys.cend());
    // Start of a run of changed rows not yet reported, or -1. Neighbouring changes go out as one
    // dataChanged, and the run is closed before a move or an insertion, which would otherwise
    // extend or overwrite it.
    int changedFrom = -1;
    const auto flushChanged = [&](int end) {
        if (changedFrom >= 0 && end > changedFrom)
            Q_EMIT dataChanged(index(changedFrom), index(end - 1));
        changedFrom = -1;
    };
    // Before each step, rows 0 to at - 1 already match the new lines. For example, a, b, c
    // becoming c, a, x, b moves c to row 0, finds a in place, inserts x at row 2 and finds b in
    // place.
    for (int at = 0; at < lines.size(); ++at) {
        const QString &key = keys.at(at);
        if (at < m_keys.size() && m_keys.at(at) == key) {
            if (m_lines.at(at) == lines.at(at)) {
                flushChanged(at);
            } else {
                m_lines[at] = lines.at(at);
                if (changedFrom < 0)
                    changedFrom = at;
            }
            continue;
        }
        // The row at this position holds another key or does not exist, so the pending run ends
        // just above it.
        flushChanged(at);
        if (kept.contains(key)) {
            // A line further down moves up to here.
            const int from = int(m_keys.indexOf(key, at + 1));
            // The kept key has not been placed yet, so it lies below at. Moving upwards, the
            // destination row given to beginMoveRows is also the final row, with no adjustment for
            // the line taken out.
            beginMoveRows({}, from, from, {}, at);
            m_lines.move(from, at);
            m_keys.move(from, at);
            endMoveRows();
            // A move reports only the new position; a line whose content differs as well starts a
            // new changed run here.
            if (!(m_lines.at(at) == lines.at(at))) {
                m_lines[at] = lines.at(at);
                changedFrom = at;
            }
            continue;
        }
        // A run of new lines.
        int end = at;
        while (end < lines.size() && !kept.contains(keys.at(end)))
            ++end;
        beginInsertRows({}, at, end - 1);
        // The lists are put together once for the whole run, so many new lines do not shift the
        // tail once for each line.
        QList<ListLine> merged = m_lines.mid(0, at);
        merged.append(lines.mid(at, end - at));
        merged.append(m_lines.mid(at));
        m_lines = std::move(merged);
        QStringList mergedKeys = m_keys.mid(0, at);
        mergedKeys.append(keys.mid(at, end - at));
        mergedKeys.append(m_keys.mid(at));
        m_keys = std::move(mergedKeys);
        endInsertRows();
        // The loop's own increment then goes on with the first row after the inserted run.
        at = end - 1;
    }
    flushChanged(int(lines.size()));
    Q_ASSERT(m_lines.size() == lines.size());
}

namespace {

// The row's measures, as the kit's list row lays out its tile, texts and end.
constexpr int lineMarginX = 10;
// Counts only towards the row height; painting centres its blocks vertically in the row instead.
constexpr int lineMarginY = 8;
constexpr int lineSpacing = 12;
constexpr int tileSide = 36;
constexpr int tileIcon = 18;
constexpr int tileRadius = 8;
constexpr int arrowSize = 18;
constexpr int minLineHeight = 52;

// Rounded up to whole pixels. Both the row heights and the painted text boxes use it, so the two
// agree.
int textLineHeight(const QFont &font)
{
    return int(std::ceil(QFontMetricsF(font).height()));
}

// Draws a row directly from the list's ListLine, not through the model's roles. The fonts are
// public because LineList measures them once when it is built.
class LineDelegate : public QAbstractItemDelegate
{
public:
    explicit LineDelegate(LineList *list)
        : QAbstractItemDelegate(list)
        , m_list(list)
    { }

    const QFont title = ts(14, { .w = 500 }).font;
    const QFont subtitle = ts(12.5).font;
    const QFont amount = ts(14, { .w = 700 }).font;
    const QFont note = ts(12).font;

    // Takes the height from the same function that fitHeight adds up, so the rows fill the list's
    // fixed height exactly.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(option.rect.width(), m_list->lineHeight(m_list->line(index.row())));
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const ListLine &line = m_list->line(index.row());
        const QRect row = option.rect;
        const Qt::LayoutDirection direction = m_list->layoutDirection();
        const auto place = [&](const QRectF &logical) {
            // Laid out from the left, then mirrored in a right-to-left list.
            if (direction == Qt::LeftToRight)
                return logical;
            // The + 1 makes up for QRect::right() being the last pixel inside. In a row from 0 to
            // 400 wide, a tile from 10 to 46 lands from 354 to 390, again 10 from its edge.
            return QRectF(row.left() + row.right() + 1 - logical.right(), logical.top(), logical.width(),
                          logical.height());
        };
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::TextAntialiasing);

        // The keyboard mark takes precedence over the hover, and it shows on lines that are not
        // clickable too, as the arrow keys stop there as well.
        if (option.state & QStyle::State_HasFocus && m_list->hasFocus()) {
            ListCursor::paintSelection(painter, QRectF(row), 8);
        } else if (line.clickable && option.state & QStyle::State_MouseOver) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(Theme::rowHover);
            painter->drawRoundedRect(QRectF(row), 8, 8);
        }

        const qreal centreY = row.top() + row.height() / 2.0;
        // x and right bound the space still free, in left-to-right terms. The tile and the end
        // column narrow it, and the texts take what is left.
        qreal x = row.left() + lineMarginX;
        qreal right = row.right() + 1 - lineMarginX;

        if (!line.icon.isEmpty()) {
            const QRectF tile = place(QRectF(x, centreY - tileSide / 2.0, tileSide, tileSide));
            painter->setPen(Qt::NoPen);
            painter->setBrush(Theme::iconTile);
            painter->drawRoundedRect(tile, tileRadius, tileRadius);
            const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
            const QPointF corner(tile.center().x() - tileIcon / 2.0, tile.center().y() - tileIcon / 2.0);
            painter->drawPixmap(corner, icon(line.icon, line.iconColor, ratio));
            x += tileSide + lineSpacing;
        }

        // A note alone makes no end column: without an amount or an arrow it is not drawn, and
        // lineHeight does not count it either.
        const bool hasEnd = line.arrow || !line.amount.isEmpty();
        if (hasEnd) {
            const int width = endWidth(line);
            const qreal left = right - width;
            const int amountH = textLineHeight(amount);
            const int noteH = line.note.isEmpty() ? 0 : textLineHeight(note);
            const int amountShown = line.amount.isEmpty() ? 0 : amountH;
            // The gap of 2 stays even without an amount or a note, matching lineHeight: a lone
            // arrow takes 0 + 2 + 18 = 20 in both.
            const int endH = amountShown + 2 + (line.arrow ? arrowSize : noteH);
            const qreal top = std::round(centreY - endH / 2.0);
            if (!line.amount.isEmpty())
                paintTextLine(painter, place(QRectF(left, top, width, amountH)), line.amount, amount,
                              line.amountColor, endsAtRight(direction, true), Qt::AlignTop);
            if (!line.note.isEmpty())
                paintTextLine(painter, place(QRectF(left, top + amountShown + 2, width, noteH)), line.note,
                              note, Theme::warning, endsAtRight(direction, true), Qt::AlignTop);
            if (line.arrow) {
                const QRectF box = place(
                    QRectF(left + (width - arrowSize) / 2.0, top + amountShown + 2, arrowSize, arrowSize));
                // place mirrors the box but not the picture in it, so the arrow's direction is
                // chosen by name.
                const QString name = direction == Qt::RightToLeft ? QStringLiteral("chevron-left")
                                                                  : QStringLiteral("chevron-right");
                const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
                painter->drawPixmap(box.topLeft(), icon(name, Theme::faint, ratio, arrowSize));
            }
            right = left - lineSpacing;
        }

        const int titleH = textLineHeight(title);
        const int subH = line.subtitle.isEmpty() ? 0 : textLineHeight(subtitle);
        const int block = titleH + (subH ? 2 + subH : 0);
        const qreal top = std::round(centreY - block / 2.0);
        // In a row 400 wide with a tile and an end column of 60, x is 10 + 36 + 12 = 58 and right
        // is 390 - 60 - 12 = 318, leaving 260. A row too narrow gives 0, not a negative width.
        const qreal width = std::max<qreal>(0, right - x);
        paintTextLine(painter, place(QRectF(x, top, width, titleH)), line.title, title, Theme::text,
                      endsAtRight(direction, false), Qt::AlignTop);
        if (subH)
            paintTextLine(painter, place(QRectF(x, top + titleH + 2, width, subH)), line.subtitle, subtitle,
                          Theme::secondary, endsAtRight(direction, false), Qt::AlignTop);
        painter->restore();
    }

    // The end column's width: the wider of the amount and its note, or the arrow.
    int endWidth(const ListLine &line) const
    {
        // Advances are rounded up with a pixel to spare: an amount of 41.3 takes 43, a note of 50
        // takes 51, so the column is 51 wide.
        int width = 0;
        if (!line.amount.isEmpty())
            width = int(std::ceil(QFontMetricsF(amount).horizontalAdvance(line.amount))) + 1;
        if (!line.note.isEmpty())
            width = std::max(width, int(std::ceil(QFontMetricsF(note).horizontalAdvance(line.note))) + 1);
        if (line.arrow)
            width = std::max(width, arrowSize);
        return width;
    }

private:
    // Icons are drawn from their vector source once per name, colour and pixel ratio.
    const QPixmap &icon(const QString &name, const QColor &color, qreal ratio, int size = tileIcon) const
    {
        // The size belongs to the key too, so the same icon at two sizes gets two entries. The
        // returned reference points into the hash and is to be used before the next call, which
        // may insert and move the entries.
        const QString key = QStringLiteral("%1|%2|%3|%4").arg(name).arg(color.rgba()).arg(ratio).arg(size);
        auto found = m_icons.find(key);
        if (found == m_icons.end())
            found = m_icons.insert(key, Icons::pixmap(name, color, size, ratio));
        return *found;
    }

    LineList *m_list;
    // Mutable because paint is const. Entries stay for as long as the delegate lives.
    mutable QHash<QString, QPixmap> m_icons;
};

} // namespace

LineList::LineList(QWidget *parent)
    : QListView(parent)
    , m_model(new LineListModel(this))
{
    auto *delegate = new LineDelegate(this);
    // These sums repeat the delegate's layout, including its gaps of 2 between text lines; a
    // change to one needs the same change to the other.
    m_textHeight = textLineHeight(delegate->title);
    m_twoLines = m_textHeight + 2 + textLineHeight(delegate->subtitle);
    // The end column keeps the gap under the amount also without a note.
    m_amountHeight = textLineHeight(delegate->amount) + 2;
    m_amountAndNote = m_amountHeight + textLineHeight(delegate->note);

    setModel(m_model);
    setItemDelegate(delegate);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A click does not take the focus, so clicking a line does not bring up the keyboard mark.
    setFocusPolicy(Qt::TabFocus);
    // Without tracking, moves come only while a button is held, and mouseMoveEvent could not keep
    // the hand cursor up to date.
    setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);

    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (!index.isValid() || !line(index.row()).clickable)
            return;
        // A tap usually opens a dialog or another page: a second click of a double click must
        // not land on what comes under the pointer.
        ClickGuard::arm(viewport());
        // Emitted last, since directly connected slots run inside the emit and may not return
        // until a dialog closes; the guard has to be armed by then.
        Q_EMIT tapped(index.row());
    });
    // Moves need no connection: they leave the sum of the heights as it was, and a moved line with
    // new content also reports dataChanged.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &LineList::fitHeight);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &LineList::fitHeight);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &LineList::fitHeight);
    connect(m_model, &QAbstractItemModel::modelReset, this, &LineList::fitHeight);
    fitHeight();
}

// The tallest of tile, text and end column decides, plus both margins. With an icon, a title of 17
// and a subtitle of 15, the text takes 17 + 2 + 15 = 34, the tile's 36 wins, and the row is 16 +
// 36 = 52.
int LineList::lineHeight(const ListLine &line) const
{
    const int text = line.subtitle.isEmpty() ? m_textHeight : m_twoLines;
    int end = 0;
    if (line.arrow)
        end = (line.amount.isEmpty() ? 2 : m_amountHeight) + arrowSize;
    else if (!line.amount.isEmpty())
        end = line.note.isEmpty() ? m_amountHeight : m_amountAndNote;
    const int tile = line.icon.isEmpty() ? 0 : tileSide;
    return std::max(minLineHeight, 2 * lineMarginY + std::max({ tile, text, end }));
}

QRect LineList::lineRect(int row) const
{
    // In viewport coordinates; a row out of range gives an invalid index and so an empty
    // rectangle.
    return visualRect(m_model->index(row));
}

void LineList::fitHeight()
{
    int height = 0;
    for (const ListLine &line : m_model->lines())
        height += lineHeight(line);
    // The maximum height is checked too, so the first call fixes the height even if m_height
    // already equals the sum, as it can for an empty list.
    if (height == m_height && maximumHeight() == height)
        return;
    // Stored before the height is fixed, so that a layout asking for the size hints gets the new
    // value.
    m_height = height;
    setFixedHeight(height);
}

QSize LineList::sizeHint() const
{
    return QSize(QListView::sizeHint().width(), m_height);
}

// A width of 0 lets a layout make the list as narrow as it likes; only the height is held.
QSize LineList::minimumSizeHint() const
{
    return QSize(0, m_height);
}

void LineList::scrollTo(const QModelIndex &index, ScrollHint)
{
    // The list never scrolls itself. Moving with the keyboard scrolls the page around it so
    // that the current line shows.
    if (!index.isValid() || !hasFocus())
        return;
    // Looks for the nearest scroll area whose content holds this list. Without one, nothing
    // scrolls.
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(up);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(this))
            continue;
        const QRect rect = visualRect(index);
        const QPoint centre = viewport()->mapTo(area->widget(), rect.center());
        // The margin is counted from the row's centre, so half the height plus 8 brings the whole
        // row into view with a little space: 26 + 8 = 34 for a row of 52.
        area->ensureVisible(centre.x(), centre.y(), 0, rect.height() / 2 + 8);
        return;
    }
}

void LineList::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: {
        const QModelIndex current = currentIndex();
        if (current.isValid() && line(current.row()).clickable)
            Q_EMIT tapped(current.row());
        // Accepted even when the line is not clickable, so the key does not go on to a parent
        // widget.
        event->accept();
        return;
    }
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_Home:
    case Qt::Key_End: {
        // The lines are not selected, only pointed at: the keys move the current line.
        if (count() == 0)
            break;
        // With no current line, -1 lets Down start at the first line and Up at the last. At either
        // end the keys stay put instead of wrapping: in a list of 3, Down on row 2 gives min(3, 2)
        // = 2.
        int row = currentIndex().isValid() ? currentIndex().row() : -1;
        switch (event->key()) {
        case Qt::Key_Down:
            row = row < 0 ? 0 : std::min(row + 1, count() - 1);
            break;
        case Qt::Key_Up:
            row = row < 0 ? count() - 1 : std::max(row - 1, 0);
            break;
        case Qt::Key_Home:
            row = 0;
            break;
        default:
            row = count() - 1;
            break;
        }
        // The view answers a new current index by calling scrollTo, which brings the line into
        // view in the page.
        setCurrentIndex(m_model->index(row));
        event->accept();
        return;
    }
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

void LineList::mouseMoveEvent(QMouseEvent *event)
{
    QListView::mouseMoveEvent(event);
    const QModelIndex under = indexAt(event->position().toPoint());
    const bool hand = under.isValid() && line(under.row()).clickable;
    // Set on the viewport, the widget that is under the pointer.
    viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void LineList::leaveEvent(QEvent *event)
{
    QListView::leaveEvent(event);
    viewport()->unsetCursor();
}

void LineList::wheelEvent(QWheelEvent *event)
{
    // The page around the list scrolls.
    event->ignore();
}

// Whether the current line is marked depends on the list's focus, which changes without any change
// in the model, so the repaint is asked for here and in focusOutEvent.
void LineList::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    viewport()->update();
}

void LineList::focusOutEvent(QFocusEvent *event)
{
    QListView::focusOutEvent(event);
    viewport()->update();
}
