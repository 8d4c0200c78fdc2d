/*
 * Shows the pregnancy a patient has now, or how the last one ended, and records its start, changes
 * and end. A Live view runs loadPregnancy() and hands the row to build(), which refills or
 * replaces the body and keeps the row in m_shown, where edit() and end() start. The dialogs never
 * touch the body: their save callbacks write through PregnancyWork, and the new state comes back
 * through the Live view. A callback gives back nothing once it has written, or the text that says
 * why it did not.
 */
#include "pregnancy_panel.h"

#include "buttons.h"
#include "clinic/repo.h"
#include "clock.h"
#include "field.h"
#include "follow_up_dates_data.h"
#include "form_dialog.h"
#include "isolate.h"
#include "live.h"
#include "local_db.h"
#include "pregnancy_data.h"
#include "pregnancy_form.h"
#include "session.h"
#include "stat_card.h"
#include "text.h"
#include "theme.h"
#include "time_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// These object names mark the two kinds of body. build() compares them to decide whether the
// widget it was handed can be refilled or another has to be made.
const QString activeName = QStringLiteral("pregnancyActive");
const QString noneName = QStringLiteral("pregnancyNone");

// The arguments are a pointer and a copied string, so the coroutine holds no reference to a
// caller's temporary. It awaits nothing: the read is done by the time the call returns.
QCoro::Task<std::optional<Row>> loadPregnancy(Clinic *clinic, QString patientId)
{
    co_return PregnancyWork::current(*clinic, patientId);
}

// Only the exact status "ended" closes a pregnancy; a row with any other status text counts as
// running, and no row at all does not.
bool isRunning(const std::optional<Row> &pregnancy)
{
    return pregnancy && s(pregnancy->value(QStringLiteral("status"))) != QLatin1String("ended");
}

// "G2 P1 A0 L1 · Rh +"
QString historyLine(const Row &pregnancy)
{
    const auto count = [&pregnancy](const char *column) {
        return QString::number(i(pregnancy.value(QLatin1String(column))));
    };
    QString line = QStringLiteral("G") + count("gravida") + QStringLiteral(" P") + count("para")
        + QStringLiteral(" A") + count("abortions") + QStringLiteral(" L") + count("living");
    const QString rh = s(pregnancy.value(QStringLiteral("rh")));
    // Without an Rh group the line ends after the living count, so that no bare "Rh" label shows.
    if (!rh.isEmpty())
        line += QStringLiteral(" · Rh ") + rh;
    return line;
}

// "آخر حمل انتهى 2025/03/01 — ولادة طبيعية."
QString endedLine(const Row &pregnancy)
{
    QString line = QStringLiteral("آخر حمل انتهى ")
        + isolate(dateFmt(parseDate(pregnancy.value(QStringLiteral("ended_on")))));
    const QString outcome = s(pregnancy.value(QStringLiteral("outcome")));
    // With no outcome recorded the dash is left out too, and the full stop follows the date
    // directly.
    if (!outcome.isEmpty())
        line += QStringLiteral(" — ") + outcome;
    return line + QLatin1Char('.');
}

// Gives a text button a soft fill through its own style sheet, which replaces any sheet set on it
// before. The fill is the primary colour laid over white at 0.1, and at 0.16 under the pointer;
// the border takes the same colour as the fill, so it does not stand out.
QPushButton *tonalButton(const QString &label, QWidget *parent)
{
    QPushButton *button = Buttons::text(label, parent);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-color: %1; }"
                                         "QPushButton:hover { background: %3; border-color: %3; }")
                              .arg(Theme::css(Theme::overWhite(Theme::primary, 0.1)),
                                   Theme::css(Theme::primary),
                                   Theme::css(Theme::overWhite(Theme::primary, 0.16))));
    return button;
}

// The title bar's "تعديل" and "انتهى الحمل", shown while a pregnancy runs.
QWidget *titleActions()
{
    // Has no parent yet, because it is made as an argument for the Panel base. The constructor
    // finds it and its two buttons again by their object names, which must match there.
    auto *actions = new QWidget;
    actions->setObjectName(QStringLiteral("pregnancyActions"));
    auto *row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    QPushButton *edit = Buttons::text(QStringLiteral("تعديل"), actions);
    edit->setObjectName(QStringLiteral("editPregnancy"));
    QPushButton *end = Buttons::text(QStringLiteral("انتهى الحمل"), actions);
    end->setObjectName(QStringLiteral("endPregnancy"));
    row->addWidget(edit);
    row->addWidget(end);
    return actions;
}

// Builds the frame of a running pregnancy with its texts still empty. drawActive() finds the parts
// by the object names given here, so a name changed in one of the two must change in the other.
QWidget *activeBody()
{
    auto *body = new QWidget;
    body->setObjectName(activeName);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    auto *age
        = new StatCard(QStringLiteral("عمر الحمل"), {}, QStringLiteral("hourglass"), Theme::accent, {}, body);
    age->setObjectName(QStringLiteral("gestationalAge"));
    auto *due = new StatCard(QStringLiteral("الولادة المتوقعة"), {}, QStringLiteral("calendar"),
                             Theme::accent, {}, body);
    due->setObjectName(QStringLiteral("expectedDelivery"));
    tiles->addWidget(age, 1);
    tiles->addWidget(due, 1);
    column->addLayout(tiles);
    auto *history = new Text({}, ts(14, { .w = 500 }), body);
    history->setObjectName(QStringLiteral("obstetricHistory"));
    // The line is made of Latin letters and digits, so it reads left to right even in an Arabic
    // window.
    history->setTextDirection(Qt::LeftToRight);
    column->addWidget(history);
    auto *risks = new Text({}, ts(13.5, { .c = Theme::danger }), body);
    risks->setObjectName(QStringLiteral("riskFactors"));
    risks->setMode(Text::Mode::Wrap);
    column->addWidget(risks);
    return body;
}

// Fills a body made by activeBody(), whether new or reused. Every part is set on each call, blank
// values included, or a reused body would go on showing what the row no longer holds.
void drawActive(QWidget *body, const Row &pregnancy)
{
    const QVariant edd = pregnancy.value(QStringLiteral("edd"));
    // The age is worked out from the expected delivery and the clock at each drawing. When none
    // comes out, the card shows a dash and its earlier note is cleared.
    const std::optional<GestationalAge> age = FollowUpDates::gestationalAge(edd, Clock::now());
    auto *ageCard = body->findChild<StatCard *>(QStringLiteral("gestationalAge"));
    ageCard->setValue(age ? age->text() : QStringLiteral("—"));
    ageCard->setNote(age ? age->note() : QString());
    body->findChild<StatCard *>(QStringLiteral("expectedDelivery"))->setValue(dateFmt(parseDate(edd)));
    body->findChild<Text *>(QStringLiteral("obstetricHistory"))->setText(historyLine(pregnancy));
    const QString risks = s(pregnancy.value(QStringLiteral("risks")));
    auto *riskText = body->findChild<Text *>(QStringLiteral("riskFactors"));
    riskText->setText(QStringLiteral("عوامل خطورة: ") + risks);
    // With no risks the whole line is hidden, since its label would otherwise stand alone.
    riskText->setVisible(!risks.isEmpty());
}

// The save callback of the pregnancy form. An empty pregnancyId comes from a form opened for a new
// pregnancy, a filled one from editing a stored row.
QCoro::Task<std::optional<QString>> savePregnancy(QPointer<PregnancyForm> form, Clinic *clinic,
                                                  QString patientId, QString pregnancyId)
{
    // The QPointer turns null once the form is destroyed, so the inputs are read only while they
    // exist.
    if (!form)
        co_return QStringLiteral("أُغلق النموذج.");
    const std::variant<QVariantMap, QString> values = PregnancyWork::values(form->input());
    // values() gives either the columns to store or a refusal text. A refusal returns here, before
    // anything is written.
    if (const QString *refusal = std::get_if<QString>(&values))
        co_return *refusal;
    PregnancyWork::save(*clinic, patientId, pregnancyId, std::get<QVariantMap>(values));
    co_return std::nullopt;
}

// The save callback of the ending form. An empty outcome is not refused here; endedLine() copes
// with one by leaving it out.
QCoro::Task<std::optional<QString>> saveEnding(QPointer<Field> outcome, Clinic *clinic, QString pregnancyId)
{
    if (!outcome)
        co_return QStringLiteral("أُغلق النموذج.");
    PregnancyWork::end(*clinic, pregnancyId, outcome->text());
    co_return std::nullopt;
}

} // namespace

// The base class is built first and receives the title buttons, which is why m_actions can already
// be looked up among the children. It has to be set before the Live view is made, because build()
// shows and hides it.
PregnancyPanel::PregnancyPanel(Clinic &clinic, const Row &patient, QWidget *parent)
    : Panel(QStringLiteral("متابعة الحمل"), nullptr, titleActions(), QMargins(16, 12, 16, 14), parent)
    , m_clinic(clinic)
    , m_patient(patient)
    , m_actions(findChild<QWidget *>(QStringLiteral("pregnancyActions")))
{
    setObjectName(QStringLiteral("pregnancyPanel"));
    // The task that edit() returns is dropped: a QCoro task starts at once and runs on without its
    // handle. The same holds for end() and record() below.
    connect(m_actions->findChild<QPushButton *>(QStringLiteral("editPregnancy")), &QPushButton::clicked, this,
            [this] { edit(); });
    connect(m_actions->findChild<QPushButton *>(QStringLiteral("endPregnancy")), &QPushButton::clicked, this,
            [this] { end(); });
    const QString patientId = s(patient.value(QStringLiteral("id")));
    // The loader captures this pointer and the id rather than the panel. The clinic must outlive
    // both the view and any open dialog.
    Clinic *repo = &clinic;
    auto *live = new Live<std::optional<Row>>(
        clinic.session().db(), [repo, patientId] { return loadPregnancy(repo, patientId); },
        [this](QWidget *current, const std::optional<Row> &pregnancy) { return build(current, pregnancy); },
        { patientId }, child());
    m_live = live;
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(live);
}

// Gives back the widget to show: the current one when it is already of the right kind, otherwise a
// new one without a parent, whose placing is left to the caller.
QWidget *PregnancyPanel::build(QWidget *current, const std::optional<Row> &pregnancy)
{
    // Stored before drawing, so that edit() and end() work on the same row the user sees.
    m_shown = pregnancy;
    const bool running = isRunning(pregnancy);
    m_actions->setVisible(running);
    if (running) {
        QWidget *body = current && current->objectName() == activeName ? current : activeBody();
        drawActive(body, *pregnancy);
        return body;
    }
    const QString line = pregnancy ? endedLine(*pregnancy) : QStringLiteral("لا حمل مسجّل.");
    // A patient with no pregnancy and one whose last has ended share this body and its button;
    // only the sentence differs, so only it is replaced.
    if (current && current->objectName() == noneName) {
        current->findChild<Text *>(QStringLiteral("pregnancyLine"))->setText(line);
        return current;
    }
    auto *body = new QWidget;
    body->setObjectName(noneName);
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *text = new Text(line, ts(14, { .c = Theme::secondary }), body);
    text->setObjectName(QStringLiteral("pregnancyLine"));
    text->setMode(Text::Mode::Wrap);
    row->addWidget(text, 1, Qt::AlignVCenter);
    QPushButton *start = tonalButton(QStringLiteral("تسجيل حمل"), body);
    connect(start, &QPushButton::clicked, this, [this] { record(); });
    row->addWidget(start, 0, Qt::AlignVCenter);
    return body;
}

// Passing no row makes openForm() start from empty inputs and save under an empty id.
QCoro::Task<void> PregnancyPanel::record()
{
    return openForm(std::nullopt);
}

QCoro::Task<void> PregnancyPanel::edit()
{
    // The title button is hidden without a running pregnancy, but this method is public and can be
    // called at such a time.
    if (!isRunning(m_shown))
        co_return;
    // openForm() takes its own copy of the row, since a redraw may replace m_shown while the
    // dialog is open.
    QCoro::Task<void> opening = openForm(m_shown);
    co_await std::move(opening);
}

// One dialog serves for recording and editing: whether a row is passed decides the title, the
// starting inputs and the id to save under.
QCoro::Task<void> PregnancyPanel::openForm(std::optional<Row> pregnancy)
{
    QPointer<PregnancyPanel> self(this);
    auto *form = new PregnancyForm(pregnancy);
    QPointer<PregnancyForm> formRef(form);
    Clinic *repo = &m_clinic;
    const QString patientId = s(m_patient.value(QStringLiteral("id")));
    const QString pregnancyId = pregnancy ? s(pregnancy->value(QStringLiteral("id"))) : QString();
    auto *dialog = new FormDialog(
        pregnancy ? QStringLiteral("تعديل الحمل") : QStringLiteral("تسجيل حمل"), { form },
        [formRef, repo, patientId, pregnancyId]() {
            return savePregnancy(formRef, repo, patientId, pregnancyId);
        },
        520, QStringLiteral("حفظ"), this);
    dialog->setObjectName(QStringLiteral("pregnancyDialog"));
    QCoro::Task<bool> asking = FormDialog::ask(dialog);
    // The answer is not needed, as the callback has done the writing. No member is used after this
    // wait, during which the panel may have gone.
    co_await std::move(asking);
}

QCoro::Task<void> PregnancyPanel::end()
{
    if (!isRunning(m_shown))
        co_return;
    auto *outcome = new Field(QStringLiteral("النتيجة"),
                              { .hint = QStringLiteral("ولادة طبيعية، قيصرية، إجهاض…"), .autofocus = true });
    outcome->setObjectName(QStringLiteral("outcome"));
    QPointer<Field> outcomeRef(outcome);
    Clinic *repo = &m_clinic;
    // The id is fixed when the dialog opens, so the ending goes to the pregnancy shown then, even
    // if m_shown changes meanwhile.
    const QString pregnancyId = s(m_shown->value(QStringLiteral("id")));
    auto *dialog = new FormDialog(
        QStringLiteral("انتهاء الحمل"), { outcome },
        [outcomeRef, repo, pregnancyId]() { return saveEnding(outcomeRef, repo, pregnancyId); }, 520,
        QStringLiteral("حفظ"), this);
    dialog->setObjectName(QStringLiteral("pregnancyEndDialog"));
    QCoro::Task<bool> asking = FormDialog::ask(dialog);
    co_await std::move(asking);
}
