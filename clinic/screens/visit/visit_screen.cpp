#include "visit_screen.h"

#include "buttons.h"
#include "chart_place.h"
#include "clinic/repo.h"
#include "clinic/screens/billing/charge_dialog.h"
#include "clinic/screens/billing/save_failure_data.h"
#include "clinic/screens/dental/dental_slot.h"
#include "clinic/screens/page_actions.h"
#include "clinic/screens/printing.h"
#include "clinic/screens/report/new_medical_report.h"
#include "clock.h"
#include "date_field.h"
#include "field.h"
#include "panel.h"
#include "previous_visits.h"
#include "resume_later.h"
#include "rx_row.h"
#include "spinner.h"
#include "text.h"
#include "theme.h"
#include "toast.h"
#include "visit_parts.h"
#include "vitals_grid.h"

#include <utility>

#include <QApplication>
#include <QCoroTimer>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("المعاينة");

// A scroll area in parent around content.
QScrollArea *scrolling(QWidget *content, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setWidget(content);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A click on the page's empty parts (or a line's remove button) leaves the focus where it
    // is, and Tab goes from input to input without a stop on the area.
    area->setFocusPolicy(Qt::NoFocus);
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return area;
}

// The editing widget inside a field: its line or its text area.
QWidget *editorOf(Field *field)
{
    return field ? field->input() : nullptr;
}

// A key that may move the focus to a part of the page or act on the whole page, rather than
// edit the text where it is typed.
bool movesOrActs(const QKeyEvent *key)
{
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return true;
    switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F35;
    }
}

} // namespace

// Resumes a request that came while a save ran, once that save has ended (from the event
// loop, so that nothing runs inside the save or the page's destruction).
struct VisitScreen::SaveEnd
{
    VisitScreen *screen;

    bool await_ready() const noexcept { return !screen->m_saving; }
    void await_suspend(std::coroutine_handle<> handle) { screen->m_waiters.push_back(handle); }
    void await_resume() const noexcept { }
};

VisitScreen::VisitScreen(Clinic &clinic, const QString &visitId, QWidget *parent)
    : VisitScreen(clinic, visitId, new QWidget, parent)
{ }

VisitScreen::VisitScreen(Clinic &clinic, const QString &visitId, QWidget *actions, QWidget *parent)
    : DeskPage(kTitle, new QWidget, PageActions::withActions(actions), parent)
    , m_clinic(clinic)
    , m_visitId(visitId)
    , m_actions(actions)
{
    setObjectName(QStringLiteral("visitScreen"));
    auto *row = new QHBoxLayout(m_actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_report = PageActions::add(m_actions, QStringLiteral("تقرير طبي"), QStringLiteral("document"));
    m_invoice = PageActions::add(m_actions, QStringLiteral("فاتورة"), QStringLiteral("receipt"));
    m_print = PageActions::add(m_actions, QStringLiteral("طباعة الوصفة"), QStringLiteral("print"));
    m_save = PageActions::add(m_actions, QStringLiteral("حفظ  Ctrl+S"), {});
    m_finish
        = PageActions::add(m_actions, QStringLiteral("إنهاء المعاينة"), QStringLiteral("check-white"), true);
    for (QPushButton *button : { m_report, m_invoice, m_print, m_save, m_finish })
        button->setFocusPolicy(Qt::NoFocus);
    m_actions->hide();
    connect(m_report, &QPushButton::clicked, this, [this] { report(); });
    connect(m_invoice, &QPushButton::clicked, this, [this] { charge(); });
    connect(m_print, &QPushButton::clicked, this, [this] { print(); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(false); });
    connect(m_finish, &QPushButton::clicked, this, [this] { save(true); });

    m_saveKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this, nullptr, nullptr,
                              Qt::WidgetWithChildrenShortcut);
    m_saveKey->setEnabled(false);
    connect(m_saveKey, &QShortcut::activated, this, [this] { save(false); });

    m_parts = new VisitParts(this);
    connect(m_parts, &VisitParts::completed, this, [this] {
        // Keys no longer need watching; the dental chart's focus still does.
        if (!m_dental)
            qApp->removeEventFilter(this);
        Q_EMIT completed();
    });

    m_pages = new QStackedLayout(child());
    auto *waiting = new QWidget;
    auto *center = new QVBoxLayout(waiting);
    center->addWidget(new Spinner(26, Theme::primary, waiting), 0, Qt::AlignCenter);
    m_pages->addWidget(waiting);

    try {
        load();
    } catch (const std::exception &) {
        // An unreadable store keeps the page waiting, like a missing visit; the user goes back.
    }
}

VisitScreen::~VisitScreen()
{
    // Requests that wait for a save end now; they find the page gone.
    for (std::coroutine_handle<> handle : m_waiters)
        resumeLater(handle);
}

void VisitScreen::load()
{
    VisitRecord record = VisitRecord::load(m_clinic, m_visitId);
    if (!record.loaded())
        return; // a missing visit or patient keeps the page waiting
    const bool first = !m_record.loaded();
    m_record = std::move(record);
    if (!m_body)
        build();
    fill();
    if (first && s(m_record.visit->value(QStringLiteral("status"))) == QStringLiteral("open")
        && m_fields.value(QStringLiteral("complaint"))->text().isEmpty()) {
        QPointer<QWidget> complaint = editorOf(m_fields.value(QStringLiteral("complaint")));
        QMetaObject::invokeMethod(
            this,
            [complaint] {
                if (complaint)
                    complaint->setFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
    }
}

void VisitScreen::build()
{
    // The body joins the page before its parts are made and measured: the application's style
    // sheet then styles each part once, as it joins, instead of styling the measured parts again
    // when the finished body joins the page.
    m_body = new QWidget;
    m_pages->addWidget(m_body);
    auto *columns = new QHBoxLayout(m_body);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(sideGap);
    // Likewise the main column stands in its scroll area before it is filled.
    auto *main = new QWidget;
    columns->addWidget(scrolling(main, m_body), 3);
    buildMain(main);

    // The previous visits' column keeps its place until they come.
    m_side = scrolling(new QWidget, m_body);
    m_side->setFixedWidth(320);
    columns->addWidget(m_side);
    placePrevious();

    m_body->installEventFilter(this);
    m_pages->setCurrentWidget(m_body);
    m_actions->show();
    m_saveKey->setEnabled(true);

    // A key that needs a part not built yet builds the rest first.
    qApp->installEventFilter(this);
    m_parts->add([this] {
        try {
            buildChart();
        } catch (const std::exception &) {
            // An unreadable chart leaves the visit without it, as a chart the slot does not make.
        }
        if (m_chartPlace)
            m_chartPlace->giveWayTo(nullptr, m_mainColumn);
    });
    m_parts->add([this] { buildPrevious(); });
    m_parts->add([this] { buildRx(); });
}

bool VisitScreen::isComplete() const
{
    return m_parts->isComplete();
}

void VisitScreen::completeNow() const
{
    m_parts->completeNow();
}

void VisitScreen::buildChart()
{
    if (!m_chartPlace)
        return; // no dental chart on this page
    QWidget *main = m_mainColumn->parentWidget();
    m_dental = DentalSlot::chart(m_clinic, *m_record.patient, m_visitId, main);
    if (!m_dental)
        return;
    m_dental->setFocusPolicy(Qt::NoFocus);
    // Under the allergy band, above the panels: in the place kept for it.
    m_chartPlace->giveWayTo(m_dental, m_mainColumn);
    m_dental->show();
    // The chart follows the store; its redraws must never pull the focus away from what is
    // being typed here.
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && isAncestorOf(now) && !(m_dental && m_dental->isAncestorOf(now)))
            m_lastFocus = now;
    });
    orderTabs();
    placePrevious();
}

void VisitScreen::buildPrevious()
{
    m_previous = new PreviousVisits;
    m_previous->setVisits(m_record.previous);
    if (m_side->isHidden()) {
        m_mainColumn->insertWidget(m_mainColumn->count() - 1, m_previous);
    } else {
        m_side->setWidget(m_previous);
        m_previous->setAutoFillBackground(false);
    }
    m_previous->show();
    placePrevious();
}

void VisitScreen::buildRx()
{
    QWidget *panel = rxPanel();
    m_mainColumn->insertWidget(m_mainColumn->indexOf(m_story) + 1, panel);
    fillRx();
    noteRead();
    panel->show();
}

void VisitScreen::buildMain(QWidget *main)
{
    auto *column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 4, 8);
    column->setSpacing(16);

    m_allergy = new QWidget(main);
    m_allergy->setObjectName(QStringLiteral("allergyBand"));
    m_allergy->setAttribute(Qt::WA_StyledBackground);
    m_allergy->setStyleSheet(QStringLiteral("#allergyBand { background: %1; border-radius: 8px; }")
                                 .arg(Theme::css(Theme::errorTint)));
    auto *band = new QHBoxLayout(m_allergy);
    band->setContentsMargins(14, 10, 14, 10);
    m_allergyText = new Text({}, ts(14, { .c = Theme::danger, .w = 600 }), m_allergy);
    m_allergyText->setMode(Text::Mode::Wrap);
    band->addWidget(m_allergyText);
    m_allergy->hide();
    column->addWidget(m_allergy);
    if (m_clinic.has(QStringLiteral("dental")) && DentalSlot::isSet())
        column->addWidget(m_chartPlace = new ChartPlace(main));

    column->addWidget(vitalsPanel());
    m_story = storyPanel();
    column->addWidget(m_story);
    column->addStretch(1);
    m_mainColumn = column;
}

void VisitScreen::placePrevious()
{
    if (!m_side || !m_mainColumn)
        return;
    // In a small window the previous visits fold under the main column, which then keeps the
    // whole width for its inputs and the chart; so they do as well where the main column
    // beside them would be narrower than its content needs (a dental chart whose faces must
    // stay large enough to tap).
    const int besideRoom = m_body->width() - m_side->width() - sideGap - scrollBarRoom;
    const int mainNeeds = m_mainColumn->parentWidget()->minimumSizeHint().width();
    const bool fold = width() < foldWidth || (m_body->width() > 0 && mainNeeds > besideRoom);
    if (!m_previous) {
        m_side->setVisible(!fold);
        return;
    }
    const bool folded = m_side->widget() != m_previous;
    if (fold == folded)
        return;
    if (fold) {
        m_side->takeWidget();
        m_side->hide();
        m_mainColumn->insertWidget(m_mainColumn->count() - 1, m_previous);
    } else {
        m_mainColumn->removeWidget(m_previous);
        m_side->setWidget(m_previous);
        m_side->show();
    }
    m_previous->show();
}

void VisitScreen::resizeEvent(QResizeEvent *event)
{
    DeskPage::resizeEvent(event);
    placePrevious();
}

Field *VisitScreen::addField(const QString &key, Field *field)
{
    field->setObjectName(key);
    m_fields.insert(key, field);
    return field;
}

QWidget *VisitScreen::vitalsPanel()
{
    static const QList<QPair<QString, QString>> vitals = {
        { QStringLiteral("bp_sys"), QStringLiteral("الضغط الانقباضي") },
        { QStringLiteral("bp_dia"), QStringLiteral("الانبساطي") },
        { QStringLiteral("pulse"), QStringLiteral("النبض") },
        { QStringLiteral("temp"), QStringLiteral("الحرارة") },
        { QStringLiteral("spo2"), QStringLiteral("الأكسجة %") },
        { QStringLiteral("weight"), QStringLiteral("الوزن كغ") },
        { QStringLiteral("sugar"), QStringLiteral("السكر") },
    };
    auto *content = new VitalsGrid;
    for (const auto &[key, label] : vitals) {
        FieldOptions options;
        options.number = true;
        Field *field = addField(key, new Field(label, options, content));
        field->setMinimumWidth(44);
        content->add(field);
    }
    return new Panel(QStringLiteral("العلامات الحيوية"), content);
}

QWidget *VisitScreen::storyPanel()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const auto text = [&](const QString &key, const QString &label, int lines) {
        FieldOptions options;
        options.lines = lines;
        options.multiline = true;
        return addField(key, new Field(label, options, content));
    };
    column->addWidget(text(QStringLiteral("complaint"), QStringLiteral("الشكوى"), 1));
    column->addWidget(text(QStringLiteral("illness"), QStringLiteral("القصة المرضية"), 2));
    column->addWidget(text(QStringLiteral("examination"), QStringLiteral("الفحص السريري"), 3));
    column->addWidget(text(QStringLiteral("diagnosis"), QStringLiteral("التشخيص"), 1));
    column->addWidget(text(QStringLiteral("plan"), QStringLiteral("الخطة والتوصيات"), 2));

    // The picker's range and opening day are taken when the page is built.
    const QDateTime now = Clock::now().toLocalTime();
    DateFieldOptions dates;
    dates.first = now.addSecs(-86'400).date();
    dates.last = now.addSecs(63'072'000).date();
    dates.initial = now.addSecs(604'800).date();
    m_followUp = new DateField(QStringLiteral("موعد المراجعة"), dates, content);
    m_followUp->setObjectName(QStringLiteral("follow_up_on"));
    auto *last = new QHBoxLayout;
    last->setSpacing(12);
    last->addWidget(m_followUp, 1);
    last->addWidget(text(QStringLiteral("private_notes"), QStringLiteral("ملاحظات خاصة بالطبيب"), 1), 2);
    column->addLayout(last);
    return new Panel(QStringLiteral("القصة والفحص"), content);
}

QWidget *VisitScreen::rxPanel()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(8);
    column->addLayout(m_rowsLayout);

    m_addDrug = Buttons::outlined(QStringLiteral("إضافة دواء"), content);
    Buttons::setIcon(m_addDrug, QStringLiteral("medication"), Theme::text);
    connect(m_addDrug, &QPushButton::clicked, this, &VisitScreen::newLine);
    column->addWidget(m_addDrug, 0, Qt::AlignLeading);
    column->addWidget(
        addField(QStringLiteral("rx_notes"), new Field(QStringLiteral("ملاحظات الوصفة"), {}, content)));

    QPushButton *addLine = Buttons::text(QStringLiteral("سطر"));
    Buttons::setIcon(addLine, QStringLiteral("plus"), Theme::text);
    addLine->setFocusPolicy(Qt::NoFocus);
    connect(addLine, &QPushButton::clicked, this, &VisitScreen::newLine);
    return new Panel(QStringLiteral("الوصفة"), content, addLine);
}

void VisitScreen::fill()
{
    const Row &visit = *m_record.visit;
    const Row &patient = *m_record.patient;
    setTitle(s(patient.value(QStringLiteral("name"))));
    setSubtitle(VisitRecord::subtitle(visit, patient));

    const QString allergies = s(patient.value(QStringLiteral("allergies"))).trimmed();
    m_allergyText->setText(QStringLiteral("⚠ تحسس: ") + allergies);
    m_allergy->setVisible(!allergies.isEmpty());

    for (const QString &key : VisitRecord::textKeys())
        m_fields.value(key)->setText(s(visit.value(key)));
    m_followUp->setText(VisitRecord::followUpShown(visit.value(QStringLiteral("follow_up_on"))));
    const QVariantMap vitals = Clinic::vitals(visit.value(QStringLiteral("vitals")));
    for (const QString &key : VisitRecord::vitalKeys())
        m_fields.value(key)->setText(s(vitals.value(key)));
    fillRx();
    orderTabs();

    if (m_previous)
        m_previous->setVisits(m_record.previous);
    updateActions();
    m_loaded = draft();
}

void VisitScreen::fillRx()
{
    if (!m_rowsLayout)
        return;
    m_fields.value(QStringLiteral("rx_notes"))
        ->setText(m_record.prescription ? s(m_record.prescription->value(QStringLiteral("notes")))
                                        : QString());
    QList<std::shared_ptr<RxLineDraft>> lines;
    for (const Row &line : m_record.lines)
        lines << RxLineDraft::from(line);
    setLines(lines);
}

void VisitScreen::noteRead()
{
    const QMap<QString, QString> shown = draft();
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        if (!m_loaded.contains(it.key()))
            m_loaded.insert(it.key(), it.value());
    }
}

void VisitScreen::setLines(const QList<std::shared_ptr<RxLineDraft>> &lines)
{
    // The rows that are there take the new lines in order (a reload gives new line objects
    // each time); the rest are added or removed.
    while (m_rows.size() > lines.size())
        delete m_rows.takeLast();
    for (qsizetype k = 0; k < lines.size(); ++k) {
        if (k < m_rows.size())
            m_rows.at(k)->setLine(lines.at(k));
        else
            addRow(lines.at(k));
    }
    m_addDrug->setVisible(m_rows.isEmpty());
    orderTabs();
}

RxRow *VisitScreen::addRow(const std::shared_ptr<RxLineDraft> &line)
{
    auto *row = new RxRow(m_clinic, line);
    row->onRemove = [this, row] { removeRow(row); };
    m_rowsLayout->addWidget(row);
    m_rows << row;
    return row;
}

void VisitScreen::newLine()
{
    RxRow *row = addRow(std::make_shared<RxLineDraft>());
    m_addDrug->setVisible(false);
    orderTabs();
    // A new line is ready for typing.
    QPointer<QWidget> name = row->nameEdit();
    QMetaObject::invokeMethod(
        this,
        [name] {
            if (name)
                name->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

void VisitScreen::removeRow(RxRow *row)
{
    const qsizetype at = m_rows.indexOf(row);
    if (at < 0)
        return;
    m_rows.removeAt(at);
    row->hide();
    row->deleteLater();
    m_addDrug->setVisible(m_rows.isEmpty());
    orderTabs();
}

void VisitScreen::orderTabs()
{
    QList<QWidget *> order;
    // The chart's inputs come before the vital signs, as the chart stands above them, however
    // late it was built.
    if (m_dental) {
        QWidget *before = editorOf(m_fields.value(VisitRecord::vitalKeys().first()))->previousInFocusChain();
        while (before && m_dental->isAncestorOf(before))
            before = before->previousInFocusChain();
        for (QWidget *widget = window()->nextInFocusChain(); widget != window();
             widget = widget->nextInFocusChain()) {
            if (m_dental->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus))
                order << widget;
        }
        if (!order.isEmpty() && before)
            QWidget::setTabOrder(before, order.first());
    }
    for (const QString &key : VisitRecord::vitalKeys())
        order << editorOf(m_fields.value(key));
    for (const char *key : { "complaint", "illness", "examination", "diagnosis", "plan" })
        order << editorOf(m_fields.value(QLatin1String(key)));
    order << m_followUp->lineEdit() << editorOf(m_fields.value(QStringLiteral("private_notes")));
    for (RxRow *row : std::as_const(m_rows)) {
        order << row->nameEdit() << row->doseEdit() << row->frequencyEdit() << row->durationEdit()
              << row->instructionsEdit();
    }
    // The prescription's inputs once it is built.
    if (m_addDrug)
        order << m_addDrug << editorOf(m_fields.value(QStringLiteral("rx_notes")));
    for (qsizetype k = 1; k < order.size(); ++k)
        QWidget::setTabOrder(order.at(k - 1), order.at(k));
}

QWidget *VisitScreen::input(const QString &key) const
{
    if (!m_body)
        return nullptr;
    if (key == QStringLiteral("follow_up_on"))
        return m_followUp->lineEdit();
    if (!m_fields.contains(key))
        completeNow();
    return editorOf(m_fields.value(key));
}

QString VisitScreen::text(const QString &key) const
{
    if (!m_body)
        return {};
    if (key == QStringLiteral("follow_up_on"))
        return m_followUp->text();
    if (!m_fields.contains(key))
        completeNow();
    Field *field = m_fields.value(key);
    return field ? field->text() : QString();
}

QList<RxRow *> VisitScreen::rows() const
{
    completeNow();
    return m_rows;
}

PreviousVisits *VisitScreen::previousVisits() const
{
    completeNow();
    return m_previous;
}

QWidget *VisitScreen::dentalChart() const
{
    completeNow();
    return m_dental;
}

void VisitScreen::updateActions()
{
    const bool open
        = m_record.visit && s(m_record.visit->value(QStringLiteral("status"))) == QStringLiteral("open");
    m_finish->setVisible(open);
    m_save->setEnabled(!m_saving);
    m_finish->setEnabled(!m_saving);
}

QCoro::Task<bool> VisitScreen::save(bool finish)
{
    if (!m_record.loaded())
        co_return false;
    QPointer<VisitScreen> self(this);
    if (m_saving) {
        SaveEnd ended { this };
        co_await ended;
        co_return self &&m_lastSaveOk;
    }
    m_saving = true;
    updateActions();
    // The buttons show the saving state first; the save itself then reads the inputs, writes
    // and reads back within one turn of the event loop, so nothing typed in between is lost.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self)
        co_return false;
    const bool ok = saveNow(finish);
    endSave(ok);
    if (!ok)
        co_return false;
    toast(this, finish ? QStringLiteral("انتهت المعاينة وحُفظ الملف.") : QStringLiteral("تم الحفظ."));
    if (finish)
        goBack();
    co_return true;
}

bool VisitScreen::saveNow(bool finish)
{
    // What is stored is the whole page.
    completeNow();
    const VisitRecord::FollowUp followUp = VisitRecord::followUp(text(QStringLiteral("follow_up_on")));
    if (!followUp.valid) {
        toast(this, VisitRecord::followUpRefusal, true);
        return false;
    }
    VisitValues values;
    values.complaint = text(QStringLiteral("complaint")).trimmed();
    values.illness = text(QStringLiteral("illness")).trimmed();
    values.examination = text(QStringLiteral("examination")).trimmed();
    values.diagnosis = text(QStringLiteral("diagnosis")).trimmed();
    values.plan = text(QStringLiteral("plan")).trimmed();
    values.privateNotes = text(QStringLiteral("private_notes")).trimmed();
    QMap<QString, QString> vitals;
    for (const QString &key : VisitRecord::vitalKeys())
        vitals.insert(key, text(key));
    values.vitals = VisitRecord::vitalsJson(vitals);
    values.followUpOn = followUp.value;
    QList<RxLine> lines;
    for (RxRow *row : std::as_const(m_rows))
        lines << row->line()->toRow();
    try {
        m_clinic.saveVisit(m_visitId, values);
        m_clinic.prescribe(*m_record.visit, lines, text(QStringLiteral("rx_notes")).trimmed());
        if (finish)
            m_clinic.finishVisit(m_visitId);
        load();
    } catch (const std::exception &failure) {
        toast(this, saveFailure(failure), true);
        return false;
    }
    return true;
}

QMap<QString, QString> VisitScreen::draft() const
{
    QMap<QString, QString> values;
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it)
        values.insert(it.key(), it.value()->text().trimmed());
    if (m_followUp)
        values.insert(QStringLiteral("follow_up_on"), m_followUp->text().trimmed());
    if (m_rowsLayout) {
        QStringList lines;
        for (RxRow *row : m_rows) {
            const RxLine line = row->line()->toRow();
            if (line.name.isEmpty())
                continue; // a line without a name is never stored
            lines << line.drugId << line.name << line.strength << line.form << line.dose << line.frequency
                  << line.duration << line.instructions;
        }
        values.insert(QStringLiteral("rx_lines"), lines.join(QChar(0x1f)));
    }
    return values;
}

bool VisitScreen::hasChanges() const
{
    return m_record.loaded() && draft() != m_loaded;
}

bool VisitScreen::writePending()
{
    completeNow();
    if (!hasChanges())
        return true;
    // At once, within this turn of the event loop: the page may be gone after it.
    return saveNow(false);
}

void VisitScreen::endSave(bool ok)
{
    m_saving = false;
    m_lastSaveOk = ok;
    updateActions();
    const std::vector<std::coroutine_handle<>> waiters = std::exchange(m_waiters, {});
    for (std::coroutine_handle<> handle : waiters) {
        resumeLater(handle);
    }
}

QCoro::Task<void> VisitScreen::print()
{
    QPointer<VisitScreen> self(this);
    QCoro::Task<bool> saving = save(false);
    const bool saved = co_await std::move(saving);
    if (!self || !saved)
        co_return;
    Clinic *clinic = &m_clinic;
    const QString visitId = m_visitId;
    const QPointer<QWidget> context(this);
    try {
        QCoro::Task<void> printing = printPrescription(*clinic, visitId, context);
        co_await std::move(printing);
    } catch (const std::exception &failure) {
        if (self)
            toast(self, saveFailure(failure), true);
    }
}

QCoro::Task<void> VisitScreen::report()
{
    QPointer<VisitScreen> self(this);
    QCoro::Task<bool> saving = save(false);
    const bool saved = co_await std::move(saving);
    if (!self || !saved)
        co_return;
    Clinic *clinic = &m_clinic;
    const Row patient = *m_record.patient;
    const QString visitId = m_visitId;
    QCoro::Task<void> writing = newMedicalReport(this, *clinic, patient, visitId);
    co_await std::move(writing);
}

QCoro::Task<void> VisitScreen::charge()
{
    if (!m_record.loaded())
        co_return;
    const Clinic clinic = m_clinic;
    const Row patient = *m_record.patient;
    ChargeOptions options;
    options.visitId = m_visitId;
    options.apptId = s(m_record.visit->value(QStringLiteral("appointment_id")));
    QCoro::Task<void> charging = chargeDialog(this, clinic, patient, options);
    co_await std::move(charging);
}

bool VisitScreen::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) && !isComplete()
        && watched->isWidgetType() && movesOrActs(static_cast<QKeyEvent *>(event))) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget == this || isAncestorOf(widget))
            completeNow();
    }
    // The body's width decides where the previous visits stand.
    if (watched == m_body && event->type() == QEvent::Resize)
        placePrevious();
    // A programmatic focus grab inside the dental chart (its redraw after a store change)
    // hands the focus back to the input that had it.
    if (event->type() == QEvent::FocusIn && m_dental && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::OtherFocusReason && m_dental->isAncestorOf(widget) && m_lastFocus) {
            QPointer<QWidget> back = m_lastFocus;
            QMetaObject::invokeMethod(
                this,
                [back] {
                    if (back)
                        back->setFocus(Qt::OtherFocusReason);
                },
                Qt::QueuedConnection);
        }
    }
    return DeskPage::eventFilter(watched, event);
}
