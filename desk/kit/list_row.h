#pragma once

#include <QString>
#include <QWidget>

class IconTile;
class QHBoxLayout;
class Text;

// A list row: an icon tile (36 px, radius 8) at the start, the title (size 14, weight 500)
// over an optional subtitle (size 12.5, secondary colour), both one line cut with an ellipsis,
// and an optional trailing widget at the end. A clickable row shows the hand pointer, a hover
// tint, and reports clicked(); a plain row is passive. No icon name: no tile. A row that a
// ListCursor selected shows the selection.
class ListRow : public QWidget
{
    Q_OBJECT
public:
    ListRow(const QString &icon, const QString &title, const QString &subtitle = {},
            QWidget *trailing = nullptr, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    // Replaces the trailing widget (nullptr removes it); the row takes it over.
    void setTrailing(QWidget *trailing);
    void setClickable(bool clickable);
    bool isClickable() const { return m_clickable; }
    Text *titleText() const { return m_title; }
    Text *subtitleText() const { return m_subtitle; }
    QWidget *trailing() const { return m_trailing; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QHBoxLayout *m_row;
    IconTile *m_tile = nullptr;
    Text *m_title;
    Text *m_subtitle;
    QWidget *m_trailing = nullptr;
    bool m_clickable = false;
    bool m_hovered = false;
};
