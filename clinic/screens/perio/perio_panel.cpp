/*
 * Lists a patient's gum exams and leads to the page of each one. A live list runs the exam query
 * and passes the rows to build(), which makes a fresh column of clickable lines or a text for the
 * empty case. Clicking a line and creating a new exam both end in openExam(), which pushes an exam
 * screen on the surrounding page stack. The panel keeps its own copy of the patient row but only a
 * reference to the clinic, which must therefore outlive it.
 */
#include "perio_panel.h"

#include "buttons.h"
#include "click_guard.h"
#include "clinic/repo.h"
#include "icon_view.h"
#include "isolate.h"
#include "live.h"
#include "local_db.h"
#include "page_stack.h"
#include "perio_data.h"
#include "perio_screen.h"
#include "pill.h"
#include "session.h"
#include "text.h"
#include "theme.h"
#include "time_text.h"
#include "toast.h"

#include <functional>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// One exam's line: the whole line opens the exam.
class ExamLine : public QWidget
{
public:
    ExamLine(std::function<void()> open, QWidget *parent)
        : QWidget(parent)
        , m_open(std::move(open))
    {
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the line when the pointer enters or leaves; paintEvent() depends on
        // that to draw and remove its hover background.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!underMouse())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::rowHover);
        painter.drawRoundedRect(rect(), 8, 8);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release also arrives when the pointer was dragged off the line after the press, so
        // the position is tested: letting go outside cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            ClickGuard::arm(this);
            m_open();
        }
    }

private:
    std::function<void()> m_open;
};

// The id is taken by value so that the coroutine holds its own copy, while the clinic is a bare
// pointer and must stay alive. There is no co_await, so the query runs on the calling thread
// without a pause.
QCoro::Task<Rows> loadExams(Clinic *clinic, QString patientId)
{
    co_return PerioWork::exams(*clinic, patientId);
}

QPushButton *newExamButton()
{
    auto *button = Buttons::text(QStringLiteral("فحص لثة جديد"));
    Buttons::setIcon(button, QStringLiteral("plus"), Theme::primary);
    return button;
}

QString dateText(const Row &exam)
{
    // Text shorter than a full date is not parsed at all: "2024-05" has 7 characters and shows the
    // dash, while "2024-05-09" has 10 and shows as 2024/05/09.
    const QString on = s(exam.value(QStringLiteral("examined_on")));
    const std::optional<QDateTime> date = on.size() >= 10 ? parseDate(on) : std::nullopt;
    return date ? date->toString(QStringLiteral("yyyy/MM/dd")) : QStringLiteral("—");
}

QString figureLine(const QVariantMap &summary, const QString &label, const QString &key, const QString &unit)
{
    // The number and its unit are isolated together, so that "23%" keeps its order inside the
    // right-to-left label. A missing figure shows the dash without a unit, which keeps it apart
    // from a real zero.
    const std::optional<double> value = PerioWork::figure(summary, key);
    return label + QLatin1Char(' ')
        + (value ? isolate(PerioWork::figureText(key, *value) + unit) : QStringLiteral("—"));
}

} // namespace

PerioPanel::PerioPanel(Clinic &clinic, const Row &patient, QWidget *parent)
    : Panel(QStringLiteral("اللثة"), nullptr, newExamButton(), QMargins(16, 10, 16, 14), parent)
    , m_clinic(clinic)
    , m_patient(patient)
{
    setObjectName(QStringLiteral("perioPanel"));
    // The button was created inside the base class call, so it is looked up here. The search takes
    // the first QPushButton found; another one in the panel's header could be picked instead.
    connect(findChild<QPushButton *>(), &QPushButton::clicked, this, [this] { newExam(); });
    const QString patientId = s(patient.value(QStringLiteral("id")));
    // The loader captures this pointer and the id rather than the panel, so the query does not
    // touch the panel's members.
    Clinic *shared = &clinic;
    auto *live = new Live<Rows>(
        clinic.session().db(), [shared, patientId] { return loadExams(shared, patientId); },
        [this](QWidget *current, const Rows &exams) { return build(current, exams); }, { patientId },
        child());
    m_live = live;
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(live);
}

QCoro::Task<void> PerioPanel::newExam()
{
    QPointer<PerioPanel> self(this);
    QString id;
    try {
        id = PerioWork::newPerio(m_clinic, s(m_patient.value(QStringLiteral("id"))));
    } catch (const std::exception &e) {
        toast(this, QStringLiteral("تعذّر بدء فحص اللثة: ") + QString::fromUtf8(e.what()), true);
        co_return;
    }
    // The guard is tested before openExam(), which uses members of the panel. On a failed creation
    // the method has already returned, so no screen opens on an empty id.
    if (self)
        openExam(id);
    co_return;
}

void PerioPanel::openExam(const QString &examId)
{
    // Outside a page stack the call does nothing, and no screen is created.
    if (PageStack *stack = PageStack::of(this))
        stack->push(new PerioScreen(m_clinic, examId));
}

QWidget *PerioPanel::build(QWidget *current, const Rows &exams)
{
    Q_UNUSED(current);
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    if (exams.isEmpty()) {
        auto *empty = new Text(
            QStringLiteral("لا يوجد فحص لثة بعد. عمق الجيب وحافة اللثة والنزف والبلاك في ستة مواقع لكل سن."),
            ts(13.5, { .c = Theme::secondary }), list);
        empty->setObjectName(QStringLiteral("perioEmpty"));
        empty->setMode(Text::Mode::Wrap);
        column->addWidget(empty);
        return list;
    }
    for (const Row &exam : exams) {
        // Copied into the line's callback, because the click comes long after this loop and its
        // rows are gone.
        const QString id = s(exam.value(QStringLiteral("id")));
        auto *line = new ExamLine([this, id] { openExam(id); }, list);
        line->setObjectName(QStringLiteral("perioExam-") + id);
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(6, 8, 6, 8);
        row->setSpacing(10);
        auto *date = new Text(dateText(exam), ts(14, { .w = 600 }), line);
        date->setFixedWidth(96);
        row->addWidget(date);
        row->addWidget(
            new Pill(PerioWork::kindLabel(s(exam.value(QStringLiteral("kind")))), Theme::muted, line), 0,
            Qt::AlignVCenter);
        // A missing or unreadable summary becomes an empty map, so the line still appears, with
        // four dashes.
        const QVariantMap summary = PerioWork::_json(exam.value(QStringLiteral("summary")));
        const QStringList figures {
            figureLine(summary, QStringLiteral("العمق"), QStringLiteral("pd"), QStringLiteral(" ملم")),
            figureLine(summary, QStringLiteral("النزف"), QStringLiteral("bop"), QStringLiteral("%")),
            figureLine(summary, QStringLiteral("البلاك"), QStringLiteral("plaque"), QStringLiteral("%")),
            figureLine(summary, isolate(QStringLiteral("≥6")) + QStringLiteral(" ملم"), QStringLiteral("pd6"),
                       {}),
        };
        // Two by two, so that the figures fit the patient file's narrower column too.
        auto *box = new QWidget(line);
        box->setObjectName(QStringLiteral("perioFigures"));
        auto *grid = new QGridLayout(box);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(14);
        grid->setVerticalSpacing(2);
        for (int k = 0; k < figures.size(); ++k) {
            auto *text = new Text(figures.at(k), ts(12.5, { .c = Theme::secondary }), box);
            text->setObjectName(QStringLiteral("perioFigure"));
            text->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            // Fills row by row: k = 0 and 1 go to row 0, k = 2 and 3 to row 1, with k % 2 as the
            // column.
            grid->addWidget(text, k / 2, k % 2);
        }
        row->addStretch(1);
        row->addWidget(box, 0, Qt::AlignVCenter);
        // The arrow points onward in the reading direction, which is to the left in a
        // right-to-left layout.
        row->addWidget(new IconView(layoutDirection() == Qt::RightToLeft ? QStringLiteral("chevron-left")
                                                                         : QStringLiteral("chevron-right"),
                                    Theme::hint, 18, line));
        column->addWidget(line);
    }
    return list;
}
