/*
 * A table whose rows are known by string keys and whose cells are painted instead of being
 * widgets. KeyedListModel::setRows turns each new list into removals, a reorder, insertions and
 * changed ranges, so persistent indexes stay with the rows that remain. The delegate paints the
 * cells and places an editor in the same box that it paints. KeyedList handles the mouse and keys:
 * a press remembers an action cell, a release on that cell runs its action, and a quick further
 * press that lands on another cell is swallowed.
 */
#include "keyed_list.h"

#include "click_guard.h"
#include "dir_of.h"
#include "icons.h"
#include "painted_text.h"
#include "pill.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetricsF>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTextOption>

namespace keyedlist {

constexpr int kCellInset = 5; // between a cell's box and its column's edges
constexpr int kButtonHeight = 40;
constexpr int kIconBox = 34;
constexpr int kEditHeight = 30;
constexpr qreal kEditFontSize = 13.5;

// Puts a box of the wanted size at the left or right side, centred vertically. The width is cut to
// the space there is, the height is not: 60 wanted in a box 40 wide gives 40.
QRectF placed(const QRectF &box, qreal width, qreal height, bool right)
{
    const qreal w = std::min(width, box.width());
    const qreal x = right ? box.right() - w : box.left();
    return QRectF(x, box.center().y() - height / 2, w, height);
}

QFont buttonFont()
{
    static const QFont font = bodyFont(14, 500);
    return font;
}

QFont editFont()
{
    static const QFont font = bodyFont(kEditFontSize);
    return font;
}

qreal buttonWidth(const QString &text)
{
    // Room of 11 on each side of the text, the same inset that paint uses for it: a text 50 wide
    // gives a box of 72.
    return QFontMetricsF(buttonFont()).horizontalAdvance(text) + 2 * 10 + 2;
}

// The box a cell draws in (and a click acts in), in viewport coordinates.
QRectF cellBox(const Cell &cell, const QRect &columnBox, bool end, Qt::LayoutDirection layout)
{
    const QRectF box = QRectF(columnBox).adjusted(kCellInset, 0, -kCellInset, 0);
    const bool right = endsAtRight(layout, end);
    switch (cell.kind) {
    case Cell::Kind::Button:
        return placed(box, buttonWidth(cell.text), kButtonHeight, right);
    case Cell::Kind::Icon:
        return placed(box, kIconBox, kIconBox, right);
    case Cell::Kind::Edit:
        // An input fills its column, whatever its text, because the editor is laid over this same
        // box.
        return QRectF(box.left(), box.center().y() - kEditHeight / 2.0, box.width(), kEditHeight);
    case Cell::Kind::Dot:
        return placed(box, 10, 10, right);
    default:
        // Text and pills get the whole box; paint narrows it for a pill once the pill is measured.
        return box;
    }
}

// Looks cells up in the list's model at every call and keeps none of them, since setRows can
// replace them between two calls.
class Delegate : public QStyledItemDelegate
{
public:
    explicit Delegate(KeyedList *list)
        : QStyledItemDelegate(list)
        , m_list(list)
    { }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // A constant, so no text is measured: layColumns sets the column widths and the vertical
        // header's default section size sets the row height.
        return QSize(10, KeyedList::defaultRowHeight);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const Cell *cell = m_list->model()->cell(index);
        // A row may have fewer cells than the table has columns; the rest stays unpainted.
        if (!cell)
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const Qt::LayoutDirection layout = m_list->layoutDirection();
        const bool end = m_list->cols().value(index.column()).end;
        const bool right = endsAtRight(layout, end);
        const QRectF box = cellBox(*cell, option.rect, end, layout);
        const bool hovered = option.state & QStyle::State_MouseOver;
        // While an editor is open the focus is in the editor and not in the list, so no ring is
        // painted under it.
        const bool focused = m_list->hasFocus() && m_list->currentIndex() == index;
        switch (cell->kind) {
        case Cell::Kind::Text: {
            // Text at the end of its column lines up with the inputs' text in that column.
            const QRectF line = end
                ? box.adjusted(right ? 0 : KeyedList::textInset(), 0, right ? -KeyedList::textInset() : 0, 0)
                : box;
            paintTextLine(painter, line, cell->text, font(cell->weight), cell->color, right);
            break;
        }
        case Cell::Kind::Pill: {
            const QSizeF size = Pill::size(cell->text);
            Pill::paint(painter, placed(box, size.width(), size.height(), right), cell->text, cell->color,
                        layout);
            break;
        }
        case Cell::Kind::Dot:
            painter->setPen(Qt::NoPen);
            painter->setBrush(cell->color);
            painter->drawEllipse(box);
            break;
        case Cell::Kind::Button:
            if (hovered) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(Theme::hover);
                painter->drawRoundedRect(box, 8, 8);
            }
            paintTextLine(painter, box.adjusted(11, 0, -11, 0), cell->text, buttonFont(), Theme::ink, right);
            break;
        case Cell::Kind::Icon: {
            if (hovered) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(Theme::hover);
                painter->drawRoundedRect(box, 6, 6);
            }
            const QRectF icon(box.center().x() - 9, box.center().y() - 9, 18, 18);
            Icons::icon(cell->icon, Theme::muted).paint(painter, icon.toRect());
            break;
        }
        case Cell::Kind::Edit: {
            painter->setPen(QPen(Theme::outline, 1));
            painter->setBrush(Theme::surface);
            // Half a pixel inwards, a pen 1 wide covers whole pixels when the box lies on whole
            // pixels; on the edge itself it would be smeared over two.
            painter->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            const bool empty = cell->text.isEmpty();
            const int inset = KeyedList::textInset();
            // An empty input shows its tip as a placeholder. The inset is the one measured from a
            // real line edit, so the text does not jump when the editor opens over it.
            paintTextLine(painter, box.adjusted(inset, 0, -inset, 0), empty ? cell->tip : cell->text,
                          editFont(), empty ? Theme::hint : Theme::ink, right);
            break;
        }
        case Cell::Kind::Widget:
            break;
        }
        // Drawn last, so that it lies above the cell's own fill, and just for the kinds that react
        // to keys: a text cell can be current without a ring.
        if (focused
            && (cell->kind == Cell::Kind::Button || cell->kind == Cell::Kind::Icon
                || cell->kind == Cell::Kind::Edit)) {
            painter->setPen(QPen(Theme::focusRing, 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(box.adjusted(1, 1, -1, -1), 8, 8);
        }
        painter->restore();
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &index) const override
    {
        const Cell *cell = m_list->model()->cell(index);
        if (!cell || cell->kind != Cell::Kind::Edit || !cell->widget)
            return nullptr;
        // The cell makes its own editor. The parent passed in is the view's viewport, and
        // KeyedList::editor() looks among its direct children.
        return cell->widget(parent);
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        const Cell *cell = m_list->model()->cell(index);
        // Without a refresh function the editor keeps what it was created with.
        if (cell && cell->refresh)
            cell->refresh(editor);
    }

    // The editor saves by itself.
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override { }

    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override
    {
        const Cell *cell = m_list->model()->cell(index);
        if (!cell)
            return;
        const bool end = m_list->cols().value(index.column()).end;
        // The same box as in paint, so the editor covers the painted input.
        editor->setGeometry(cellBox(*cell, option.rect, end, m_list->layoutDirection()).toRect());
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // Enter belongs to the editor (it saves); the editor stays open.
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                return false;
        }
        // Other events keep the standard handling: Tab, Escape and a loss of focus still close the
        // editor.
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    // Use the reference at once: adding another weight can move the entries of the hash.
    const QFont &font(int weight) const
    {
        auto found = m_fonts.find(weight);
        if (found == m_fonts.end())
            found = m_fonts.insert(weight, bodyFont(14, weight));
        return *found;
    }

    KeyedList *m_list;
    // Mutable because it is filled while painting, which is const.
    mutable QHash<int, QFont> m_fonts;
};

} // namespace keyedlist

// ---- the model

KeyedListModel::KeyedListModel(int columns, QObject *parent)
    : QAbstractTableModel(parent)
    , m_columns(columns)
{ }

int KeyedListModel::rowCount(const QModelIndex &parent) const
{
    // Cells have no children; Qt expects 0 for a valid parent in a flat table.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int KeyedListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

// The pointer leads into the stored rows and holds until they change, so whoever runs a callback
// that may call setRows must copy what is needed first. Null for an invalid index or a column the
// row has no cell for.
const Cell *KeyedListModel::cell(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return nullptr;
    const TableRow &cells = m_rows.at(index.row()).cells;
    return index.column() < cells.size() ? &cells.at(index.column()) : nullptr;
}

QVariant KeyedListModel::data(const QModelIndex &index, int role) const
{
    const Cell *found = cell(index);
    if (!found)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // An icon has no text to show, so its tip stands in for it, for screen readers too.
        return found->kind == Cell::Kind::Icon ? found->tip : found->text;
    case Qt::ToolTipRole:
        return found->kind == Cell::Kind::Icon ? QVariant(found->tip) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags KeyedListModel::flags(const QModelIndex &index) const
{
    const Cell *found = cell(index);
    if (!found)
        return Qt::NoItemFlags;
    // The view refuses to open an editor on a cell without the editable flag, even when openEditor
    // asks for it.
    if (found->kind == Cell::Kind::Edit)
        return Qt::ItemIsEnabled | Qt::ItemIsEditable;
    return Qt::ItemIsEnabled;
}

// Searches from the top; -1 when no row has the key.
int KeyedListModel::rowOf(const QString &key) const
{
    for (qsizetype k = 0; k < m_rows.size(); ++k) {
        if (m_rows.at(k).key == key)
            return int(k);
    }
    return -1;
}

// Reaches the new list in four announced steps: remove, reorder, insert, refresh. Keys must be
// unique within rows, as rows are matched by key. From A B C D to C A X D: B is removed, A C D
// becomes C A D, X goes in at 2, and then each row takes its new cells.
void KeyedListModel::setRows(QList<KeyedRow> rows)
{
    // Counts the rows touched by this call, and a row can count in more than one step. In the
    // example above that is 1 removed, 3 for the reorder and 1 inserted, so 5 before any changed
    // looks.
    m_lastChanges = 0;
    QSet<QString> wanted;
    wanted.reserve(rows.size());
    for (const KeyedRow &row : std::as_const(rows))
        wanted.insert(row.key);

    // Rows whose key went, in runs from the bottom.
    for (int r = int(m_rows.size()) - 1; r >= 0; --r) {
        if (wanted.contains(m_rows.at(r).key))
            continue;
        const int last = r;
        // Extends the run upwards so that neighbours go in one removal. With B and C gone from A B
        // C D, r goes from 2 to 1 and rows 1 to 2 are removed. Going from the bottom leaves the
        // positions still to be visited unchanged.
        while (r > 0 && !wanted.contains(m_rows.at(r - 1).key))
            --r;
        beginRemoveRows({}, r, last);
        m_rows.remove(r, last - r + 1);
        endRemoveRows();
        m_lastChanges += last - r + 1;
    }

    // The kept rows in their new order.
    QHash<QString, int> kept;
    kept.reserve(m_rows.size());
    // Positions are taken after the removals, so they match m_rows as it stands now.
    for (qsizetype k = 0; k < m_rows.size(); ++k)
        kept.insert(m_rows.at(k).key, int(k));
    QList<int> order; // new position -> old row
    order.reserve(m_rows.size());
    for (const KeyedRow &row : std::as_const(rows)) {
        const auto found = kept.constFind(row.key);
        if (found != kept.cend())
            order << *found;
    }
    bool moved = false;
    // order holds each kept row once, so nothing moved exactly when every entry equals its own
    // position.
    for (qsizetype k = 0; k < order.size() && !moved; ++k)
        moved = order.at(k) != k;
    if (moved) {
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        QList<KeyedRow> reordered;
        reordered.reserve(order.size());
        // The inverse of order, from old row to new row: order 2, 0, 1 gives place 1, 2, 0, so the
        // old row 0 is now row 1.
        QList<int> place(order.size());
        for (qsizetype k = 0; k < order.size(); ++k) {
            reordered << m_rows.at(order.at(k));
            place[order.at(k)] = int(k);
        }
        m_rows = std::move(reordered);
        // Persistent indexes must be remapped between the two layout signals; the view's current
        // cell and an open editor depend on them to stay with their row.
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex &old : from)
            to << index(place.value(old.row()), old.column());
        changePersistentIndexList(from, to);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        m_lastChanges += int(m_rows.size());
    }

    // New keys, in runs, where they stand.
    for (int k = 0; k < rows.size(); ++k) {
        if (kept.contains(rows.at(k).key))
            continue;
        int last = k;
        while (last + 1 < rows.size() && !kept.contains(rows.at(last + 1).key))
            ++last;
        // All rows before k already stand as in the new list, so k is also the right position in
        // m_rows.
        beginInsertRows({}, k, last);
        // Copied and not moved, because the last step still reads these rows.
        for (int j = k; j <= last; ++j)
            m_rows.insert(j, rows.at(j));
        endInsertRows();
        m_lastChanges += last - k + 1;
        k = last;
    }

    // Every row takes its new cells; rows that look different are redrawn.
    int changedFrom = -1;
    // Announces the open run of changed rows up to upTo as one range and closes it; does nothing
    // when no run is open.
    const auto report = [&](int upTo) {
        if (changedFrom < 0)
            return;
        Q_EMIT dataChanged(index(changedFrom, 0), index(upTo, m_columns - 1));
        m_lastChanges += upTo - changedFrom + 1;
        changedFrom = -1;
    };
    for (int k = 0; k < rows.size(); ++k) {
        // Both lists now have the same keys at the same positions, so they can be compared by
        // index.
        KeyedRow &row = m_rows[k];
        bool same = row.cells.size() == rows.at(k).cells.size();
        for (qsizetype c = 0; same && c < row.cells.size(); ++c)
            same = row.cells.at(c).sameLook(rows.at(k).cells.at(c));
        // Taken over even when the look is the same, so that the row gets the new callbacks; it
        // must follow the comparison, as it empties rows[k].
        row = std::move(rows[k]);
        if (same) {
            // An unchanged row ends the run at the row before it. If rows 2 and 3 differ and 4
            // does not, one range from 2 to 3 is announced.
            report(k - 1);
        } else if (changedFrom < 0) {
            changedFrom = k;
        }
    }
    // Closes a run that reaches the last row; with an empty list no run is open.
    report(int(m_rows.size()) - 1);
}

// ---- the view

KeyedList::KeyedList(QList<Col> cols, QWidget *parent)
    : QTableView(parent)
    , m_cols(std::move(cols))
    , m_shown(m_cols.size(), true)
    , m_model(new KeyedListModel(int(m_cols.size()), this))
{
    setModel(m_model);
    setItemDelegate(new keyedlist::Delegate(this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Without this the style's minimum width would widen narrow columns and the widths from
    // layColumns would no longer add up.
    horizontalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setDefaultSectionSize(m_rowHeight);
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Editors open through openEditor, which asks for one explicitly; a click or key handled by
    // the view itself opens none.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab goes on to the next widget instead of walking through the cells.
    setTabKeyNavigation(false);
    setAutoScroll(false);
    setWordWrap(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No scroll bar is needed, as fitHeight makes the list as tall as all its rows.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Move events must come without a button held, for the hand cursor and the hover shading.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTableView { background: transparent; border: none; }"));
    fitHeight();
}

void KeyedList::setRows(QList<KeyedRow> rows)
{
    const int before = m_model->rowCount();
    m_model->setRows(std::move(rows));
    if (m_model->rowCount() != before)
        fitHeight();
}

void KeyedList::setRowHeight(int height)
{
    m_rowHeight = height;
    verticalHeader()->setDefaultSectionSize(height);
    fitHeight();
}

void KeyedList::setColumnShown(int col, bool shown)
{
    if (col < 0 || col >= m_shown.size() || m_shown.at(col) == shown)
        return;
    m_shown[col] = shown;
    setColumnHidden(col, !shown);
    // Hiding a column changes the set that shares the width, so the others are measured again.
    layColumns();
}

QRect KeyedList::cellRect(int row, int col) const
{
    return visualRect(m_model->index(row, col));
}

int KeyedList::textInset()
{
    // Measured once from an input as the theme draws it: its frame, padding and margin.
    static const int inset = [] {
        // cursorRect is protected in QLineEdit; the local subclass makes it callable.
        struct Probe : QLineEdit
        {
            using QLineEdit::cursorRect;
        } probe;
        probe.setFont(keyedlist::editFont());
        probe.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
        probe.setLayoutDirection(Qt::LeftToRight);
        // Applies the style sheet before measuring; otherwise its padding would be missing from
        // the result.
        probe.ensurePolished();
        probe.resize(110, keyedlist::kEditHeight);
        probe.setText(QStringLiteral("0"));
        probe.setCursorPosition(0);
        // With the cursor before the first character, its centre marks where the text starts. The
        // bounds keep an odd measurement between 2 and 30.
        return qBound(2, probe.cursorRect().center().x(), 30);
    }();
    return inset;
}

QWidget *KeyedList::openEditor(int row, int col)
{
    // Persistent, because the next steps can change the rows: the index follows its row, or turns
    // invalid when the row is removed. The cell pointer must not be used after setCurrentIndex.
    const QPersistentModelIndex index(m_model->index(row, col));
    const Cell *cell = m_model->cell(index);
    if (!cell || cell->kind != Cell::Kind::Edit)
        return nullptr;
    // Moving there closes an editor open elsewhere, whose save may change the rows.
    setCurrentIndex(index);
    if (!index.isValid() || !edit(index, QAbstractItemView::AllEditTriggers, nullptr))
        return nullptr;
    // edit() says whether an editor opened but not which widget it is, so it is looked up.
    QWidget *opened = editor();
    if (opened)
        opened->setFocus(Qt::MouseFocusReason);
    return opened;
}

QWidget *KeyedList::editor() const
{
    if (state() != QAbstractItemView::EditingState)
        return nullptr;
    // The child with the focus comes first. An editor whose focus is in an inner widget is found
    // by the second loop, and hidden children, such as a closed editor awaiting deletion, are
    // skipped.
    for (QWidget *child : viewport()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isVisible() && child->hasFocus())
            return child;
    }
    for (QWidget *child : viewport()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isVisible())
            return child;
    }
    return nullptr;
}

void KeyedList::press(int row, int col)
{
    // With no mouse event, nothing is recorded for swallowing later presses.
    activate(m_model->index(row, col), nullptr);
}

QSize KeyedList::sizeHint() const
{
    return QSize(QTableView::sizeHint().width(), m_model->rowCount() * m_rowHeight);
}

QSize KeyedList::minimumSizeHint() const
{
    return QSize(0, m_model->rowCount() * m_rowHeight);
}

void KeyedList::layColumns()
{
    QList<Col> shown;
    for (qsizetype c = 0; c < m_cols.size(); ++c) {
        if (m_shown.at(c))
            shown << m_cols.at(c);
    }
    const auto spans = DataList::spans(shown, viewport()->width());
    qsizetype k = 0;
    for (qsizetype c = 0; c < m_cols.size(); ++c) {
        if (!m_shown.at(c))
            continue;
        // Edges are rounded, not widths, so that errors do not add up: three columns of 33.33 in
        // 100 have edges at 0, 33, 67 and 100 and get 33, 34 and 33, where rounded widths would
        // give 99.
        const int start = qRound(spans.at(k).first);
        const int next = qRound(spans.at(k).first + spans.at(k).second);
        horizontalHeader()->resizeSection(int(c), next - start);
        ++k;
    }
}

void KeyedList::fitHeight()
{
    setFixedHeight(m_model->rowCount() * m_rowHeight);
}

void KeyedList::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    layColumns();
}

bool KeyedList::isAction(const QModelIndex &index) const
{
    const Cell *cell = m_model->cell(index);
    // A button or icon without a callback is inert: no hand cursor, no press, no key.
    return cell && (cell->kind == Cell::Kind::Button || cell->kind == Cell::Kind::Icon) && cell->onPress;
}

// Keeps the second press of a quick double click from hitting whatever cell the first click's
// action moved under the pointer. With an interval of 400 ms and an action at 1000, a press at
// 1200 on another cell at the same spot is swallowed, and one at 1500 goes through.
bool KeyedList::swallows(const QMouseEvent *event, const QModelIndex &index)
{
    if (m_swallowing)
        return true;
    if (!m_acted || event->button() != Qt::LeftButton)
        return false;
    const quint64 from = m_acted->timestamp;
    const quint64 to = event->timestamp();
    // The values are unsigned, so an earlier timestamp is checked first; the subtraction would
    // wrap round. Once the time is up the record is dropped.
    if (to < from || to - from > quint64(QApplication::doubleClickInterval())) {
        m_acted.reset();
        return false;
    }
    // A press farther away is meant for another cell and goes through.
    if ((event->globalPosition() - m_acted->global).manhattanLength() > QApplication::startDragDistance())
        return false;
    // Compared by key and column, so a row that only changed its position still counts as the same
    // cell and can be pressed again.
    const bool same
        = index.isValid() && index.column() == m_acted->col && m_model->row(index.row()).key == m_acted->key;
    m_swallowing = !same;
    return m_swallowing;
}

void KeyedList::activate(const QModelIndex &index, const QMouseEvent *event)
{
    if (!isAction(index))
        return;
    // The action may change the rows (and this cell) before it returns.
    const std::function<void()> action = m_model->cell(index)->onPress;
    if (event) {
        // Recorded before the action runs, because afterwards the row and its key may be gone.
        m_acted = Acted { m_model->row(index.row()).key, index.column(), event->timestamp(),
                          event->globalPosition() };
        ClickGuard::arm(viewport());
    }
    action();
}

void KeyedList::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (swallows(event, index)) {
        event->accept();
        return;
    }
    // Forgets a press whose release did not arrive here.
    m_pressed = QPersistentModelIndex();
    if (event->button() == Qt::LeftButton && isAction(index)) {
        // The action waits for the release, as on a button. The persistent index follows the row
        // if rows change in between.
        m_pressed = index;
        // Also closes an editor open elsewhere, whose save may change the rows; m_pressed is
        // already set and moves along.
        setCurrentIndex(index);
        event->accept();
        return;
    }
    const Cell *cell = m_model->cell(index);
    if (event->button() == Qt::LeftButton && cell && cell->kind == Cell::Kind::Edit) {
        event->accept();
        // A click places the cursor where it lands, as in any input (the view selects it all).
        const QPointF global = event->globalPosition();
        // The point was kept in global coordinates because opening can move the rows. An editor
        // that is not a line edit opens too, with its cursor left as it is.
        if (auto *input = qobject_cast<QLineEdit *>(openEditor(index.row(), index.column()))) {
            input->deselect();
            input->setCursorPosition(input->cursorPositionAt(input->mapFromGlobal(global).toPoint()));
        }
        return;
    }
    QTableView::mousePressEvent(event);
}

void KeyedList::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_swallowing) {
        // Swallowing lasts until all buttons are up, so the release that belongs to a swallowed
        // press triggers nothing.
        if (event->buttons() == Qt::NoButton)
            m_swallowing = false;
        event->accept();
        return;
    }
    // Cleared before the action runs, so events handled during the action find no old press.
    const QPersistentModelIndex pressed = m_pressed;
    m_pressed = QPersistentModelIndex();
    if (pressed.isValid() && event->button() == Qt::LeftButton) {
        event->accept();
        // Releasing on another cell cancels the press.
        if (indexAt(event->position().toPoint()) == pressed)
            activate(pressed, event);
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void KeyedList::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click: a press of its own (as on a button), unless the
    // press that came with it was handled already.
    if (m_swallowing || m_pressed.isValid()) {
        event->accept();
        return;
    }
    mousePressEvent(event);
}

void KeyedList::mouseMoveEvent(QMouseEvent *event)
{
    if (m_swallowing) {
        event->accept();
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    const Cell *cell = m_model->cell(index);
    const bool hand = cell && (isAction(index) || cell->kind == Cell::Kind::Edit);
    viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Moves with a button held stay away from the view, which would otherwise treat them as a
    // drag.
    if (event->buttons() == Qt::NoButton)
        QTableView::mouseMoveEvent(event);
}

void KeyedList::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    const Cell *cell = m_model->cell(current);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_F2:
        if (cell && cell->kind == Cell::Kind::Edit) {
            // Opening may replace the rows, so neither cell nor current is read after this.
            openEditor(current.row(), current.column());
            event->accept();
            return;
        }
        // F2 is for editing alone and does not press buttons or icons; keys not handled here go on
        // to the view, which moves the current cell.
        if (event->key() != Qt::Key_F2 && isAction(current)) {
            activate(current, nullptr);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
}

bool KeyedList::viewportEvent(QEvent *event)
{
    // mouseMoveEvent sets the cursor on the viewport and gets no call once the pointer is outside,
    // so it is reset here.
    if (event->type() == QEvent::Leave)
        viewport()->unsetCursor();
    return QTableView::viewportEvent(event);
}
