#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class Text;
class QHBoxLayout;
class QToolButton;

struct DeskPageOptions
{
    QString subtitle = {};
    QList<QWidget *> actions = {};
    bool back = false;
};

// The frame of every page: a header row (back button, title with subtitle, actions at the
// end) above the body, which is inset 32 left and right and 24 at the bottom. With back set,
// the back button and Esc go back one page in the page stack that holds the page.
class DeskPage : public QWidget
{
    Q_OBJECT
public:
    DeskPage(const QString &title, QWidget *child, const DeskPageOptions &options = {},
             QWidget *parent = nullptr);

    static constexpr QMargins insets { 32, 0, 32, 24 };

    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    QWidget *child() const { return m_child; }
    Text *titleText() const { return m_title; }
    bool hasBack() const { return m_back != nullptr; }
    // Goes back one page; false when there is no page to go back to (or no back flag).
    bool goBack();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Text *m_title;
    Text *m_subtitle;
    QWidget *m_child;
    QToolButton *m_back = nullptr;
};
