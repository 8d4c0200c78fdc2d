/*
 * Shows one exam for editing: its kind and date, six summary cards, the web chart and the notes.
 * load() reads the exam and builds the widgets, and startChart() borrows the chart and sends it
 * the teeth once the page is shown. Changes come back through received(), which refreshes the
 * cards and leaves the grid waiting for a delayed write; notes wait in the same way, while kind
 * and date are saved at once. Whatever is waiting is flushed before a deletion, at a session's end
 * and in the destructor. The deleted flag turns later edits away.
 */
#include "perio_screen.h"

#include "buttons.h"
#include "card.h"
#include "confirm.h"
#include "date_field.h"
#include "desk.h"
#include "dropdown.h"
#include "field.h"
#include "isolate.h"
#include "page_stack.h"
#include "perio_card.h"
#include "perio_data.h"
#include "perio_page.h"
#include "print.h"
#include "spinner.h"
#include "text.h"
#include "theme.h"
#include "time_text.h"
#include "toast.h"
#include "web/web_component.h"
#include "web/web_warm.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QJsonValue>
#include <QPageLayout>
#include <QPageSize>
#include <QSessionManager>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

struct CardSpec
{
    const char16_t *label;
    const char *key;
    const char16_t *unit;
    const char16_t *range = nullptr; // a range of numbers in the label, at its %1
};

// The order here is the order of the cards on screen. Each key is both the card's name for card()
// and the key its figure is read under in the summaries, so it must match the stored one.
const CardSpec cardSpecs[] = {
    { u"متوسط عمق الجيب", "pd", u" ملم" },   { u"متوسط مستوى الارتباط", "cal", u" ملم" },
    { u"النزف عند السبر", "bop", u"%" },     { u"البلاك", "plaque", u"%" },
    { u"مواقع %1 ملم", "pd4", u"", u"4–5" }, { u"مواقع 6 ملم فأكثر", "pd6", u"" },
};

// A card's label; its range stands as an isolate, so that it reads 4–5 and not 5–4.
QString cardLabel(const CardSpec &spec)
{
    const QString label = QString::fromUtf16(spec.label);
    // Only a label with a range goes through arg(), since Qt logs a warning when arg() finds no
    // placeholder to replace.
    return spec.range ? label.arg(isolate(QString::fromUtf16(spec.range))) : label;
}

// An input of the header without its own label.
void hideEmptyLabels(QWidget *input)
{
    // Goes by the labels' text at the moment of the call, so it must run once the input is built;
    // a label filled later would stay hidden.
    for (Text *label : input->findChildren<Text *>()) {
        if (label->text().isEmpty())
            label->hide();
    }
}

QString kindOf(const Row &exam)
{
    const QString kind = s(exam.value(QStringLiteral("kind")));
    // An unknown or missing kind is shown as "initial" so that the dropdown has a valid choice.
    // The stored row keeps its value until the user picks another.
    return PerioWork::kindLabel(kind).isEmpty() ? QStringLiteral("initial") : kind;
}

} // namespace

// The base class needs these widgets in its constructor call, before this class's own members
// exist. The struct carries them through the delegating constructor, so that both the base and the
// members get the same pointers.
struct PerioScreen::Parts
{
    QStackedWidget *body = new QStackedWidget;
    QWidget *actions = new QWidget;
};

PerioScreen::PerioScreen(Clinic &clinic, const QString &examId, QWidget *parent)
    : PerioScreen(clinic, examId, new Parts, parent)
{ }

PerioScreen::PerioScreen(Clinic &clinic, const QString &examId, Parts *parts, QWidget *parent)
    : DeskPage(QStringLiteral("مخطط اللثة"), parts->body, { .actions = { parts->actions }, .back = true },
               parent)
    , m_clinic(clinic.desk)
    , m_examId(examId)
    , m_body(parts->body)
    , m_actions(parts->actions)
{
    // Frees only the carrier; the two widgets live on, and their pointers have been copied into
    // the members above.
    delete parts;
    setObjectName(QStringLiteral("perioScreen"));
    m_actions->hide();
    auto *waiting = new QWidget;
    auto *centre = new QVBoxLayout(waiting);
    centre->addWidget(new Spinner(28, Theme::ink, waiting), 0, Qt::AlignCenter);
    m_body->addWidget(waiting);

    // Each change starts this timer over, so it fires after a pause, while the deadline timer runs
    // on from the first unsaved change. Both lead to writeGrid().
    m_gridTimer.setSingleShot(true);
    m_gridTimer.setTimerType(Qt::PreciseTimer);
    m_gridDeadline.setSingleShot(true);
    m_gridDeadline.setTimerType(Qt::PreciseTimer);
    m_notesTimer.setSingleShot(true);
    m_notesTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_gridTimer, &QTimer::timeout, this, &PerioScreen::writeGrid);
    connect(&m_gridDeadline, &QTimer::timeout, this, &PerioScreen::writeGrid);
    connect(&m_notesTimer, &QTimer::timeout, this, &PerioScreen::writeNotes);
    // A log-out asks for the data first; the program may not be given the time to quit.
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, &PerioScreen::flushSaves);
    load();
}

PerioScreen::~PerioScreen()
{
    // However the page goes (back, Esc, a lock, another member, quitting), nothing typed is lost.
    m_closing = true;
    flushSaves();
    // The shell's warm chart waits for the next exam, cleared of this one.
    WarmComponents::giveBack(m_component);
}

PerioCard *PerioScreen::card(const QString &key) const
{
    // Gives null for an unknown key, and for every key until load() has built the cards.
    for (PerioCard *card : m_cards) {
        if (card->key() == key)
            return card;
    }
    return nullptr;
}

void PerioScreen::load()
{
    const std::optional<Row> exam = PerioWork::exam(m_clinic, m_examId);
    if (!exam)
        return; // stays on the loading indicator; the back button still closes it
    // A patient that is not found becomes an empty row, so the page still opens, with a blank
    // name.
    m_patient = m_clinic.patient(s(exam->value(QStringLiteral("patient_id")))).value_or(Row {});
    const std::optional<Row> previous = PerioWork::previousExam(m_clinic, *exam);
    // Stays unset when there is no earlier exam; showSummary() then gives the cards no value to
    // compare with.
    if (previous)
        m_previous = PerioWork::_json(previous->value(QStringLiteral("summary")));
    m_summary = PerioWork::_json(exam->value(QStringLiteral("summary")));
    // From here on the exam counts as loaded: startChart(), print() and deleteExam() do nothing
    // while this is unset.
    m_exam = exam;

    setSubtitle(s(m_patient.value(QStringLiteral("name"))) + QStringLiteral(" — ملف ")
                + isolate(QString::number(i(m_patient.value(QStringLiteral("file_no"))))));

    // The header's actions.
    auto *actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(10);
    Dropdown::Options kinds;
    for (const auto &[key, label] : PerioWork::kinds())
        kinds.append({ key, label });
    m_kind = new Dropdown({}, kindOf(*m_exam), kinds, [this](const QVariant &value) {
        if (m_deleted)
            return;
        try {
            // The save comes first because it may throw; m_exam then keeps the kind that is really
            // stored.
            PerioWork::saveKind(m_clinic, m_examId, value.toString());
            m_exam->insert(QStringLiteral("kind"), value.toString());
        } catch (const std::exception &e) {
            failed(QStringLiteral("تعذّر حفظ نوع الفحص: "), e);
        }
    });
    hideEmptyLabels(m_kind);
    actions->addWidget(m_kind, 0, Qt::AlignVCenter);
    m_date = new DateField({}, { .last = QDate::fromString(today(), Qt::ISODate) });
    m_date->setFixedWidth(170);
    // Filled before the changed signal is connected, so that showing the stored date does not
    // count as an edit and write it back.
    m_date->setText(s(m_exam->value(QStringLiteral("examined_on"))));
    hideEmptyLabels(m_date);
    connect(m_date, &DateField::changed, this, [this](const QString &text) {
        try {
            // Text that does not read as a date makes saveDate() return false, and m_exam keeps
            // the last saved date, which the print job's name uses.
            if (!m_deleted && PerioWork::saveDate(m_clinic, m_examId, text))
                m_exam->insert(QStringLiteral("examined_on"), text);
        } catch (const std::exception &e) {
            failed(QStringLiteral("تعذّر حفظ تاريخ الفحص: "), e);
        }
    });
    actions->addWidget(m_date, 0, Qt::AlignVCenter);
    QPushButton *printButton = Buttons::outlined(QStringLiteral("طباعة"));
    Buttons::setIcon(printButton, QStringLiteral("print"), Theme::ink);
    connect(printButton, &QPushButton::clicked, this, &PerioScreen::print);
    actions->addWidget(printButton, 0, Qt::AlignVCenter);
    QToolButton *remove = Buttons::icon(QStringLiteral("delete"), QStringLiteral("حذف الفحص"));
    remove->setObjectName(QStringLiteral("perioDelete"));
    connect(remove, &QToolButton::clicked, this, [this] { deleteExam(); });
    actions->addWidget(remove, 0, Qt::AlignVCenter);
    m_actions->show();

    // The body: figures, the chart, the notes.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *cards = new QHBoxLayout;
    cards->setSpacing(10);
    for (const CardSpec &spec : cardSpecs) {
        auto *card = new PerioCard(cardLabel(spec), QString::fromLatin1(spec.key),
                                   QString::fromUtf16(spec.unit), content);
        m_cards << card;
        cards->addWidget(card, 1);
    }
    column->addLayout(cards);

    m_frame = new Card(content, 10);
    auto *inFrame = new QVBoxLayout(m_frame);
    inFrame->setContentsMargins(1, 1, 1, 1);
    column->addWidget(m_frame, 1);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(16);
    m_notes = new Field(QStringLiteral("ملاحظات"),
                        { .hint = QStringLiteral("التشخيص، المرحلة والدرجة، الخطة…"), .multiline = true });
    m_notes->setText(s(m_exam->value(QStringLiteral("notes"))));
    connect(m_notes, &Field::changed, this, [this](const QString &text) {
        if (m_deleted)
            return;
        // The text is kept beside the flag, and the timer starts over with each change, so a run
        // of typing ends in one write of the latest text.
        m_notesPending = true;
        m_notesText = text;
        m_notesTimer.start(notesDelayMs);
    });
    bottom->addWidget(m_notes, 1, Qt::AlignTop);
    auto *help = new Text(
        QStringLiteral("اكتب العمق وينتقل المؤشر وحده إلى الموقع التالي. في خانة العمق: b أو . "
                       "تسجّل نزفاً، وp تسجّل بلاكاً. حافة اللثة بالسالب للانحسار (مثلاً \u200E-2\u200E). "
                       "كل شيء يُحفظ على هذا الجهاز أثناء الكتابة ويُرسل مع المزامنة."),
        ts(12.5, { .c = Theme::secondary }), content);
    help->setMode(Text::Mode::Wrap);
    help->setFixedWidth(340);
    bottom->addWidget(help, 0, Qt::AlignTop);
    column->addLayout(bottom);

    m_body->addWidget(content);
    m_body->setCurrentWidget(content);
    showSummary();
    // When called from the constructor the page is not visible yet and showEvent() starts the
    // chart; this covers a page that is already showing.
    if (isVisible())
        startChart();
}

void PerioScreen::showEvent(QShowEvent *event)
{
    DeskPage::showEvent(event);
    startChart();
}

// The chart is the shell's warm one when it is free (its page loaded), so that the exam's
// teeth are all it waits for; the page is in its shell by the time it first shows.
void PerioScreen::startChart()
{
    // showEvent() comes again each time the page is shown, so a chart already borrowed must not be
    // borrowed or sent its teeth a second time.
    if (m_component || !m_exam || m_deleted)
        return;
    m_component = WarmComponents::borrow(PerioPage::kindName(), PerioPage::kind(), m_frame);
    m_frame->layout()->addWidget(m_component);
    m_component->show();
    // Connected before the teeth are sent, so that the "mounted" answer cannot be missed.
    connect(m_component, &WebComponent::received, this, &PerioScreen::received);
    // An exam without stored teeth gives an empty map, which goes out as an empty object and
    // mounts a blank chart.
    const QVariantMap teeth = PerioWork::_json(m_exam->value(QStringLiteral("teeth")));
    m_component->send(QStringLiteral("teeth"), { QJsonObject::fromVariantMap(teeth) });
}

void PerioScreen::showSummary()
{
    for (PerioCard *card : std::as_const(m_cards)) {
        card->setValue(PerioWork::figure(m_summary, card->key()));
        // Without an earlier exam, or without this figure in it, the card is told there is no
        // previous value; a zero would look like a measured one.
        card->setPrevious(m_previous ? PerioWork::figure(*m_previous, card->key()) : std::nullopt);
    }
}

void PerioScreen::received(const QString &name, const QJsonArray &values)
{
    if (name == QLatin1String("mounted")) {
        m_mounted = true;
        Q_EMIT mounted();
    } else if (name == QLatin1String("change")) {
        // Only the whole teeth object with its summary (an object, or null) is kept.
        if (values.size() < 2 || m_deleted || !values.at(0).isObject()
            || !(values.at(1).isObject() || values.at(1).isNull()))
            return;
        const std::optional<QVariantMap> summary
            = values.at(1).isObject() ? std::optional(values.at(1).toObject().toVariantMap()) : std::nullopt;
        // A null summary empties the cards rather than leaving figures that no longer belong to
        // the teeth.
        m_summary = summary.value_or(QVariantMap {});
        showSummary();
        // Each change carries the whole grid, so it simply replaces one still waiting and nothing
        // is merged.
        m_grid = GridSave { values.at(0).toObject().toVariantMap(), summary };
        m_gridTimer.start(gridDelayMs);
        // Steady typing never pauses long enough for the delay: the first change not yet
        // saved sets the latest moment of the write.
        if (!m_gridDeadline.isActive())
            m_gridDeadline.start(gridMaxWaitMs);
    } else if (name == QLatin1String("head") && m_printing) {
        // Cleared at once, so that one request prints once and a further "head" message is
        // ignored. Printing waits for this answer because the header must be in the page before it
        // is rendered.
        m_printing = false;
        // The same A4 landscape with 10 mm margins that the page's own print style asks for;
        // change both together.
        const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                 QPageLayout::Millimeter);
        m_component->print(layout,
                           printJobName(QStringLiteral("مخطط اللثة"),
                                        s(m_patient.value(QStringLiteral("name"))),
                                        parseDate(m_exam->value(QStringLiteral("examined_on")))));
    }
}

void PerioScreen::writeGrid()
{
    // Both timers stop, whichever of them fired, so that the other does not call again for the
    // same data and the next change begins a new deadline.
    m_gridTimer.stop();
    m_gridDeadline.stop();
    if (!m_grid)
        return;
    // Taken out before the save, so that m_grid can only be filled again by a newer change. After
    // a failure the old grid goes back only if that has not happened, since it would overwrite
    // newer data.
    GridSave save = *std::exchange(m_grid, std::nullopt);
    try {
        PerioWork::saveGrid(m_clinic, m_examId, save.teeth, save.summary);
    } catch (const std::exception &e) {
        // The chart keeps its data and the save stays pending: the next change or leaving
        // the page writes it again.
        if (!m_grid)
            m_grid = std::move(save);
        failed(QStringLiteral("تعذّر حفظ مخطط اللثة: "), e);
    }
}

void PerioScreen::writeNotes()
{
    m_notesTimer.stop();
    if (!m_notesPending)
        return;
    // Lowered before the save and raised again on failure, so a failed text is still pending for
    // the next flush.
    m_notesPending = false;
    try {
        PerioWork::saveNotes(m_clinic, m_examId, m_notesText);
    } catch (const std::exception &e) {
        m_notesPending = true; // the text stays in the field and is written again
        failed(QStringLiteral("تعذّر حفظ الملاحظات: "), e);
    }
}

void PerioScreen::failed(const QString &what, const std::exception &error)
{
    const QString message = what + QString::fromUtf8(error.what());
    if (m_closing) // the page is going: nobody is left to read a toast
        qWarning("%s", qUtf8Printable(message));
    else
        toast(this, message, true);
}

// Writes without waiting for the timers. Calling it again is harmless, as both writers return when
// nothing is pending.
void PerioScreen::flushSaves()
{
    writeGrid();
    writeNotes();
}

void PerioScreen::print()
{
    // The header travels through the web page, so printing needs a chart that has been borrowed
    // and is ready.
    if (!m_exam || !m_component || !m_component->isReady())
        return;
    PerioWork::Head head;
    head.workspace = m_clinic.desk.wsName();
    head.patientName = s(m_patient.value(QStringLiteral("name")));
    head.fileNo = i(m_patient.value(QStringLiteral("file_no")));
    // Taken from the inputs and the live summary rather than the stored row, so that the print
    // shows what is on screen, including changes not yet written.
    head.kind = PerioWork::kindLabel(m_kind->value().toString());
    head.date = m_date->text();
    head.doctor = m_clinic.desk.userName();
    head.summary = m_summary;
    head.notes = m_notes->text();
    // Set before sending, because received() accepts the "head" answer only while this is true.
    m_printing = true;
    m_component->send(QStringLiteral("head"), { PerioWork::headHtml(head) });
}

QCoro::Task<void> PerioScreen::deleteExam()
{
    if (!m_exam || m_deleted)
        co_return;
    QPointer<PerioScreen> self(this);
    QCoro::Task<bool> asking
        = confirm(this, QStringLiteral("حذف فحص اللثة هذا؟"),
                  QStringLiteral("يُحذف الفحص بكل أرقامه من ملف المريض."), QStringLiteral("حذف"), true);
    const bool sure = co_await std::move(asking);
    // The page may be destroyed while the question is open, so the guard is tested before any
    // member is read. The flag is tested again because another deletion may have finished in the
    // meantime.
    if (!self || !sure || m_deleted)
        co_return;
    // What is pending goes in first; after the removal nothing writes the exam again.
    flushSaves();
    try {
        PerioWork::remove(m_clinic, m_examId);
    } catch (const std::exception &e) {
        toast(this, QStringLiteral("تعذّر حذف الفحص: ") + QString::fromUtf8(e.what()), true);
        // After a failed removal the flag stays false, so the page remains open and can still be
        // edited.
        co_return;
    }
    m_deleted = true;
    close();
}

void PerioScreen::close()
{
    PageStack *stack = PageStack::of(this);
    // Pops only when this page is on top; otherwise the stack would drop a different page.
    if (stack && stack->top() == this)
        stack->pop();
}
