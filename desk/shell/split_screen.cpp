/*
 * Builds a two-pane page around one child widget and carries that same widget between a wide and a
 * narrow layout. The constructor builds the wide page and puts the child into it; the narrow page
 * is added to the stack the first time resizeEvent() finds the window below kWideFrom. Each page
 * offers a slot layout, and arrange() moves the child into the slot of the page it shows.
 * placeForm() sets the gap above the form in the wide page, on each resize and each layout request
 * of the child.
 */
#include "split_screen.h"

#include "error_box.h"
#include "icon_view.h"
#include "icons.h"
#include "text.h"
#include "theme.h"
#include "wordmark.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

const QColor kPaneGrey { 0xf7, 0xf7, 0xf5 };

// A plain filled area with a hairline on one side.
class Band : public QWidget
{
public:
    // Start is the leading edge, which faces the form pane in either layout direction because the
    // band comes second in the row.
    enum class Line { Start, Bottom };
    Band(Line line, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_line(line)
    { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), kPaneGrey);
        painter.setPen(Theme::border);
        if (m_line == Line::Bottom) {
            painter.drawLine(0, height() - 1, width(), height() - 1);
        } else {
            // Painter coordinates are not mirrored for right-to-left, so the leading edge is
            // picked by hand: a band 400 wide draws at x 399 in right-to-left and at 0 otherwise.
            const int x = layoutDirection() == Qt::RightToLeft ? width() - 1 : 0;
            painter.drawLine(x, 0, x, height());
        }
    }

private:
    Line m_line;
};

// The form column, kFormWidth wide and centred in the space it is given.
QWidget *centred(QBoxLayout *&slot, QWidget *parent)
{
    // The column's layout is handed back through slot. It must stay the top layout of the column,
    // because arrange() compares the child's parent with slot->parentWidget() to tell whether the
    // child is already there.
    auto *holder = new QWidget(parent);
    auto *row = new QHBoxLayout(holder);
    // No side margins: at 720 wide the pane is barely wider than the column, which must
    // still sit in its middle.
    row->setContentsMargins(0, 32, 0, 32);
    // Equal stretches on both sides share the spare width: a pane of 500 leaves 120, so 60 on each
    // side of the 380 column.
    row->addStretch(1);
    auto *column = new QWidget(holder);
    column->setFixedWidth(SplitScreen::kFormWidth);
    slot = new QVBoxLayout(column);
    slot->setContentsMargins(0, 0, 0, 0);
    row->addWidget(column);
    row->addStretch(1);
    return holder;
}

QScrollArea *scroller(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content grow to the viewport; at its bare size hint, the stretches inside it would
    // have no spare room to share out.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget() switches the content's background fill on, so this has to come
    // after it for the white of the scroll area to show through.
    content->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: white; }"));
    return scroll;
}

// A line break of the headline, as the text layout understands it.
QString shownHeadline(QString headline)
{
    return headline.replace(QLatin1Char('\n'), QChar::LineSeparator);
}

} // namespace

SplitScreen::SplitScreen(Desk &desk, QWidget *child, const QString &headline, const QList<Bullet> &bullets,
                         QWidget *parent)
    : QWidget(parent)
    , m_desk(desk)
    , m_child(child)
    , m_headline(headline)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Theme::surface);
    setPalette(pal);

    m_stack = new QStackedLayout(this);
    // The page goes into the stack while it is empty: the stack shows the page it is given,
    // which lays a page out there and then, at a size the window does not have yet.
    m_wide = new QWidget(this);
    m_stack->addWidget(m_wide);
    buildWide(m_wide, bullets);
    // Layout requests sent to the child arrive in eventFilter(), which is how a form that changes
    // height gets its gap worked out again without a resize.
    m_child->installEventFilter(this);
    // The single column is built the first time the window is narrow enough for it.
    arrange(true);
}

void SplitScreen::buildWide(QWidget *page, const QList<Bullet> &bullets)
{
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Form pane: the child centred vertically when it fits, scrolling when it does not. The
    // gap above it is worked out without the error boxes, so that an error appearing grows
    // the form downwards and leaves every field where it was.
    auto *formContent = new QWidget;
    auto *formColumn = new QVBoxLayout(formContent);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(0);
    // Starts at zero height and is owned by the layout once added; placeForm() changes its height
    // later.
    m_topGap = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    formColumn->addSpacerItem(m_topGap);
    formColumn->addWidget(centred(m_wideSlot, formContent));
    // The only stretch in this column is below the form, so extra height is taken from here and
    // the top of the form stays put.
    formColumn->addStretch(1);
    m_wideScroll = scroller(formContent, page);
    // Stretch 5 against the information pane's 4: of 900 to share, the form gets about 500 and the
    // pane 400, as far as their minimum sizes allow.
    row->addWidget(m_wideScroll, 5);

    // Information pane.
    auto *info = new Band(Band::Line::Start, page);
    info->setObjectName(QStringLiteral("splitInfo"));
    auto *column = new QVBoxLayout(info);
    column->setContentsMargins(56, 40, 56, 32);
    column->setSpacing(0);
    column->addWidget(new Wordmark(28, info), 0, Qt::AlignLeading);
    // This stretch and the one after the bullets are equal, which holds the badge, headline and
    // bullets midway between the wordmark at the top and the version line at the bottom.
    column->addStretch(1);

    auto *badge = new QWidget(info);
    badge->setObjectName(QStringLiteral("splitBadge"));
    // The name selector keeps the border on this widget alone; a rule without one would also reach
    // the icon and the text inside it.
    badge->setStyleSheet(
        QStringLiteral("#splitBadge { background: white; border: 1px solid %1; border-radius: 13px; }")
            .arg(Theme::border.name()));
    auto *badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(10, 4, 12, 4);
    badgeRow->setSpacing(6);
    badgeRow->addWidget(new IconView(QStringLiteral("medical-services"), Theme::ink, 15, badge));
    badgeRow->addWidget(new Text(QStringLiteral("هالفورا للعيادات"), ts(12.5, { .w = 500 }), badge));
    column->addWidget(badge, 0, Qt::AlignLeading);
    column->addSpacing(18);

    m_wideHeadline = new Text(shownHeadline(m_headline), display(34), info);
    m_wideHeadline->setObjectName(QStringLiteral("splitHeadline"));
    m_wideHeadline->setMode(Text::Mode::Wrap);
    column->addWidget(m_wideHeadline);
    column->addSpacing(26);

    for (const Bullet &bullet : bullets) {
        auto *line = new QWidget(info);
        auto *lineRow = new QHBoxLayout(line);
        lineRow->setContentsMargins(0, 0, 0, 0);
        lineRow->setSpacing(12);
        auto *square = new QWidget(line);
        square->setObjectName(QStringLiteral("bulletSquare"));
        square->setFixedSize(32, 32);
        square->setStyleSheet(
            QStringLiteral("#bulletSquare { background: white; border: 1px solid %1; border-radius: 8px; }")
                .arg(Theme::border.name()));
        auto *squareRow = new QHBoxLayout(square);
        squareRow->setContentsMargins(0, 0, 0, 0);
        squareRow->addWidget(new IconView(bullet.icon, Theme::ink, 17, square), 0, Qt::AlignCenter);
        lineRow->addWidget(square);
        auto *text = new Text(bullet.text, ts(14.5), line);
        text->setObjectName(QStringLiteral("bulletText"));
        text->setMode(Text::Mode::Wrap);
        lineRow->addWidget(text, 1);
        column->addWidget(line);
        column->addSpacing(14);
    }

    column->addStretch(1);
    auto *version = new Text(QStringLiteral("الإصدار 3.6.0"), ts(12.5, { .c = Theme::secondary }), info);
    version->setObjectName(QStringLiteral("splitVersion"));
    column->addWidget(version);
    row->addWidget(info, 4);
}

// Takes its headline from m_headline, so a setHeadline() made before this page exists is not lost.
// There is no gap item here: the form sits right under the band and the stretch below takes the
// rest.
QWidget *SplitScreen::buildNarrow()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *band = new Band(Band::Line::Bottom, content);
    auto *bandColumn = new QVBoxLayout(band);
    bandColumn->setContentsMargins(28, 22, 28, 20);
    bandColumn->setSpacing(14);
    bandColumn->addWidget(new Wordmark(24, band), 0, Qt::AlignLeading);
    m_narrowHeadline = new Text(shownHeadline(m_headline), display(24), band);
    m_narrowHeadline->setMode(Text::Mode::Wrap);
    bandColumn->addWidget(m_narrowHeadline);
    column->addWidget(band);
    column->addWidget(centred(m_narrowSlot, content));
    column->addStretch(1);
    return scroller(content, this);
}

void SplitScreen::setHeadline(const QString &headline)
{
    // Keeps the plain '\n' for headline() to return; only the text handed to the widgets has the
    // line separator.
    m_headline = headline;
    m_wideHeadline->setText(shownHeadline(headline));
    if (m_narrowHeadline)
        m_narrowHeadline->setText(shownHeadline(headline));
}

// Shows one of the two pages with the child in it. The child is moved before the page is switched,
// so the page never comes up without its form.
void SplitScreen::arrange(bool wide)
{
    m_twoPanes = wide;
    if (!wide && !m_narrow) {
        m_narrow = buildNarrow();
        m_stack->addWidget(m_narrow);
    }
    QBoxLayout *slot = wide ? m_wideSlot : m_narrowSlot;
    // Adding the child to a slot gives it a new parent and takes it out of its former layout. The
    // test avoids adding it twice to the slot it is already in.
    if (m_child->parentWidget() != slot->parentWidget())
        slot->addWidget(m_child);
    m_stack->setCurrentWidget(wide ? m_wide : m_narrow);
}

void SplitScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Exactly 720 still counts as wide; 719 is narrow. arrange() runs only when this limit is
    // crossed, while the gap depends on the height and is refreshed every time.
    const bool wide = event->size().width() >= kWideFrom;
    if (wide != m_twoPanes)
        arrange(wide);
    placeForm();
}

bool SplitScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_child && event->type() == QEvent::LayoutRequest)
        placeForm();
    // The request is only observed, not consumed, so the child still handles it.
    return QWidget::eventFilter(watched, event);
}

// Centres the form by its height without error boxes. At a window height of 800 and a form of 400,
// room is 736 and the gap 168; a visible error box of 48 makes the child 448, but steady is still
// 400 and the gap stays 168.
void SplitScreen::placeForm()
{
    if (!m_topGap)
        return;
    // The child's height without its error boxes.
    int steady
        = m_child->hasHeightForWidth() ? m_child->heightForWidth(kFormWidth) : m_child->sizeHint().height();
    // isVisibleTo() asks whether the box would show if the child did, so the sum is also right
    // before the window is on screen. Hidden boxes add nothing to the child's height and must not
    // be subtracted.
    for (const ErrorBox *box : m_child->findChildren<ErrorBox *>())
        if (box->isVisibleTo(m_child))
            steady -= box->hasHeightForWidth()
                ? box->heightForWidth(box->width() > 0 ? box->width() : kFormWidth)
                : box->sizeHint().height();
    // Takes off the margins of 32 above and below the column that centred() sets; the two must
    // change together.
    const int room = height() - 2 * 32;
    // A form taller than the room gets no gap, and the scroll area takes over.
    const int gap = std::max(0, (room - steady) / 2);
    if (m_topGap->sizeHint().height() == gap)
        return;
    m_topGap->changeSize(0, gap, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // The layout caches its items' sizes, so the spacer's new height has no effect until the
    // layout is invalidated.
    if (QLayout *layout = m_wideScroll->widget()->layout())
        layout->invalidate();
}
