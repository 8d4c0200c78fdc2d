/*
 * Shows the desk's notices in a modal dialog and has them marked as read. Opening it starts a load
 * without waiting; from then on the desk's changed signal drives refresh, which rebuilds the rows
 * only when the notices differ from the copy drawn last. A row knows just its index into that
 * copy, so a tap looks the notice up there and passes its id to the desk. The new look comes back
 * by the same signal.
 */
#include "shell_notices.h"

#include "buttons.h"
#include "desk.h"
#include "dialog_sheet.h"
#include "dir_of.h"
#include "icon_view.h"
#include "shell_common.h"
#include "text.h"
#include "theme.h"
#include "time_text.h"
#include "value.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QString kindIcon(const QString &kind)
{
    if (kind == QLatin1String("order"))
        return QStringLiteral("truck");
    if (kind == QLatin1String("offer"))
        return QStringLiteral("tag");
    if (kind == QLatin1String("stock"))
        return QStringLiteral("box");
    if (kind == QLatin1String("money"))
        return QStringLiteral("banknotes");
    if (kind == QLatin1String("patient"))
        return QStringLiteral("person");
    return QStringLiteral("bell");
}

// Tries the stamp with milliseconds first, then without. A text that fits neither form reaches
// dateFmt as nullopt, and a valid one is turned into local time before it is formatted.
QString whenText(const QVariant &at)
{
    const QString text = s(at).trimmed();
    QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid())
        moment = QDateTime::fromString(text, Qt::ISODate);
    if (!moment.isValid())
        return dateFmt(std::nullopt, true);
    return dateFmt(moment.toLocalTime(), true);
}

// One notice; a tap on an unread one marks it read.
class NoticeRow : public QWidget
{
public:
    // clickable changes only the cursor. The callback is called for a read row too, and tapRow is
    // what ignores it.
    NoticeRow(std::function<void()> onTap, bool clickable, QWidget *parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        if (clickable)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release must still be inside the row, so pressing and then sliding off cancels the
        // tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// Longest title and body shown in the list; longer ones are cut with an ellipsis, so that no
// notice, however long, makes the list slow to lay out.
constexpr qsizetype titleShown = 300;
constexpr qsizetype bodyShown = 1000;

// The limit counts UTF-16 units and must be at least 1. With a limit of 300 and a surrogate pair
// at positions 299 and 300, the cut moves back to 299 and the whole pair is left out. The ellipsis
// comes on top, so a cut text can be one unit longer than the limit.
QString shortened(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype cut = limit;
    if (text.at(cut - 1).isHighSurrogate())
        --cut; // never split a character in two
    return text.left(cut) + QStringLiteral("…");
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::border.name()));
    return line;
}

} // namespace

NoticesDialog::NoticesDialog(Desk &desk, QWidget *parent)
    : QDialog(parent)
    , m_desk(desk)
{
    setObjectName(QStringLiteral("noticesDialog"));
    setWindowTitle(QStringLiteral("التنبيهات"));
    setModal(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);

    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(new Text(QStringLiteral("التنبيهات"), ts(18, { .w = 600 }), this), 1);
    m_markAll = Buttons::text(QStringLiteral("تعليم الكل كمقروء"), this);
    m_markAll->setObjectName(QStringLiteral("markAllRead"));
    connect(m_markAll, &QPushButton::clicked, this, [this] { runDetached(m_desk.readNotices()); });
    titleRow->addWidget(m_markAll);
    column->addLayout(titleRow);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedSize(520, 460);
    m_list = new QWidget;
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // The list gets its layout before this call, since a layout added afterwards would leave it
    // invisible. The scroll area also takes ownership of the list, which was created without a
    // parent.
    scroll->setWidget(m_list);
    column->addWidget(scroll);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton *close = Buttons::text(QStringLiteral("إغلاق"), this);
    close->setObjectName(QStringLiteral("closeNotices"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    actions->addWidget(close);
    column->addLayout(actions);

    connect(&m_desk, &Desk::changed, this, &NoticesDialog::refresh);
    // The first fill shows what the desk already holds, without waiting for a signal. It needs
    // m_markAll and m_rows, so it comes last.
    refresh();
}

void NoticesDialog::refresh()
{
    // Set before the early return below, because the unread count can change while the list
    // compares equal.
    m_markAll->setVisible(m_desk.unread > 0);
    // The desk notifies after every sync: the list is built again only when it changed.
    if (m_built && m_shown == m_desk.notices)
        return;
    // m_shown starts out empty, so without this flag an empty first list would count as already
    // drawn and the "no notices" text would never appear.
    m_built = true;
    // takeAt hands over the layout item but not its widget, so both are disposed of here;
    // stretches have no widget. deleteLater keeps a row alive until its own mouse handler has
    // returned, should a tap on it lead here directly.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_shown = m_desk.notices;
    if (m_shown.isEmpty()) {
        auto *empty = new Text(QStringLiteral("لا تنبيهات."), ts(14, { .c = Theme::secondary }), m_list);
        empty->setObjectName(QStringLiteral("noNotices"));
        empty->setAlign(Text::Align::Center);
        m_rows->addStretch(1);
        m_rows->addWidget(empty);
        m_rows->addStretch(1);
        return;
    }
    // Dividers go between rows only: three notices get two.
    for (int index = 0; index < m_shown.size(); ++index) {
        if (index > 0)
            m_rows->addWidget(divider(m_list));
        m_rows->addWidget(entry(m_shown.at(index).toMap(), index));
    }
    m_rows->addStretch(1);
}

QWidget *NoticesDialog::entry(const QVariantMap &notice, int index)
{
    const bool read = b(notice.value(QStringLiteral("read")));
    // The index stays right because m_shown and the rows are replaced together in refresh.
    auto *row = new NoticeRow([this, index] { tapRow(index); }, !read, m_list);
    row->setObjectName(QStringLiteral("noticeRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(4, 12, 4, 12);
    line->setSpacing(12);
    line->addWidget(new IconView(kindIcon(s(notice.value(QStringLiteral("kind")))),
                                 read ? Theme::muted : Theme::ink, 20, row),
                    0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *title = new Text(shortened(s(notice.value(QStringLiteral("title"))), titleShown),
                           ts(14, { .w = read ? 400 : 600 }), row);
    title->setMode(Text::Mode::Wrap);
    texts->addWidget(title);
    const QString body = s(notice.value(QStringLiteral("body")));
    if (!body.isEmpty()) {
        auto *bodyText = new Text(shortened(body, bodyShown), ts(13, { .c = Theme::secondary }), row);
        bodyText->setObjectName(QStringLiteral("noticeBody"));
        bodyText->setMode(Text::Mode::Wrap);
        texts->addWidget(bodyText);
    }
    auto *when = new Text(whenText(notice.value(QStringLiteral("at"))), ts(11.5, { .c = Theme::muted }), row);
    // Keeps the parts of the date and time in left-to-right order among the Arabic texts.
    when->setTextDirection(Qt::LeftToRight);
    texts->addWidget(when);
    line->addLayout(texts, 1);
    return row;
}

int NoticesDialog::rowCount() const
{
    return int(m_shown.size());
}

void NoticesDialog::tapRow(int index)
{
    // Callers outside the dialog can pass any index, so one out of range is ignored.
    if (index < 0 || index >= m_shown.size())
        return;
    const QVariantMap notice = m_shown.at(index).toMap();
    if (b(notice.value(QStringLiteral("read"))))
        return;
    // m_shown is left as it is: the row changes its look only when the desk signals a list in
    // which this notice is read.
    runDetached(m_desk.readNotices(s(notice.value(QStringLiteral("id")))));
}

NoticesDialog *showNotices(QWidget *place, Desk &desk)
{
    runDetached(desk.loadNotices());
    auto *dialog = new NoticesDialog(desk, place ? place->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // When the sheet does not take the dialog, open() shows it and returns at once, unlike exec(),
    // so the caller gets the pointer while the dialog is still up.
    if (!DialogSheet::present(dialog))
        dialog->open();
    return dialog;
}
