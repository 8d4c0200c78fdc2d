#pragma once

#include "dental_codes_data.h"
#include "value.h"

#include <functional>
#include <optional>

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QTransform>
#include <QWidget>

class QPainter;

// Where one face of a tooth cell is drawn, unscaled.
struct FlatFace
{
    QString letter;
    QRectF rect;
};

// Where one tooth cell and its parts are drawn, unscaled.
struct FlatCell
{
    int tooth = 0;
    QRectF cell; // the framed cell
    QRectF number; // the tooth number, across the cell
    QRectF grid; // the 3 by 3 face grid
    QList<FlatFace> faces; // top, first side, centre "O", second side, bottom
    QPointF dot; // the centre of the finding dot under the grid
};

// The flat chart laid out from the viewer's left to right at its natural size.
struct FlatLayout
{
    QSizeF size;
    QList<FlatCell> cells; // row by row, left to right
    QList<QRectF> midlines; // one per row, between its two halves
    std::optional<QRectF> divider; // between the upper and the lower jaw
};

namespace FlatMetrics {
inline constexpr qreal cellWidth = 46;
inline constexpr qreal cellGap = 1.5; // free on each side of a cell
inline constexpr qreal cellHeight = 80;
inline constexpr qreal gridSize = 36;
inline constexpr qreal midlineHeight = 64;
inline constexpr qreal midlineGap = 5; // free on each side of the midline
inline constexpr qreal dividerWidth = 820;
inline constexpr qreal dividerBand = 17; // the height the divider stands in
inline constexpr qreal rowGap = 6;
} // namespace FlatMetrics

// Lays out rows of tooth numbers: each row centred, a midline before the tooth at half the
// row's length, and a divider before the row at half the number of rows.
FlatLayout flatLayout(const QList<QList<int>> &rows);

// One tooth cell of the flat chart (_Tooth): what it shows, drawn by FlatChart.
struct ToothCell
{
    int number = 0;
    Rows items; // the tooth's items, oldest first
    bool selected = false;
    QString faces; // letters to outline
    std::function<void(int)> onTap;
    std::function<void(int, const QString &)> onFace;

    void paint(QPainter &painter, const FlatCell &cell) const;
    // Draws with the tooth's folded state, already known.
    void paint(QPainter &painter, const FlatCell &cell, const ToothState &state) const;
    // "السن 16" and one line per item.
    QString toolTip() const;
    // "16 · إنسي".
    QString faceToolTip(const QString &letter) const;
};

// The flat chart (_Flat): every tooth cell of the chart's rows painted by one widget, scaled down to
// its width (never enlarged) and centred, always left to right so that the patient's right
// side is on the viewer's left. A tap on a number or a face runs the cell's action when set;
// tooltips come after 500 ms over a cell and 700 ms over a face.
class FlatChart : public QWidget
{
    Q_OBJECT
public:
    using TapAction = std::function<void(int)>;
    using FaceAction = std::function<void(int, const QString &)>;

    explicit FlatChart(QWidget *parent = nullptr);

    // The whole chart; redraws, and lays out again only when the rows changed.
    void setChart(const QList<QList<int>> &rows, const QHash<int, Rows> &items, const QList<int> &selected,
                  const QHash<int, QString> &faces, TapAction onTap, FaceAction onFace);
    // The items by tooth (folded once here) and, apart, what changes with each tap.
    void setItems(const QHash<int, Rows> &items);
    void setSelection(const QList<QList<int>> &rows, const QList<int> &selected,
                      const QHash<int, QString> &faces, TapAction onTap, FaceAction onFace);

    const QList<QList<int>> &rows() const { return m_rows; }
    const FlatLayout &layout() const { return m_layout; }
    // The unscaled chart to widget coordinates at the current width.
    QTransform transform() const;
    // The tooth cell drawn for a number, or none.
    std::optional<ToothCell> tooth(int number) const;
    // In widget coordinates: where the face of a tooth is, and its number.
    QRectF faceRect(int tooth, const QString &letter) const;
    QRectF numberRect(int tooth) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Hit
    {
        int cell = -1; // index into the layout's cells
        QString face; // the face under the point, or empty
        bool number = false; // the point is on the number
        bool operator==(const Hit &other) const = default;
    };
    Hit hitAt(const QPointF &point) const;
    ToothCell toothAt(int index) const;
    void showTip();
    // Marks teeth to draw again in the picture kept between paints; an unknown tooth is ignored.
    void redrawTooth(int number);
    void redrawAll();
    // Draws the cells (and the lines between them) that meet a rect of the widget, clipped to it.
    void paintCells(QPainter &painter, const QTransform &transform, const QRect &clip) const;

    // The chart as last drawn, so that a paint with nothing changed copies it and a change
    // draws only the teeth it touched.
    QImage m_picture;
    QTransform m_pictureTransform;
    bool m_pictureWhole = false; // the picture shows every cell as they are now, but m_stale
    QSet<int> m_stale;

    QList<QList<int>> m_rows;
    FlatLayout m_layout;
    QHash<int, Rows> m_items;
    QHash<int, ToothState> m_states;
    QList<int> m_selected;
    QHash<int, QString> m_faces;
    TapAction m_onTap;
    FaceAction m_onFace;
    Hit m_hover;
    QPoint m_hoverPos;
    QTimer m_tipTimer;
};
