#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class Desk;
class QBoxLayout;
class QScrollArea;
class QSpacerItem;
class QStackedLayout;
class QVBoxLayout;
class Text;

// The page of the setup and lock screens: the form pane beside an information pane with
// the wordmark, a headline and a few bullet lines; a single scrolling column when the
// window is narrower than 720.
class SplitScreen : public QWidget
{
    Q_OBJECT
public:
    struct Bullet
    {
        QString icon;
        QString text;
    };

    static constexpr int kWideFrom = 720;
    static constexpr int kFormWidth = 380;

    SplitScreen(Desk &desk, QWidget *child, const QString &headline, const QList<Bullet> &bullets,
                QWidget *parent = nullptr);

    Desk &desk() const { return m_desk; }
    QWidget *child() const { return m_child; }
    void setHeadline(const QString &headline);
    QString headline() const { return m_headline; }
    // True while the two panes are shown side by side.
    bool twoPanes() const { return m_twoPanes; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWide(QWidget *page, const QList<Bullet> &bullets);
    QWidget *buildNarrow();
    void arrange(bool wide);
    void placeForm();

    Desk &m_desk;
    QWidget *m_child;
    QString m_headline;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_wide = nullptr;
    QWidget *m_narrow = nullptr;
    QBoxLayout *m_wideSlot = nullptr;
    QBoxLayout *m_narrowSlot = nullptr;
    Text *m_wideHeadline = nullptr;
    Text *m_narrowHeadline = nullptr;
    QScrollArea *m_wideScroll = nullptr;
    QSpacerItem *m_topGap = nullptr;
    bool m_twoPanes = false;
};
