/*
 * Shows one patient's file as a page that follows the store. A Live widget runs loadFile and
 * passes each result to build, which stores the patient row, updates the header and then reuses or
 * replaces the widget below it. The edit, invoice, payment and report buttons work on that stored
 * row and do nothing while there is none; starting a visit needs only the id. openPatient pushes
 * such a page and finishes when the page is destroyed.
 */
#include "patient_screen.h"

#include "buttons.h"
#include "clinic/repo.h"
#include "clinic/screens/billing/charge_dialog.h"
#include "clinic/screens/billing/invoice_view.h"
#include "clinic/screens/billing/payment_dialog.h"
#include "clinic/screens/page_actions.h"
#include "clinic/screens/patient_pick/patient_form.h"
#include "clinic/screens/visit/open_visit.h"
#include "empty_state.h"
#include "live.h"
#include "local_db.h"
#include "page_stack.h"
#include "patient_file_body.h"
#include "patient_file_data.h"
#include "patient_file_slots.h"
#include "resume_later.h"
#include "session.h"
#include "theme.h"
#include "toast.h"

#include <coroutine>
#include <memory>

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The load itself runs in one go without suspending; the coroutine only wraps it in a task for
// Live. The id is taken by value so that the coroutine frame owns it.
QCoro::Task<PatientFile> loadFile(Clinic *clinic, QString patientId)
{
    co_return PatientFile::load(*clinic, patientId);
}

// Resumes the awaiting coroutine once the watched page has been destroyed, from the event
// loop, so that nothing runs inside the destruction.
struct PageGone
{
    // Becomes null by itself when the page dies, so await_ready can tell a page that is already
    // gone and skip the wait; connecting to it would then be impossible.
    QPointer<QWidget> page;

    bool await_ready() const noexcept { return !page; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // The connection has no receiver object, so it lasts until the page itself dies. destroyed
        // is emitted once per object, which matters because a coroutine handle must not be resumed
        // twice for one suspension.
        QObject::connect(page, &QObject::destroyed, [handle] { resumeLater(handle); });
    }
    void await_resume() const noexcept { }
};

} // namespace

// The actions widget is created here because the DeskPage base needs it before any member exists;
// the private constructor then passes the same pointer to the base and to m_actions.
PatientScreen::PatientScreen(Clinic &clinic, const QString &patientId, QWidget *parent)
    : PatientScreen(clinic, patientId, new QWidget, parent)
{ }

PatientScreen::PatientScreen(Clinic &clinic, const QString &patientId, QWidget *actions, QWidget *parent)
    : DeskPage(QStringLiteral("المريض"), new QWidget, PageActions::withActions(actions), parent)
    , m_clinic(clinic)
    , m_id(patientId)
    , m_actions(actions)
{
    setObjectName(QStringLiteral("patientScreen"));
    auto *row = new QHBoxLayout(m_actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_edit = PageActions::add(m_actions, QStringLiteral("تعديل"), QStringLiteral("edit"));
    m_charge = PageActions::add(m_actions, QStringLiteral("فاتورة"), QStringLiteral("receipt"));
    m_pay = PageActions::add(m_actions, QStringLiteral("دفعة"), QStringLiteral("payments"));
    m_report = PageActions::add(m_actions, QStringLiteral("تقرير طبي"), QStringLiteral("document"));
    m_visit = PageActions::add(m_actions, QStringLiteral("بدء معاينة"), QStringLiteral("medical-bag"), true);
    // Stays hidden until drawHeader gets a file with a patient, so no button shows before the
    // first load.
    m_actions->hide();
    connect(m_edit, &QPushButton::clicked, this, [this] { edit(); });
    connect(m_charge, &QPushButton::clicked, this, [this] { charge(); });
    connect(m_pay, &QPushButton::clicked, this, [this] { pay(); });
    connect(m_report, &QPushButton::clicked, this, [this] { report(); });
    connect(m_visit, &QPushButton::clicked, this, [this] { startVisit(); });

    auto *holder = new QVBoxLayout(child());
    holder->setContentsMargins(0, 0, 0, 0);
    Clinic *repo = &m_clinic;
    const QString id = m_id;
    // The loader captures the repository pointer and a copy of the id, not the page. The
    // dependency list is empty because the id never changes during the page's life.
    m_live = new Live<PatientFile>(
        m_clinic.session().db(), [repo, id] { return loadFile(repo, id); },
        [this](QWidget *current, const PatientFile &file) { return build(current, file); }, {}, child());
    holder->addWidget(m_live);
}

PatientFileBody *PatientScreen::body() const
{
    // The cast also gives null when the content is the "missingFile" view or when nothing has been
    // drawn yet.
    return qobject_cast<PatientFileBody *>(m_live->content());
}

QWidget *PatientScreen::build(QWidget *current, const PatientFile &file)
{
    // Assigned before the missing-row check, so that a patient who disappears from the store also
    // clears m_patient and the buttons that read it stop acting on the old row.
    m_patient = file.patient;
    drawHeader(file);
    if (!file.patient) {
        // A repeated miss returns the widget already shown instead of building an identical one.
        if (current && current->objectName() == QStringLiteral("missingFile"))
            return current;
        auto *missing = new EmptyState(QStringLiteral("person-off"), QStringLiteral("هذا الملف غير موجود"));
        missing->setObjectName(QStringLiteral("missingFile"));
        return missing;
    }
    auto *body = qobject_cast<PatientFileBody *>(current);
    // True on the first draw and when a patient appears after the missing view. Otherwise the
    // existing body is drawn again in place, and its onInvoice callback stays as set here.
    if (!body) {
        body = new PatientFileBody(m_clinic);
        body->onInvoice = [this](const QString &invoiceId) { showInvoice(this, m_clinic, invoiceId); };
    }
    body->draw(file);
    return body;
}

void PatientScreen::drawHeader(const PatientFile &file)
{
    if (!file.patient) {
        setTitle(QStringLiteral("المريض"));
        setSubtitle({});
        m_actions->hide();
        return;
    }
    setTitle(s(file.patient->value(QStringLiteral("name"))));
    setSubtitle(PatientFile::subtitle(*file.patient));
    const bool doctor = PatientFile::sections(m_clinic, *file.patient).doctor;
    // A report needs both the doctor section and a supplied action, while a visit needs only the
    // doctor section. Both are decided again on each draw; the other three buttons depend only on
    // the patient being there.
    m_report->setVisible(doctor && PatientFileSlots::hasReportAction());
    m_visit->setVisible(doctor);
    m_actions->show();
}

QCoro::Task<void> PatientScreen::edit()
{
    if (!m_patient)
        co_return;
    Clinic *clinic = &m_clinic;
    // A copy, because a redraw during the dialog can replace or clear m_patient while this
    // coroutine is suspended. charge, pay and report copy the row for the same reason.
    const Row patient = *m_patient;
    co_await editPatient(this, *clinic, {}, patient);
}

QCoro::Task<void> PatientScreen::charge()
{
    if (!m_patient)
        co_return;
    // This copy lives in the coroutine frame until the dialog's task has finished, as does the one
    // in pay.
    const Clinic clinic = m_clinic;
    const Row patient = *m_patient;
    co_await chargeDialog(this, clinic, patient);
}

QCoro::Task<void> PatientScreen::pay()
{
    if (!m_patient)
        co_return;
    const Clinic clinic = m_clinic;
    const Row patient = *m_patient;
    co_await patientPayment(this, clinic, patient);
}

QCoro::Task<void> PatientScreen::report()
{
    if (!m_patient)
        co_return;
    Clinic *clinic = &m_clinic;
    const Row patient = *m_patient;
    co_await PatientFileSlots::newReport(this, *clinic, patient);
}

QCoro::Task<void> PatientScreen::startVisit()
{
    QString visitId;
    // When the visit cannot be started, the exception's text, read as UTF-8, is shown as an error
    // toast and no visit page opens.
    try {
        visitId = m_clinic.startVisit(m_id);
    } catch (const std::exception &e) {
        toast(this, QString::fromUtf8(e.what()), true);
        co_return;
    }
    openVisit(this, m_clinic, visitId);
}

QCoro::Task<void> openPatient(QWidget *context, Clinic &clinic, QString patientId)
{
    PageStack *stack = PageStack::of(context);
    if (!stack)
        co_return;
    auto *page = new PatientScreen(clinic, patientId);
    stack->push(page);
    // Watches the page through a QPointer, so the wait never touches it after deletion, whatever
    // caused it to be closed.
    PageGone gone { page };
    co_await gone;
}
