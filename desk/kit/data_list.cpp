/*
 * Shows rows of cells as a table, painting text and pills and placing real widgets only where a
 * cell asks for one. DataList::setRows() hands the rows to the model, the view asks RowDelegate to
 * paint those in sight, and syncWidgets() builds, moves and drops the widget cells as the view
 * scrolls or changes size. Header, delegate and widget placement all take their column positions
 * from columnRect(), which mirrors them in a right-to-left layout. Cells also carry kinds that the
 * delegate here leaves unpainted.
 */
#include "data_list.h"

#include "click_guard.h"
#include "dir_of.h"
#include "painted_text.h"
#include "pill.h"

#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTextOption>
#include <QVBoxLayout>

Cell Cell::pill(const QString &text, const QColor &color)
{
    Cell cell;
    cell.kind = Kind::Pill;
    cell.text = text;
    cell.color = color;
    return cell;
}

Cell Cell::styled(const QString &text, const QColor &color, int weight)
{
    Cell cell;
    cell.text = text;
    cell.color = color;
    cell.weight = weight;
    return cell;
}

Cell Cell::custom(std::function<QWidget *(QWidget *parent)> build)
{
    Cell cell;
    cell.kind = Kind::Widget;
    cell.widget = std::move(build);
    return cell;
}

Cell Cell::dot(const QColor &color)
{
    Cell cell;
    cell.kind = Kind::Dot;
    cell.color = color;
    return cell;
}

Cell Cell::button(const QString &text, std::function<void()> onPress)
{
    Cell cell;
    cell.kind = Kind::Button;
    cell.text = text;
    cell.onPress = std::move(onPress);
    return cell;
}

Cell Cell::iconButton(const QString &icon, const QString &tip, std::function<void()> onPress)
{
    Cell cell;
    cell.kind = Kind::Icon;
    cell.icon = icon;
    cell.tip = tip;
    cell.onPress = std::move(onPress);
    return cell;
}

Cell Cell::edit(const QString &text, const QString &placeholder,
                std::function<QWidget *(QWidget *parent)> build, std::function<void(QWidget *editor)> refresh)
{
    Cell cell;
    cell.kind = Kind::Edit;
    cell.text = text;
    cell.tip = placeholder;
    cell.widget = std::move(build);
    cell.refresh = std::move(refresh);
    return cell;
}

// Compares only what can be compared: two std::function objects have no equality, so widget,
// onPress and refresh are left out. Two cells fresh from custom() therefore count as the same look
// whatever their factories build.
bool Cell::sameLook(const Cell &other) const
{
    return kind == other.kind && text == other.text && sub == other.sub && weight == other.weight
        && color == other.color && icon == other.icon && tip == other.tip;
}

Cell cellText(const QString &text, const CellTextOptions &options)
{
    Cell cell;
    cell.text = text;
    cell.sub = options.sub;
    cell.weight = options.bold ? 600 : 400;
    return cell;
}

int DataListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

// Gives the row as one string of its cells' main texts, so "A" and "B" become "A B"; sub-lines are
// left out. RowDelegate does not paint from this but reads the cells through row().
QVariant DataListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || role != Qt::DisplayRole)
        return {};
    QStringList texts;
    for (const Cell &cell : m_rows.at(index.row()))
        texts << cell.text;
    return texts.join(QLatin1Char(' '));
}

// Reports a change of length as rows added or removed at the end, then the rows common to both
// lists as changed. Going from 5 rows to 3 removes rows 3 to 4 and reports 0 to 2 as changed;
// going from 3 to 5 inserts 3 to 4 and reports the same 0 to 2. The new list has to be in place
// between the begin and end calls, because the view asks rowCount() again once the end call is
// made.
void DataListModel::setRows(QList<TableRow> rows)
{
    const int before = int(m_rows.size());
    const int after = int(rows.size());
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        m_rows = std::move(rows);
        endInsertRows();
    } else if (after < before) {
        beginRemoveRows({}, after, before - 1);
        m_rows = std::move(rows);
        endRemoveRows();
    } else {
        m_rows = std::move(rows);
    }
    const int common = std::min(before, after);
    // With no common row there is nothing to report, and index(common - 1) would be invalid.
    if (common > 0)
        Q_EMIT dataChanged(index(0), index(common - 1));
}

namespace {

class RowDelegate : public QStyledItemDelegate
{
public:
    RowDelegate(DataList *list)
        : QStyledItemDelegate(list)
        , m_list(list)
    { }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // The same for every row, as setUniformItemSizes() in DataList requires: the view may
        // measure one row and use its size for all.
        return QSize(100, DataList::rowHeight);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        const QRect box = option.rect;
        const bool hovered = option.state & QStyle::State_MouseOver;
        painter->fillRect(box, hovered ? Theme::rowHover : Theme::surface);
        // The divider takes the lowest pixel line inside the row, so it adds nothing to the
        // height. The last row has none.
        if (index.row() < m_list->model()->rowCount() - 1)
            painter->fillRect(QRect(box.left(), box.bottom(), box.width(), 1), Theme::border);

        const TableRow &row = m_list->model()->row(index.row());
        const auto &cols = m_list->cols();
        const Qt::LayoutDirection layout = m_list->layoutDirection();
        // A row may hold fewer cells than there are columns; the rest stay blank. Cells beyond the
        // last column are ignored.
        for (int c = 0; c < cols.size() && c < row.size(); ++c) {
            const Cell &cell = row.at(c);
            // syncWidgets() insets its widgets by the same 6 pixels, so change both together to
            // keep painted and widget cells aligned.
            const QRectF cellBox = QRectF(m_list->columnRect(c, box)).adjusted(6, 0, -6, 0);
            const bool end = cols.at(c).end;
            switch (cell.kind) {
            case Cell::Kind::Text: {
                // The reference points into the font cache and may go stale when another weight is
                // inserted, so it is used for this cell only.
                const QFont &main = font(cell.weight);
                const qreal mainHeight = QFontMetricsF(main).height();
                if (cell.sub.isEmpty()) {
                    paintTextLine(painter,
                                  QRectF(cellBox.left(), cellBox.center().y() - mainHeight / 2,
                                         cellBox.width(), mainHeight),
                                  cell.text, main, cell.color, endsAtRight(layout, end));
                } else {
                    const QFont &subFont = m_sub;
                    const qreal subHeight = QFontMetricsF(subFont).height();
                    // Centres the two lines as one block. In a 48-high row with lines of 20 and
                    // 16, the text starts 6 below the top, the sub-line at 26, and 6 remain below.
                    const qreal top = cellBox.center().y() - (mainHeight + subHeight) / 2;
                    paintTextLine(painter, QRectF(cellBox.left(), top, cellBox.width(), mainHeight),
                                  cell.text, main, cell.color, endsAtRight(layout, end));
                    paintTextLine(painter,
                                  QRectF(cellBox.left(), top + mainHeight, cellBox.width(), subHeight),
                                  cell.sub, subFont, Theme::faint, endsAtRight(layout, end));
                }
                break;
            }
            case Cell::Kind::Pill: {
                const QSizeF size = Pill::size(cell.text);
                const qreal w = std::min(size.width(), cellBox.width());
                // The start side is right in a right-to-left layout and left otherwise; end swaps
                // them. A pill wider than its cell is narrowed to fit.
                const bool right = (layout == Qt::RightToLeft) != end;
                const qreal x = right ? cellBox.right() - w : cellBox.left();
                Pill::paint(painter, QRectF(x, cellBox.center().y() - size.height() / 2, w, size.height()),
                            cell.text, cell.color, layout);
                break;
            }
            case Cell::Kind::Widget:
                break; // built as a real widget while the row is in view
            default:
                break; // a KeyedList's kinds
            }
        }
        painter->restore();
    }

private:
    // Fonts are made once per weight: a frame draws hundreds of cells.
    const QFont &font(int weight) const
    {
        auto found = m_fonts.find(weight);
        if (found == m_fonts.end())
            found = m_fonts.insert(weight, bodyFont(14, weight));
        return *found;
    }

    DataList *m_list;
    mutable QHash<int, QFont> m_fonts;
    const QFont m_sub = bodyFont(12);
};

class Header : public QWidget
{
public:
    explicit Header(DataList *list)
        : QWidget(list)
        , m_list(list)
    {
        // The extra pixel holds the divider, painted just below the label box.
        setFixedHeight(DataList::headerHeight + 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRect box(0, 0, width(), DataList::headerHeight);
        painter.fillRect(box, Theme::surface);
        painter.fillRect(QRect(0, DataList::headerHeight, width(), 1), Theme::border);
        const QFont font = bodyFont(12.5, 500);
        const auto &cols = m_list->cols();
        for (int c = 0; c < cols.size(); ++c) {
            const QRectF cellBox = QRectF(m_list->columnRect(c, box)).adjusted(6, 0, -6, 0);
            paintTextLine(&painter, cellBox, cols.at(c).label, font, Theme::secondary,
                          endsAtRight(m_list->layoutDirection(), cols.at(c).end));
        }
    }

private:
    DataList *m_list;
};

} // namespace

// Fixed widths are taken first and the flexible columns split what remains. For a width of 276
// with columns of fixed 60, flex 1 and flex 2, the rest is 216 and the shares are 3, which gives
// the spans (0, 60), (60, 72) and (132, 144). If the fixed columns alone exceed the width, the
// flexible ones shrink to 0 and the fixed ones run past the end. A negative flex counts as 0.
QList<QPair<qreal, qreal>> DataList::spans(const QList<Col> &cols, qreal width)
{
    qreal fixed = 0;
    int shares = 0;
    for (const Col &col : cols) {
        if (col.width)
            fixed += *col.width;
        else
            shares += std::max(0, col.flex);
    }
    const qreal rest = std::max<qreal>(0, width - fixed);
    QList<QPair<qreal, qreal>> result;
    qreal start = 0;
    for (const Col &col : cols) {
        const qreal w = col.width ? *col.width : (shares > 0 ? rest * std::max(0, col.flex) / shares : 0);
        result.append({ start, w });
        start += w;
    }
    return result;
}

DataList::DataList(QList<Col> cols, QWidget *parent)
    : Card(parent)
    , m_cols(std::move(cols))
    , m_model(new DataListModel(this))
    , m_view(new QListView(this))
    , m_header(new Header(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    column->addWidget(m_header);
    m_body = new QStackedLayout;
    column->addLayout(m_body, 1);

    m_view->setModel(m_model);
    m_view->setItemDelegate(new RowDelegate(this));
    m_view->setUniformItemSizes(true);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setMouseTracking(true);
    // Scrolling by pixel makes the step of 24 below mean pixels, which is half a row.
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->verticalScrollBar()->setSingleStep(24);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->viewport()->setCursor(Qt::PointingHandCursor);
    m_view->viewport()->setAttribute(Qt::WA_Hover);
    m_view->viewport()->installEventFilter(this);
    m_body->addWidget(m_view);

    connect(m_view, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (!index.isValid())
            return;
        // Read before the handlers run: m_onTap may replace the rows, and tapped still has to
        // carry the row that was clicked.
        const int row = index.row();
        // A tap usually opens another page or reloads the table: a second click of a double
        // click must not land on what comes under the pointer.
        ClickGuard::arm(m_view->viewport());
        if (m_onTap)
            m_onTap(row);
        Q_EMIT tapped(row);
    });
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, &DataList::syncWidgets);
    showBody();
}

void DataList::setRows(QList<TableRow> rows)
{
    // Widget cells are rebuilt from the new rows.
    for (const auto &widget : std::as_const(m_widgets)) {
        if (widget) {
            // deleteLater() leaves the widget alive until control returns to the event loop, so it
            // is hidden now to keep it off the new rows. The delay also lets a cell widget's own
            // handler call setRows().
            widget->hide();
            widget->deleteLater();
        }
    }
    // The keys are made of row and column numbers and say nothing about content: an entry kept
    // here would show an old row's widget in a new row.
    m_widgets.clear();
    m_model->setRows(std::move(rows));
    showBody();
    m_view->viewport()->update();
    // The view lays its rows out later; place the widget cells once it has.
    QMetaObject::invokeMethod(this, &DataList::syncWidgets, Qt::QueuedConnection);
}

int DataList::rowCount() const
{
    return m_model->rowCount();
}

void DataList::setOnTap(std::function<void(int)> onTap)
{
    m_onTap = std::move(onTap);
}

// Replaces the empty view and schedules the old one for deletion. With null, showBody() falls back
// to the list even when it has no rows.
void DataList::setEmpty(QWidget *empty)
{
    if (m_empty) {
        m_body->removeWidget(m_empty);
        m_empty->deleteLater();
    }
    m_empty = empty;
    if (empty)
        m_body->addWidget(empty);
    showBody();
}

void DataList::showBody()
{
    if (m_model->rowCount() == 0 && m_empty)
        m_body->setCurrentWidget(m_empty);
    else
        m_body->setCurrentWidget(m_view);
}

// Places a column's span inside the row, counted from the left edge or, right to left, from the
// right one. In a row 300 wide starting at 0, the span (60, 72) covers 72 to 144 left to right and
// 156 to 228 right to left. The + 1 is there because QRect::right() is the last pixel inside, not
// the edge. Fractions are rounded outwards, so neighbouring columns can share a pixel. A column
// out of range gives an empty rectangle.
QRect DataList::columnRect(int col, const QRect &rowRect) const
{
    const qreal inner = rowRect.width() - 2 * padding;
    const auto all = spans(m_cols, inner);
    if (col < 0 || col >= all.size())
        return {};
    const auto [start, w] = all.at(col);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal x = rtl ? rowRect.right() + 1 - padding - start - w : rowRect.left() + padding + start;
    return QRectF(x, rowRect.top(), w, rowRect.height()).toAlignedRect();
}

QRect DataList::cellRect(int row, int col) const
{
    return columnRect(col, m_view->visualRect(m_model->index(row)));
}

// Makes the built widgets match the rows in view: drops those that left, builds those that are
// missing and places them all again. Repeating it is harmless, since a widget already built is
// reused, so each event that may move rows can simply call it.
void DataList::syncWidgets()
{
    const int rows = m_model->rowCount();
    // The column count divides the keys below, so it must not be 0.
    if (rows == 0 || m_cols.isEmpty())
        return;
    const QRect area = m_view->viewport()->rect();
    QModelIndex first = m_view->indexAt(area.topLeft());
    QModelIndex last = m_view->indexAt(QPoint(area.left(), area.bottom()));
    // indexAt() finds nothing below the last row: 5 rows of 48 fill 240 pixels of a 400-high
    // viewport, so the bottom gives no index and the range ends at row 4.
    const int from = first.isValid() ? first.row() : 0;
    const int to = last.isValid() ? last.row() : rows - 1;
    const qint64 ncols = m_cols.size();

    // Drop widgets of rows that left the view.
    for (auto it = m_widgets.begin(); it != m_widgets.end();) {
        // Undoes the key made below: with 4 columns, row 7 and column 2 make 30, and 30 / 4 gives
        // 7 again. This holds because the column is kept below ncols.
        const int row = int(it.key() / ncols);
        if (row < from || row > to || !it.value()) {
            if (it.value()) {
                it.value()->hide();
                it.value()->deleteLater();
            }
            it = m_widgets.erase(it);
        } else {
            ++it;
        }
    }
    for (int row = from; row <= to && row < rows; ++row) {
        const TableRow &cells = m_model->row(row);
        for (int c = 0; c < cells.size() && c < ncols; ++c) {
            const Cell &cell = cells.at(c);
            if (cell.kind != Cell::Kind::Widget || !cell.widget)
                continue;
            const qint64 key = row * ncols + c;
            // This reference and those to the cells point into m_widgets and the model's rows, and
            // hold only while neither changes. A cell's factory must therefore not call setRows()
            // on this list.
            QPointer<QWidget> &widget = m_widgets[key];
            if (!widget) {
                widget = cell.widget(m_view->viewport());
                // A factory that returns null leaves an empty entry, which the next pass drops
                // before asking the factory again.
                if (!widget)
                    continue;
                // A factory may ignore the parent it is given; the widget must still sit in the
                // viewport, because its position is in the viewport's coordinates.
                widget->setParent(m_view->viewport());
            }
            const QRect box = cellRect(row, c).adjusted(6, 0, -6, 0);
            // The widget keeps its preferred size unless the cell is smaller. In a cell box from
            // 78 to 138, a widget 40 wide starts at 78 on the left side or at 98 on the right.
            const QSize hint = widget->sizeHint().boundedTo(box.size());
            const bool right = (layoutDirection() == Qt::RightToLeft) != m_cols.at(c).end;
            const int x = right ? box.right() + 1 - hint.width() : box.left();
            widget->setGeometry(x, box.center().y() - hint.height() / 2, hint.width(), hint.height());
            widget->show();
        }
    }
}

bool DataList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport()) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        // A cell widget whose size hint changes makes Qt post this event to the viewport, so the
        // widget is sized and placed afresh.
        case QEvent::LayoutRequest:
            syncWidgets();
            break;
        default:
            break;
        }
    }
    return Card::eventFilter(watched, event);
}
