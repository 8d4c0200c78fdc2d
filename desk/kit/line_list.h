#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QListView>
#include <QString>
#include <QStringList>

// One line of a LineList: an icon in a colour of its own on a tile at the start, a title over
// an optional subtitle, and at the end either an amount (with an optional note under it in the
// warning colour) or an arrow. `key` names what the line stands for (a row's id) and is unique
// in its list: an update pairs the old and new lines by it.
struct ListLine
{
    QString key;
    QString icon;
    QColor iconColor;
    QString title;
    QString subtitle = {};
    QString amount = {};
    QColor amountColor = {};
    QString note = {};
    bool arrow = false;
    bool clickable = false;

    bool operator==(const ListLine &other) const = default;
};

// The lines of a LineList as a Qt model (one item per line; the display text is the title).
class LineListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    const ListLine &line(int row) const { return m_lines.at(row); }
    const QList<ListLine> &lines() const { return m_lines; }
    // The row of the line with this key, or -1.
    int rowOf(const QString &key) const;

    // Replaces the lines in place, pairing old and new lines by key: lines that went are
    // removed, new ones inserted where they belong, lines that moved are moved and changed
    // lines are redrawn; lines that stay as they were are left alone. Views keep their
    // current line, scroll and focus.
    void setLines(QList<ListLine> lines);

private:
    QList<ListLine> m_lines;
    QStringList m_keys; // the lines' keys, made unique
};

// A list of lines drawn from a LineListModel: no widget per line, so a list of a thousand
// lines updates and draws in a fraction of a frame. It is as tall as its lines and never
// scrolls by itself: it sits in a page or panel that scrolls. A clickable line shows the hand
// pointer and a hover tint and is tapped by a click, or from the keyboard (Tab into the list,
// Up and Down to move, Enter or Space to tap); other lines are passive.
class LineList : public QListView
{
    Q_OBJECT
public:
    explicit LineList(QWidget *parent = nullptr);

    LineListModel *lines() const { return m_model; }
    void setLines(QList<ListLine> lines) { m_model->setLines(std::move(lines)); }
    int count() const { return m_model->rowCount(); }
    const ListLine &line(int row) const { return m_model->line(row); }
    // Where a line lies, in the coordinates of the list's viewport.
    QRect lineRect(int row) const;
    // The height of a line (at least 52: the height of the kit's list row).
    int lineHeight(const ListLine &line) const;

    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A clickable line was clicked, or Enter or Space was pressed on it.
    void tapped(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void fitHeight();

    LineListModel *m_model;
    int m_height = 0; // of all lines
    int m_textHeight = 0; // title alone
    int m_twoLines = 0; // title and subtitle
    int m_amountHeight = 0; // amount alone
    int m_amountAndNote = 0;
};
