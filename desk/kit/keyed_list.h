#pragma once

#include "data_list.h"

#include <functional>
#include <optional>

#include <QAbstractTableModel>
#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>
#include <QTableView>

// One row of a KeyedList: the key that names it across updates, and its cells in column order.
struct KeyedRow
{
    QString key;
    TableRow cells;
};

// The rows of a KeyedList as a Qt model: one row per keyed row, one column per cell.
class KeyedListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    KeyedListModel(int columns, QObject *parent);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const KeyedRow &row(int index) const { return m_rows.at(index); }
    const Cell *cell(const QModelIndex &index) const;
    int rowOf(const QString &key) const;
    // Takes the new rows in place, by key: rows whose key went are removed, new keys are
    // inserted where they stand, and only the rows whose cells look different are reported
    // as changed. Every row takes its new cells (and their actions).
    void setRows(QList<KeyedRow> rows);
    // The rows reported changed, inserted or removed by the last setRows.
    int lastChanges() const { return m_lastChanges; }

private:
    int m_columns;
    QList<KeyedRow> m_rows;
    int m_lastChanges = 0;
};

// A list of keyed rows laid out in columns (the DataList's column rule, without its header
// and box), painted rather than built from widgets: a change of the rows redraws only the
// rows that changed, whatever the list's length. The list is as tall as its rows; the page
// around it scrolls.
//
// Button and icon cells act on a click, or on Enter or Space when they are the current cell
// (the arrow keys move it); an Edit cell opens its editor on a click, or on Enter or F2, and
// the editor stays open (Enter included) until the focus leaves it or Escape closes it. The
// second click of a double click counts only on the cell the first one acted on.
class KeyedList : public QTableView
{
    Q_OBJECT
public:
    explicit KeyedList(QList<Col> cols, QWidget *parent = nullptr);

    static constexpr int defaultRowHeight = 48;

    const QList<Col> &cols() const { return m_cols; }
    KeyedListModel *model() const { return m_model; }
    void setRows(QList<KeyedRow> rows);
    int rowCount() const { return m_model->rowCount(); }
    int rowOf(const QString &key) const { return m_model->rowOf(key); }
    void setRowHeight(int height);
    // Shows or hides a column; the flex columns take or give its width.
    void setColumnShown(int col, bool shown);
    // Where a cell lies, in the coordinates of the list's viewport.
    QRect cellRect(int row, int col) const;
    // Where a cell's text starts inside its box: the inset of the editor's text, so that an
    // opened editor shows its text where the cell showed it.
    static int textInset();
    // Opens the editor of an Edit cell; gives it, or null.
    QWidget *openEditor(int row, int col);
    // The open editor, or null.
    QWidget *editor() const;
    // Presses a Button or Icon cell as a click would.
    void press(int row, int col);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layColumns();
    void fitHeight();
    bool isAction(const QModelIndex &index) const;
    // Whether a press comes within the double-click interval of the last click that acted,
    // on another cell: it is swallowed, with the rest of its click.
    bool swallows(const QMouseEvent *event, const QModelIndex &index);
    void activate(const QModelIndex &index, const QMouseEvent *event);

    QList<Col> m_cols;
    QList<bool> m_shown;
    KeyedListModel *m_model;
    int m_rowHeight = defaultRowHeight;
    QPersistentModelIndex m_pressed;
    bool m_swallowing = false;
    struct Acted
    {
        QString key;
        int col = -1;
        quint64 timestamp = 0;
        QPointF global;
    };
    std::optional<Acted> m_acted;
};
