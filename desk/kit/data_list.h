#pragma once

#include "card.h"
#include "theme.h"

#include <functional>
#include <optional>

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QList>
#include <QListView>
#include <QPointer>
#include <QString>

class QStackedLayout;

// A column of a DataList: its header text, its share of the row width, whether its cells sit
// at the end (numbers, money, actions), and an optional fixed width replacing the share.
struct Col
{
    QString label = {};
    int flex = 1;
    bool end = false;
    std::optional<qreal> width = {};
};

// One cell of a table row. Text and pill cells are painted; a widget cell is built only while
// its row is in view. A KeyedList also paints a round mark (Dot), a text button (Button), an
// icon button with its tooltip (Icon) and an input (Edit) whose editor the widget factory
// builds when the user opens it.
struct Cell
{
    enum class Kind { Text, Pill, Widget, Dot, Button, Icon, Edit };
    Kind kind = Kind::Text;
    QString text = {};
    QString sub = {};
    int weight = 400;
    QColor color = Theme::text;
    std::function<QWidget *(QWidget *parent)> widget = {};
    QString icon = {}; // an Icon cell's icon name
    QString tip = {}; // its tooltip; an Edit cell's placeholder
    std::function<void()> onPress = {}; // a Button or Icon cell's action
    std::function<void(QWidget *editor)> refresh = {}; // an open editor follows the new row

    static Cell pill(const QString &text, const QColor &color);
    // Text in a colour and weight of its own (size 14).
    static Cell styled(const QString &text, const QColor &color, int weight = 400);
    static Cell custom(std::function<QWidget *(QWidget *parent)> build);
    static Cell dot(const QColor &color);
    static Cell button(const QString &text, std::function<void()> onPress);
    static Cell iconButton(const QString &icon, const QString &tip, std::function<void()> onPress);
    // An input showing text (or the placeholder when empty); build makes its editor, refresh
    // hands an open editor the cell of a changed row.
    static Cell edit(const QString &text, const QString &placeholder,
                     std::function<QWidget *(QWidget *parent)> build,
                     std::function<void(QWidget *editor)> refresh);
    // Whether two cells look the same (their actions aside).
    bool sameLook(const Cell &other) const;
};

struct CellTextOptions
{
    bool bold = false;
    QString sub = {};
};
// A table cell of one or two lines: the text (size 14, weight 600 when bold) and, when sub is
// not empty, a faint sub-line (size 12). Each line is cut with an ellipsis and reads in its
// own direction.
Cell cellText(const QString &text, const CellTextOptions &options = {});

using TableRow = QList<Cell>;

// The rows of a DataList as a Qt model (one item per row).
class DataListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    const TableRow &row(int index) const { return m_rows.at(index); }
    // Replaces the rows in place (rows added or removed at the end, the rest changed), so
    // that a view keeps its scroll position.
    void setRows(QList<TableRow> rows);

private:
    QList<TableRow> m_rows;
};

// A table in a white rounded box: a header row with the column labels, a divider, and a
// scrolling list of rows (each at least 48 high, hover tint, hand pointer; a click calls the
// tap action with the row's index), or the empty view when there are no rows.
class DataList : public Card
{
    Q_OBJECT
public:
    explicit DataList(QList<Col> cols, QWidget *parent = nullptr);

    static constexpr int headerHeight = 38;
    static constexpr int rowHeight = 48;
    static constexpr int padding = 12; // space before the first and after the last column

    // The span (offset from the start side, width) of each column in a row of the given width.
    static QList<QPair<qreal, qreal>> spans(const QList<Col> &cols, qreal width);

    const QList<Col> &cols() const { return m_cols; }
    void setRows(QList<TableRow> rows);
    int rowCount() const;
    void setOnTap(std::function<void(int)> onTap);
    // The view shown in the body's place when there are no rows (owned by the list).
    void setEmpty(QWidget *empty);
    QWidget *empty() const { return m_empty; }
    QListView *view() const { return m_view; }
    DataListModel *model() const { return m_model; }
    // Where a cell lies, in the coordinates of the list's viewport (visual, left to right).
    QRect cellRect(int row, int col) const;
    QRect columnRect(int col, const QRect &rowRect) const;
    // The widget cells built right now (only for rows in view).
    int builtWidgets() const { return m_widgets.size(); }

Q_SIGNALS:
    void tapped(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void syncWidgets();
    void showBody();

    QList<Col> m_cols;
    DataListModel *m_model;
    QListView *m_view;
    QWidget *m_header;
    QStackedLayout *m_body;
    QPointer<QWidget> m_empty;
    std::function<void(int)> m_onTap;
    QHash<qint64, QPointer<QWidget>> m_widgets; // row * columns + column
};
