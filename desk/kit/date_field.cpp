#include "date_field.h"

#include "buttons.h"
#include "dialogs.h"
#include "digits_formatter.h"
#include "field.h"
#include "icons.h"
#include "text.h"
#include "theme.h"
#include "time_text.h"

#include <QAction>
#include <QBoxLayout>
#include <QCalendarWidget>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

DateField::DateField(const QString &label, const DateFieldOptions &options, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_options(options)
    , m_edit(new QLineEdit(this))
    , m_chooser(pickDate)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(fieldLabel(label, this));

    m_edit->setFont(bodyFont(14.5));
    m_edit->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
    m_edit->setLayoutDirection(Qt::LeftToRight);
    m_edit->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    m_edit->setValidator(new DateFilter(m_edit));
    // The edit runs left to right, so its trailing end is the page's start side.
    QAction *calendar = m_edit->addAction(Icons::icon(QStringLiteral("calendar"), Theme::muted),
                                          QLineEdit::TrailingPosition);
    calendar->setToolTip(QStringLiteral("التقويم"));
    connect(calendar, &QAction::triggered, this, [this] { pick(); });
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &value) {
        if (m_options.onChanged)
            m_options.onChanged(value);
        Q_EMIT changed(value);
    });
    m_edit->installEventFilter(this);
    column->addWidget(m_edit);
}

QString DateField::text() const
{
    return m_edit->text();
}

void DateField::setText(const QString &text)
{
    m_edit->setText(text);
}

QPair<QDate, QDate> DateField::range(const QDate &today, std::optional<QDate> first,
                                     std::optional<QDate> last)
{
    return { first.value_or(QDate(today.year() - 100, 1, 1)), last.value_or(QDate(today.year() + 5, 1, 1)) };
}

std::optional<QDate> DateField::readDate(const QString &text)
{
    return readIsoDate(text);
}

QDate DateField::openingDate(const QString &text, std::optional<QDate> initial, const QDate &today,
                             const QDate &first, const QDate &last)
{
    QDate at = readDate(text).value_or(initial.value_or(today));
    if (at < first)
        at = first;
    if (at > last)
        at = last;
    return at;
}

QString DateField::format(const QDate &date)
{
    return QString::number(date.year()) + QLatin1Char('-')
        + QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0')) + QLatin1Char('-')
        + QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
}

QCoro::Task<void> DateField::pick()
{
    if (m_picking)
        co_return;
    m_picking = true;
    QPointer<DateField> self(this);
    const QDate today = QDate::currentDate();
    const auto [first, last] = range(today, m_options.first, m_options.last);
    const QDate at = openingDate(m_edit->text(), m_options.initial, today, first, last);
    const Chooser chooser = m_chooser; // outlives the field while the picker is open
    std::optional<QDate> chosen;
    try {
        chosen = co_await chooser(window(), m_label, at, first, last);
    } catch (...) {
        chosen.reset();
    }
    if (!self)
        co_return;
    m_picking = false;
    if (!chosen)
        co_return;
    const QString value = format(*chosen);
    m_edit->setText(value);
    // What the change starts may take this field away (a page rebuilt for the new date).
    if (m_options.onChanged)
        m_options.onChanged(value);
    if (!self)
        co_return;
    Q_EMIT changed(value);
    if (!self)
        co_return;
    m_edit->setFocus(Qt::OtherFocusReason);
}

void DateField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_options.autofocus)
        m_edit->setFocus(Qt::OtherFocusReason);
}

bool DateField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_edit)
        return QWidget::eventFilter(watched, event);
    // A click into the input while it does not have the focus opens the picker; with the
    // focus it only places the cursor.
    // A click gives the input the focus before the press reaches it, so the press itself
    // cannot tell: the focus that came with the press is what says the input had none. That
    // focus speaks for the press delivered with it only: a click whose press went elsewhere
    // (the calendar button, a press dragged off it) or that came as a double click alone must
    // not make a later click, with the focus, open the picker.
    switch (event->type()) {
    case QEvent::FocusIn:
        m_focusedByPress = static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason;
        if (m_focusedByPress)
            QMetaObject::invokeMethod(
                this, [this] { m_focusedByPress = false; }, Qt::QueuedConnection);
        break;
    case QEvent::FocusOut:
        m_focusedByPress = false;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto *press = static_cast<QMouseEvent *>(event);
        const bool hadNoFocus = m_focusedByPress || !m_edit->hasFocus();
        m_focusedByPress = false;
        if (press->button() == Qt::LeftButton && hadNoFocus)
            QMetaObject::invokeMethod(
                this, [this] { pick(); }, Qt::QueuedConnection);
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<std::optional<QDate>> pickDate(QWidget *parent, QString heading, QDate at, QDate first,
                                           QDate last)
{
    auto *dialog = new DeskDialog(heading, parent);
    dialog->setObjectName(QStringLiteral("datePicker"));
    auto *calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setMinimumDate(first);
    calendar->setMaximumDate(last);
    calendar->setSelectedDate(at);
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setFont(bodyFont(14));
    calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    calendar->setFixedSize(420, 320);
    // The pages write dates with Latin digits and the Levantine month names (longDate, dateFmt);
    // the calendar does too. An Arabic locale whose digits are Latin gives the day numbers, the
    // year and the narrow day names; the months are named as the pages name them. The week
    // starts where the program's own locale starts it.
    const Qt::DayOfWeek firstDay = calendar->firstDayOfWeek();
    calendar->setLocale(QLocale(QLocale::Arabic, QLocale::UnitedArabEmirates));
    calendar->setFirstDayOfWeek(firstDay);
    if (auto *monthButton = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"))) {
        if (QMenu *months = monthButton->menu()) {
            for (QAction *month : months->actions())
                month->setText(monthName(month->data().toInt()));
        }
        const auto nameMonth = [monthButton](int, int month) { monthButton->setText(monthName(month)); };
        QObject::connect(calendar, &QCalendarWidget::currentPageChanged, monthButton, nameMonth);
        nameMonth(calendar->yearShown(), calendar->monthShown());
    }
    // Every day in ink: the clinic's weekend is its own business.
    QTextCharFormat dayFormat;
    dayFormat.setForeground(Theme::ink);
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
        calendar->setWeekdayTextFormat(Qt::DayOfWeek(day), dayFormat);
    // Seven columns share the width whatever the header's own minimum is.
    if (auto *grid = calendar->findChild<QTableView *>()) {
        grid->horizontalHeader()->setMinimumSectionSize(20);
        grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        grid->verticalHeader()->setMinimumSectionSize(20);
        grid->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    }
    // The month arrows of the program's icon set; the previous month lies at the start side.
    const bool rtl = calendar->layoutDirection() == Qt::RightToLeft;
    if (auto *previous = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_prevmonth")))
        previous->setIcon(
            Icons::icon(rtl ? QStringLiteral("arrow-back") : QStringLiteral("arrow-forward"), Theme::ink));
    if (auto *next = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_nextmonth")))
        next->setIcon(
            Icons::icon(rtl ? QStringLiteral("arrow-forward") : QStringLiteral("arrow-back"), Theme::ink));
    dialog->content()->addWidget(calendar);
    auto *cancel = Buttons::text(QStringLiteral("إلغاء"), dialog);
    auto *choose = Buttons::filled(QStringLiteral("اختيار"), dialog);
    dialog->buttons()->addWidget(cancel);
    dialog->buttons()->addWidget(choose);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(choose, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    QPointer<QCalendarWidget> guard(calendar);
    const int result = co_await showDialog(dialog);
    if (result != QDialog::Accepted || !guard)
        co_return std::nullopt;
    co_return guard->selectedDate();
}
