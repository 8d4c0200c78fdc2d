#pragma once

#include <QString>
#include <QWidget>

class Text;

// A section with a header that opens and closes its body: the header holds a chevron, the
// title (size 14, weight 600) and an optional trailing widget at the end; a click on the
// header, or Space or Enter while the header has the focus, opens or closes the body. Closed
// at first. toggled comes from the user's clicks and keys only, never from setExpanded.
class Collapsible : public QWidget
{
    Q_OBJECT
public:
    Collapsible(const QString &title, QWidget *body, QWidget *parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void setTitle(const QString &title);
    QString title() const;
    // A muted line under the title (hidden while empty).
    void setSubtitle(const QString &subtitle);
    QString subtitle() const;
    // A widget at the end of the header (a count, a button); the section takes it over.
    void setTrailing(QWidget *trailing);
    QWidget *header() const { return m_header; }
    QWidget *body() const { return m_body; }

Q_SIGNALS:
    void toggled(bool expanded);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void flip();

    QWidget *m_header;
    Text *m_title;
    Text *m_subtitle;
    QWidget *m_chevron;
    QWidget *m_body;
    QWidget *m_trailing = nullptr;
    bool m_expanded = false;
};
