/*
 * Lays out, paints and hit-tests a tooth chart as a single widget. Rows of tooth numbers become
 * unscaled rectangles, and one transform carries them to widget coordinates for painting and back
 * again for the mouse, so what is drawn and what answers a tap stay together. New items or a new
 * selection are compared with the stored ones to mark changed teeth as stale; the next paint
 * redraws those in a kept picture and copies it to the screen. Taps go out through two callbacks,
 * one for tooth numbers and one for faces, while hovering starts a timer that shows the tooltip.
 */
#include "dental_flat.h"

#include "dental_colors.h"
#include "theme.h"

#include <algorithm>

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSizePolicy>
#include <QToolTip>

namespace {

const QColor selectionBlue { 0x1e, 0x54, 0xe6 };
const QColor selectedGround { 0xea, 0xf0, 0xfd };
const QColor plainFrame { 0xe9, 0xe9, 0xe7 };
const QColor bareFace { 0x94, 0xa3, 0xb8, 89 };
const QColor crossColor { 0x64, 0x74, 0x8b };
const QColor midlineColor { 0xdc, 0xdc, 0xd9 };

constexpr qreal slotWidth = FlatMetrics::cellWidth + 2 * FlatMetrics::cellGap;
// The line itself is 1 wide with its gap on both sides, so 1 + 2 × 5 = 11; flatLayout draws the
// line at this slot's start plus the gap.
constexpr qreal midlineSlot = 1 + 2 * FlatMetrics::midlineGap;
constexpr qreal numberTop = 4;
constexpr qreal numberHeight = 16;
constexpr qreal gridTop = 22;
constexpr qreal dotDiameter = 7;

// Must add up exactly what flatLayout steps through, or rows would sit off centre. A row of 16
// teeth takes 16 × 49 + 11 = 795; an empty row has no midline and takes 0.
qreal rowWidth(const QList<int> &row)
{
    return row.size() * slotWidth + (row.isEmpty() ? 0 : midlineSlot);
}

// The face cell of grid position (column, line), each position a third of the grid: the
// whole third answers a tap, so a small chart's faces stay easy to hit.
QRectF faceCell(const QRectF &grid, int column, int line)
{
    const qreal third = grid.width() / 3;
    return QRectF(grid.left() + column * third, grid.top() + line * third, third, third);
}

// The square a face is drawn in: its cell less a pixel on each side, so that neighbouring
// faces stand apart.
QRectF drawnFace(const QRectF &cell)
{
    return cell.adjusted(1, 1, -1, -1);
}

// Works down from the cell's top: number from 4 to 20, face grid from 22 to 58, and the dot's
// centre at 58 + 4 + 3.5 = 65.5, inside the height of 80. left is the start of the slot, so the
// cell itself begins one gap further in.
FlatCell cellAt(int tooth, qreal left, qreal top)
{
    using namespace FlatMetrics;
    FlatCell cell;
    cell.tooth = tooth;
    cell.cell = QRectF(left + cellGap, top, cellWidth, cellHeight);
    cell.number = QRectF(cell.cell.left(), top + numberTop, cellWidth, numberHeight);
    cell.grid = QRectF(cell.cell.left() + (cellWidth - gridSize) / 2, top + gridTop, gridSize, gridSize);
    const QStringList letters = toothFaces(tooth);
    // The four outer letters come from toothFaces in the order top, left, right, bottom, and the
    // centre is "O" for any tooth. The corners of the grid stay empty, so a point there belongs to
    // the cell but to no face. value() gives an empty letter where the list is too short.
    cell.faces = {
        { letters.value(0), faceCell(cell.grid, 1, 0) },    { letters.value(1), faceCell(cell.grid, 0, 1) },
        { QStringLiteral("O"), faceCell(cell.grid, 1, 1) }, { letters.value(2), faceCell(cell.grid, 2, 1) },
        { letters.value(3), faceCell(cell.grid, 1, 2) },
    };
    cell.dot = QPointF(cell.cell.center().x(), cell.grid.bottom() + 4 + dotDiameter / 2);
    return cell;
}

// A letter without an entry in faceNames is shown as it is.
QString faceName(const QString &letter)
{
    for (const auto &[key, name] : faceNames())
        if (key == letter)
            return name;
    return letter;
}

} // namespace

// Two rows of 16 teeth are 795 wide, but the divider widens the chart to 820, so each row starts
// at x = 12.5. The height is 80 + 6 + 17 + 80 = 183, with the divider line at y = 94, in the
// middle of its band.
FlatLayout flatLayout(const QList<QList<int>> &rows)
{
    using namespace FlatMetrics;
    FlatLayout layout;
    qreal width = 0;
    for (const QList<int> &row : rows)
        width = std::max(width, rowWidth(row));
    // Integer division: a single row gives 0 and so no divider, and with three rows the divider
    // stands before the second.
    const qsizetype half = rows.size() / 2;
    const bool divided = half > 0;
    if (divided)
        width = std::max(width, dividerWidth);
    qreal y = 0;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (r > 0)
            y += rowGap;
        if (divided && r == half) {
            layout.divider = QRectF((width - dividerWidth) / 2, y + dividerBand / 2 - 0.5, dividerWidth, 1);
            y += dividerBand;
        }
        const QList<int> &row = rows.at(r);
        qreal x = (width - rowWidth(row)) / 2;
        const qsizetype middle = row.size() / 2;
        for (qsizetype k = 0; k < row.size(); ++k) {
            // Runs once for each row that has teeth, since size / 2 is below size; a row of one
            // tooth gets its midline before that tooth. This matches the single midlineSlot in
            // rowWidth.
            if (k == middle) {
                layout.midlines << QRectF(x + midlineGap, y + (cellHeight - midlineHeight) / 2, 1,
                                          midlineHeight);
                x += midlineSlot;
            }
            layout.cells << cellAt(row.at(k), x, y);
            x += slotWidth;
        }
        y += cellHeight;
    }
    layout.size = QSizeF(width, y);
    return layout;
}

void ToothCell::paint(QPainter &painter, const FlatCell &cell) const
{
    paint(painter, cell, toothState(items));
}

// Draws in unscaled chart coordinates, so the caller sets the transform first. The order is the
// layering: frame, number, faces, then the cross over the faces and the finding dot last. Reads
// number, selected and faces from the cell but not items, which lets paintCells leave items empty.
void ToothCell::paint(QPainter &painter, const FlatCell &cell, const ToothState &state) const
{
    painter.save();
    // Set before anything is drawn, so the frame, number, cross and dot of an absent tooth fade
    // along with its faces.
    if (state.absent)
        painter.setOpacity(0.35);

    const bool planned = !state.planned.isEmpty();
    QColor frame = plainFrame;
    qreal frameWidth = 1;
    // Selection wins over planned work, which shows as the same blue at 55% strength while the
    // tooth is not selected.
    if (selected) {
        frame = selectionBlue;
        frameWidth = 1.6;
    } else if (planned) {
        frame = selectionBlue;
        frame.setAlphaF(0.55);
        frameWidth = 1.6;
    }
    // A pen is centred on its path, so moving the path in by half the pen (0.8 for a width of 1.6)
    // keeps the whole stroke inside the cell and inside the area cleared for a partial redraw.
    const qreal inset = frameWidth / 2;
    painter.setPen(QPen(frame, frameWidth));
    painter.setBrush(selected ? selectedGround : QColor(Qt::white));
    painter.drawRoundedRect(cell.cell.adjusted(inset, inset, -inset, -inset), 7, 7);

    painter.setPen(selected ? selectionBlue : Theme::muted);
    painter.setFont(bodyFont(12, 600));
    painter.drawText(cell.number, Qt::AlignCenter, QString::number(number));

    // Stays invalid unless one colour covers all five faces. That is the case for a code that is
    // not a surface code, for one dentalCode does not know, and for a surface code recorded
    // without faces. A surface code with faces leaves it invalid, and each face then takes its own
    // colour from the state.
    QColor whole;
    if (!state.code.isEmpty()) {
        const std::optional<DentalCode> code = dentalCode(state.code);
        if (!(code && code->isSurface) || state.faces.isEmpty())
            whole = dentalColor(state.code);
    }
    for (const FlatFace &face : cell.faces) {
        QColor fill = whole;
        if (!fill.isValid())
            fill = toColor(state.face(face.letter));
        if (!fill.isValid())
            fill = bareFace;
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        const QRectF drawn = drawnFace(face.rect);
        painter.drawRoundedRect(drawn, 2, 2);
        // The path lies 1 inside the drawn face and the pen is 2 wide, so the outline covers the
        // face's outer 2 units and does not reach into its neighbours.
        if (faces.contains(face.letter)) {
            painter.setPen(QPen(selectionBlue, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(drawn.adjusted(1, 1, -1, -1), 2, 2);
        }
    }

    if (state.absent) {
        const QPointF centre = cell.grid.center();
        painter.setPen(QPen(crossColor, 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(centre + QPointF(-15, -15), centre + QPointF(15, 15));
        painter.drawLine(centre + QPointF(15, -15), centre + QPointF(-15, 15));
    }
    // There is room for one dot, so a tooth with several findings shows the colour of the first in
    // the list.
    if (!state.findings.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(dentalColor(state.findings.first()));
        painter.drawEllipse(cell.dot, dotDiameter / 2, dotDiameter / 2);
    }
    painter.restore();
}

// Lists the items in their stored order, each with its label, its surfaces in brackets if it has
// some, and its status.
QString ToothCell::toolTip() const
{
    QString text = QStringLiteral("السن ") + QString::number(number);
    for (const Row &item : items) {
        text += QLatin1Char('\n') + dentalLabel(item.value(QStringLiteral("code")));
        const QString surfaces = s(item.value(QStringLiteral("surfaces")));
        if (!surfaces.isEmpty())
            text += QStringLiteral(" (") + surfaces + QLatin1Char(')');
        text += QStringLiteral(" — ") + dentalStatusLabel(item.value(QStringLiteral("status")));
    }
    return text;
}

QString ToothCell::faceToolTip(const QString &letter) const
{
    return QString::number(number) + QStringLiteral(" · ") + faceName(letter);
}

FlatChart::FlatChart(QWidget *parent)
    : QWidget(parent)
{
    // Left to right is fixed here so that a right-to-left application does not change the chart's
    // direction. Mouse tracking delivers moves with no button held, which the hover tooltips
    // depend on, and the height-for-width policy makes layouts ask heightForWidth.
    setObjectName(QStringLiteral("dentalFlat"));
    setLayoutDirection(Qt::LeftToRight);
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_tipTimer.setSingleShot(true);
    connect(&m_tipTimer, &QTimer::timeout, this, &FlatChart::showTip);
}

void FlatChart::setChart(const QList<QList<int>> &rows, const QHash<int, Rows> &items,
                         const QList<int> &selected, const QHash<int, QString> &faces, TapAction onTap,
                         FaceAction onFace)
{
    setItems(items);
    setSelection(rows, selected, faces, std::move(onTap), std::move(onFace));
}

// The comparison needs the old items, so it runs before m_items is replaced. Teeth whose items are
// new or different are marked by the first loop, and teeth that lost their entry by the second.
// The states are folded here once, so that painting does not fold them again.
void FlatChart::setItems(const QHash<int, Rows> &items)
{
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        const auto before = m_items.constFind(it.key());
        if (before == m_items.cend() || *before != it.value())
            redrawTooth(it.key());
    }
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
        if (!items.contains(it.key()))
            redrawTooth(it.key());
    m_items = items;
    m_states.clear();
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
        m_states.insert(it.key(), toothState(it.value()));
    update();
}

void FlatChart::redrawTooth(int number)
{
    m_stale.insert(number);
}

// Drops the single marks too, since drawing the whole picture covers them. Neither this nor
// redrawTooth asks for a paint; the callers do that with update().
void FlatChart::redrawAll()
{
    m_pictureWhole = false;
    m_stale.clear();
}

// Replaces rows, selection, outlined faces and both actions together, while the items stay as
// setItems left them. As there, the old values are compared before they are overwritten.
void FlatChart::setSelection(const QList<QList<int>> &rows, const QList<int> &selected,
                             const QHash<int, QString> &faces, TapAction onTap, FaceAction onFace)
{
    // The second condition also lays out while there are no cells yet. A new layout moves the
    // cells, so the kept picture is dropped and the height asked of the parent layout is renewed;
    // before the widget has a width, the chart's natural width is used.
    if (rows != m_rows || m_layout.cells.isEmpty()) {
        m_rows = rows;
        m_layout = flatLayout(rows);
        redrawAll();
        setMinimumHeight(heightForWidth(width() > 0 ? width() : qCeil(m_layout.size.width())));
        updateGeometry();
    }
    for (int tooth : selected)
        if (!m_selected.contains(tooth))
            redrawTooth(tooth);
    for (int tooth : std::as_const(m_selected))
        if (!selected.contains(tooth))
            redrawTooth(tooth);
    // value() gives an empty string for a tooth without an entry, so a new entry with no letters
    // counts as unchanged: it looks the same.
    for (auto it = faces.cbegin(); it != faces.cend(); ++it)
        if (m_faces.value(it.key()) != it.value())
            redrawTooth(it.key());
    for (auto it = m_faces.cbegin(); it != m_faces.cend(); ++it)
        if (!faces.contains(it.key()))
            redrawTooth(it.key());
    m_selected = selected;
    m_faces = faces;
    m_onTap = std::move(onTap);
    m_onFace = std::move(onFace);
    update();
}

// Scales first and then shifts. A chart 820 wide in a widget of 410 gets scale 0.5 and no side
// margin; in a widget of 1000 it keeps scale 1 with 90 free on each side. The vertical shift is
// held at 0 or more, so a widget that is too low cuts the chart at the bottom and not at the top.
// An empty layout gives the identity.
QTransform FlatChart::transform() const
{
    const QSizeF natural = m_layout.size;
    if (natural.width() <= 0)
        return {};
    const qreal scale = std::min<qreal>(1, width() / natural.width());
    const qreal dx = (width() - natural.width() * scale) / 2;
    const qreal dy = std::max<qreal>(0, (height() - natural.height() * scale) / 2);
    return QTransform::fromTranslate(dx, dy).scale(scale, scale);
}

// index must be a valid position in the layout's cells. The result is a snapshot holding its own
// copies, with empty items and faces for a tooth that has none.
ToothCell FlatChart::toothAt(int index) const
{
    const int number = m_layout.cells.at(index).tooth;
    return ToothCell {
        number, m_items.value(number), m_selected.contains(number), m_faces.value(number), m_onTap, m_onFace
    };
}

std::optional<ToothCell> FlatChart::tooth(int number) const
{
    for (int k = 0; k < m_layout.cells.size(); ++k)
        if (m_layout.cells.at(k).tooth == number)
            return toothAt(k);
    return std::nullopt;
}

// Gives the whole third of the grid that answers a tap, not the slightly smaller square that is
// drawn. An unknown tooth or letter gives an empty rectangle.
QRectF FlatChart::faceRect(int tooth, const QString &letter) const
{
    for (const FlatCell &cell : m_layout.cells)
        if (cell.tooth == tooth)
            for (const FlatFace &face : cell.faces)
                if (face.letter == letter)
                    return transform().mapRect(face.rect);
    return {};
}

QRectF FlatChart::numberRect(int tooth) const
{
    for (const FlatCell &cell : m_layout.cells)
        if (cell.tooth == tooth)
            return transform().mapRect(cell.number);
    return {};
}

QSize FlatChart::sizeHint() const
{
    return m_layout.size.toSize();
}

// The narrowest the chart may be drawn: where a face's cell, a third of the face grid, is
// still large enough to tap. Pages with less room lay the chart out on a wider column.
QSize FlatChart::minimumSizeHint() const
{
    constexpr qreal smallestFace = 10;
    // A face's cell is 36 / 3 = 12 wide at natural size, so the smallest scale is 10 / 12. A chart
    // 820 wide may shrink to 684, rounded up from 683.3. Without a layout the hint is 120 wide and
    // 0 high.
    const qreal scale = smallestFace / (FlatMetrics::gridSize / 3);
    const int width = m_layout.size.width() > 0 ? qCeil(m_layout.size.width() * scale) : 120;
    return QSize(width, heightForWidth(width));
}

bool FlatChart::hasHeightForWidth() const
{
    return true;
}

// Uses the same scale as transform(), so the chart fits the height given here. For a chart of 820
// by 183, a width of 410 gives 91.5, rounded up to 92; widths above 820 stay at 183.
int FlatChart::heightForWidth(int width) const
{
    const QSizeF natural = m_layout.size;
    if (natural.width() <= 0)
        return 0;
    return qCeil(natural.height() * std::min<qreal>(1, width / natural.width()));
}

void FlatChart::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Asks for the height the chart takes at this width, also where height for width is lost.
    const int needed = heightForWidth(width());
    // The needed height depends on the width alone, so the resize this may cause finds the same
    // value and stops here.
    if (needed > 0 && needed != minimumHeight())
        setMinimumHeight(needed);
}

void FlatChart::paintCells(QPainter &painter, const QTransform &transform, const QRect &clip) const
{
    painter.save();
    // The clip is in widget coordinates, so it has to be set before the transform, which would
    // otherwise scale and shift it too.
    painter.setClipRect(clip);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(transform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(midlineColor);
    // Takes a pixel more on each side, because antialiased edges can colour pixels just outside
    // the exact rectangle.
    const auto meets = [&](const QRectF &rect) {
        return transform.mapRect(rect).toAlignedRect().adjusted(-1, -1, 1, 1).intersects(clip);
    };
    for (const QRectF &line : m_layout.midlines)
        if (meets(line))
            painter.drawRect(line);
    if (m_layout.divider && meets(*m_layout.divider))
        painter.drawRect(*m_layout.divider);
    static const ToothState bare;
    // One cell is reused for all teeth; its items stay empty because the folded state is handed to
    // paint directly.
    ToothCell tooth;
    for (const FlatCell &cell : m_layout.cells) {
        if (!meets(cell.cell))
            continue;
        const auto state = m_states.constFind(cell.tooth);
        tooth.number = cell.tooth;
        tooth.selected = m_selected.contains(cell.tooth);
        tooth.faces = m_faces.value(cell.tooth);
        tooth.paint(painter, cell, state == m_states.cend() ? bare : *state);
    }
    painter.restore();
}

void FlatChart::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    const QTransform now = transform();
    if (m_picture.size() != pixels || m_picture.devicePixelRatio() != ratio || m_pictureTransform != now)
        redrawAll();
    if (!m_pictureWhole) {
        m_picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        m_pictureTransform = now;
        QPainter painter(&m_picture);
        paintCells(painter, now, rect());
        m_pictureWhole = true;
    } else if (!m_stale.isEmpty()) {
        QPainter painter(&m_picture);
        for (const FlatCell &cell : std::as_const(m_layout.cells)) {
            if (!m_stale.contains(cell.tooth))
                continue;
            const QRect area = now.mapRect(cell.cell).toAlignedRect().adjusted(-1, -1, 1, 1) & rect();
            // The old cell must be wiped first, as its half-transparent faces and soft edges would
            // otherwise build up with each redraw. Filling with transparent clears pixels only in
            // Source mode; in SourceOver it would change nothing.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(area, Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            // Draws everything that meets the wiped area, not just this tooth, so parts of
            // neighbours or lines that were wiped with it come back.
            paintCells(painter, now, area);
        }
    }
    // Also drops marks for numbers that have no cell in the layout, which no redraw would take up.
    m_stale.clear();
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_picture);
}

// Maps the point back to unscaled coordinates and tests it against the layout. A transform that
// cannot be inverted, as at width 0 where the scale is 0, gives no hit, and so does a point in the
// gap between cells. On an edge shared by two faces both contain the point, and the later one in
// the list is kept.
FlatChart::Hit FlatChart::hitAt(const QPointF &point) const
{
    bool invertible = false;
    const QPointF at = transform().inverted(&invertible).map(point);
    Hit hit;
    if (!invertible)
        return hit;
    for (int k = 0; k < m_layout.cells.size(); ++k) {
        const FlatCell &cell = m_layout.cells.at(k);
        if (!cell.cell.contains(at))
            continue;
        hit.cell = k;
        for (const FlatFace &face : cell.faces)
            if (face.rect.contains(at))
                hit.face = face.letter;
        hit.number = hit.face.isEmpty() && cell.number.contains(at);
        break;
    }
    return hit;
}

void FlatChart::mouseMoveEvent(QMouseEvent *event)
{
    const Hit hit = hitAt(event->position());
    // Stored before the early return, so the tooltip opens where the pointer is by then. Moves
    // within the same cell and face do not restart the timer; its delay runs from entering them.
    m_hoverPos = event->position().toPoint();
    if (hit.cell == m_hover.cell && hit.face == m_hover.face)
        return;
    m_hover = hit;
    QToolTip::hideText();
    m_tipTimer.stop();
    if (hit.cell >= 0)
        m_tipTimer.start(hit.face.isEmpty() ? 500 : 700);
}

// Where the button is released decides the tap. A face goes to the face action and the number to
// the tap action; the rest of the cell, such as its dot or the corners of the grid, does nothing.
void FlatChart::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Hit hit = hitAt(event->position());
    if (hit.cell < 0)
        return;
    const int number = m_layout.cells.at(hit.cell).tooth;
    if (!hit.face.isEmpty()) {
        if (m_onFace) {
            // Runs a copy, because the action may lead to setSelection, which replaces m_onFace;
            // the function would then be destroyed while it is still running. The tap action below
            // is copied for the same reason.
            const FaceAction action = m_onFace;
            action(number, hit.face);
        }
    } else if (hit.number && m_onTap) {
        const TapAction action = m_onTap;
        action(number);
    }
}

void FlatChart::leaveEvent(QEvent *event)
{
    m_tipTimer.stop();
    // Without this reset, coming back to the same cell would look like no change in mouseMoveEvent
    // and no tooltip would be started.
    m_hover = {};
    QToolTip::hideText();
    QWidget::leaveEvent(event);
}

bool FlatChart::event(QEvent *event)
{
    // The cells keep their own tooltip delays.
    if (event->type() == QEvent::ToolTip)
        return true;
    return QWidget::event(event);
}

void FlatChart::showTip()
{
    // The layout can be replaced between the hover and the end of the delay, so the stored index
    // may no longer exist. The text is built now, from the items as they are at this moment.
    if (m_hover.cell < 0 || m_hover.cell >= m_layout.cells.size())
        return;
    const ToothCell tooth = toothAt(m_hover.cell);
    const QString text = m_hover.face.isEmpty() ? tooth.toolTip() : tooth.faceToolTip(m_hover.face);
    QToolTip::showText(mapToGlobal(m_hoverPos), text, this);
}
