/*
 * Builds the two scrolling columns of a patient's file and fills them from a loaded PatientFile.
 * draw first refreshes the side column, then the main one, where drawMain makes or drops panels to
 * match the sections the member may see and hands fresh lines to the visits and account panels.
 * The array of held panels is indexed by Part, and that enum also sets their order on screen.
 * placeSide moves the side content between its own scroll area and the top of the main column,
 * both after a change of panels and on a resize.
 */
#include "patient_file_body.h"

#include "clinic/repo.h"
#include "clinic/screens/dental/dental_slot.h"
#include "clinic/screens/visit/open_visit.h"
#include "files_panel.h"
#include "icon_view.h"
#include "isolate.h"
#include "line_list.h"
#include "lines_panel.h"
#include "money.h"
#include "panel.h"
#include "patient_file_data.h"
#include "patient_file_slots.h"
#include "stat_card.h"
#include "text.h"
#include "theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Returns the scroll area and hands back the layout of its content through the reference, since
// callers insert their panels into that layout.
QScrollArea *column(QVBoxLayout *&layout, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Takes up the spare height, which keeps short content at the top. Panels are inserted by
    // index before it, so it stays the last item.
    layout->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

// The warning strip over the balance: "تحسس: …" in red on a light red ground.
QWidget *allergyStrip(const QString &allergies)
{
    auto *strip = new QFrame;
    // The name ties the style rule below to this frame alone; a bare rule would be inherited by
    // the icon and the text inside.
    strip->setObjectName(QStringLiteral("allergyStrip"));
    strip->setStyleSheet(QStringLiteral("#allergyStrip { background: %1; border-radius: 10px; }")
                             .arg(Theme::css(Theme::errorTint)));
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    row->addWidget(new IconView(QStringLiteral("warning"), Theme::danger, 20, strip), 0, Qt::AlignTop);
    auto *text
        = new Text(QStringLiteral("تحسس: ") + allergies, ts(14, { .c = Theme::danger, .w = 700 }), strip);
    text->setMode(Text::Mode::Wrap);
    row->addWidget(text, 1);
    return strip;
}

// A label-and-value block of the medical information, or null when the value is empty.
QWidget *info(const QString &label, const QString &value)
{
    if (value.isEmpty())
        return nullptr;
    auto *block = new QWidget;
    auto *lines = new QVBoxLayout(block);
    lines->setContentsMargins(6, 4, 6, 4);
    lines->setSpacing(2);
    lines->addWidget(new Text(label, ts(12.5, { .c = Theme::secondary }), block));
    auto *text = new Text(value, ts(14), block);
    text->setMode(Text::Mode::Wrap);
    lines->addWidget(text);
    return block;
}

QWidget *medicalPanel(const Row &patient)
{
    auto *body = new QWidget;
    auto *lines = new QVBoxLayout(body);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(8);
    // Pairs of patient column and label; their order here is the order on the panel.
    const std::array<std::pair<const char *, QString>, 5> blocks { {
        { "conditions", QStringLiteral("أمراض مزمنة") },
        { "medications", QStringLiteral("أدوية دائمة") },
        { "blood_type", QStringLiteral("زمرة الدم") },
        { "address", QStringLiteral("العنوان") },
        { "notes", QStringLiteral("ملاحظات") },
    } };
    for (const auto &[column, label] : blocks) {
        if (QWidget *block = info(label, s(patient.value(QLatin1String(column))))) {
            block->setParent(body);
            lines->addWidget(block);
        }
    }
    // True only when info returned null for the whole table, as nothing else has been added to
    // this layout.
    if (lines->isEmpty()) {
        auto *none = new Text(QStringLiteral("لا معلومات مسجلة. أضفها من «تعديل»."),
                              ts(13.5, { .c = Theme::secondary }), body);
        none->setMode(Text::Mode::Wrap);
        none->setObjectName(QStringLiteral("noMedicalInfo"));
        lines->addWidget(none);
    }
    auto *panel = new Panel(QStringLiteral("المعلومات الطبية"), body);
    panel->setObjectName(QStringLiteral("medicalPanel"));
    return panel;
}

} // namespace

// The calls to column in the initializer list also set m_sideColumn and m_mainColumn, which are
// declared after the scroll areas. Those two members must therefore stay without default
// initializers: one would run later and overwrite the layout pointer just stored.
PatientFileBody::PatientFileBody(Clinic &clinic, QWidget *parent)
    : QWidget(parent)
    , m_clinic(clinic)
    , m_sideScroll(column(m_sideColumn, this))
    , m_mainScroll(column(m_mainColumn, this))
{
    m_sideScroll->setObjectName(QStringLiteral("sideColumn"));
    m_mainScroll->setObjectName(QStringLiteral("mainColumn"));
    // Kept apart from the scroll area because placeSide can take the content out of it; sideOnTop
    // compares the two.
    m_sideContent = m_sideScroll->widget();
    m_sideScroll->setFixedWidth(sideWidth);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(columnGap);
    row->addWidget(m_sideScroll);
    row->addWidget(m_mainScroll, 1);

    // Made once and kept for the life of the body. The parts made by drawPatientParts are inserted
    // above it.
    m_upcoming = new LinesPanel(QStringLiteral("المواعيد القادمة"));
    m_upcoming->setObjectName(QStringLiteral("upcomingPanel"));
    m_upcoming->list()->setObjectName(QStringLiteral("appointmentLines"));
    m_sideColumn->insertWidget(0, m_upcoming);
}

// Without a patient row nothing is touched, so an earlier drawing stays as it was. The check also
// covers drawSide and drawMain, which dereference the patient unchecked.
void PatientFileBody::draw(const PatientFile &file)
{
    if (!file.patient)
        return;
    drawSide(file);
    drawMain(file);
}

void PatientFileBody::drawSide(const PatientFile &file)
{
    const Row &patient = *file.patient;
    // The parts are rebuilt only when the row differs from the one last drawn, so a redraw that
    // brings only new appointments leaves them alone.
    if (m_sidePatient != patient) {
        m_sidePatient = patient;
        drawPatientParts(patient);
    }
    QList<ListLine> lines;
    lines.reserve(file.upcoming.size());
    for (const FileAppointment &appointment : file.upcoming)
        lines << ListLine { .key = appointment.id,
                            .icon = QStringLiteral("calendar"),
                            .iconColor = Theme::secondary,
                            .title = PatientFile::appointmentTime(appointment),
                            .subtitle = PatientFile::statusLabel(appointment.status) };
    m_upcoming->setLines(lines, QStringLiteral("لا مواعيد قادمة."));
}

void PatientFileBody::drawPatientParts(const Row &patient)
{
    // The strip, the tile and the medical panel hold nothing of their own: they are made anew.
    for (QWidget *part : std::as_const(m_sideParts)) {
        m_sideColumn->removeWidget(part);
        // The deletion waits for the event loop, and until then the widget would stay painted in
        // its old place.
        part->hide();
        part->deleteLater();
    }
    m_sideParts.clear();

    const QString allergies = s(patient.value(QStringLiteral("allergies")));
    if (!allergies.isEmpty())
        m_sideParts << allergyStrip(allergies);
    const BalanceTile balance = PatientFile::balance(patient);
    auto *tile = new StatCard(balance.label, balance.value, QStringLiteral("wallet"),
                              balance.owes ? Theme::warning : Theme::success);
    tile->setObjectName(QStringLiteral("balanceTile"));
    m_sideParts << tile << medicalPanel(patient);
    // Indexes from 0 put the parts ahead of the upcoming panel: with allergies the order is strip,
    // tile, medical panel, upcoming; without them the tile leads.
    for (int k = 0; k < m_sideParts.size(); ++k)
        m_sideColumn->insertWidget(k, m_sideParts.at(k));
}

// Returns the new panel without a place in the layout; drawMain parents and shows it. The patient
// row is handed over only here, so a panel that is kept is not given later versions of it.
QWidget *PatientFileBody::makePart(Part part, const Row &patient)
{
    using PatientFileSlots::Panel;
    switch (part) {
    case Dental:
        return DentalSlot::chart(m_clinic, patient, {}, nullptr);
    case Perio:
        return PatientFileSlots::panel(Panel::Perio, m_clinic, patient, nullptr);
    case Reports:
        return PatientFileSlots::panel(Panel::Reports, m_clinic, patient, nullptr);
    case Pregnancy:
        return PatientFileSlots::panel(Panel::Pregnancy, m_clinic, patient, nullptr);
    case Vaccines:
        return PatientFileSlots::panel(Panel::Vaccines, m_clinic, patient, nullptr);
    case Visits: {
        // Remembered besides the held pointer because drawMain needs it as a LinesPanel to set the
        // lines.
        m_visits = new LinesPanel(QStringLiteral("الزيارات"));
        m_visits->setObjectName(QStringLiteral("visitsPanel"));
        LineList *list = m_visits->list();
        list->setObjectName(QStringLiteral("visitLines"));
        // The key of a line is the visit's id, put there by visitLines.
        connect(list, &LineList::tapped, this,
                [this, list](int row) { openVisit(this, m_clinic, list->line(row).key); });
        return m_visits;
    }
    case Files:
        return new FilesPanel(m_clinic, patient);
    case Account: {
        m_account = new LinesPanel(QStringLiteral("الحساب"));
        m_account->setObjectName(QStringLiteral("accountPanel"));
        LineList *list = m_account->list();
        list->setObjectName(QStringLiteral("accountLines"));
        // Only invoice lines are clickable.
        connect(list, &LineList::tapped, this, [this, list](int row) {
            // The handler does not look at the kind of the line; it relies on accountLines marking
            // only invoices as clickable, so that the key is an invoice id.
            if (onInvoice)
                onInvoice(list->line(row).key);
        });
        return m_account;
    }
    case PartCount:
        break;
    }
    return nullptr;
}

void PatientFileBody::drawMain(const PatientFile &file)
{
    const Row &patient = *file.patient;
    const FileSections shown = PatientFile::sections(m_clinic, patient);
    // One entry per Part, in the order of the enum: the dental flag serves both Dental and Perio,
    // and the doctor flag serves Reports, Visits and Files. A new Part needs its entry at the same
    // position.
    const std::array<bool, PartCount> wanted { shown.dental,   shown.dental, shown.doctor, shown.pregnancy,
                                               shown.vaccines, shown.doctor, shown.doctor, true };
    bool changed = false;
    for (int part = 0; part < PartCount; ++part) {
        // A QPointer turns null when its widget is destroyed elsewhere, and the next draw then
        // makes the panel again.
        QPointer<QWidget> &held = m_parts.at(part);
        if (wanted.at(part) && !held) {
            // makePart may give null. Then nothing counts as changed and the next draw asks again.
            held = makePart(Part(part), patient);
            changed = changed || held;
        } else if (!wanted.at(part) && held) {
            m_mainColumn->removeWidget(held);
            held->hide();
            held->deleteLater();
            held = nullptr;
            changed = true;
        }
    }
    // The panel was handed to deleteLater above; clearing the plain pointer keeps the check below
    // and visitsPanel from using it.
    if (!m_parts.at(Visits))
        m_visits = nullptr;
    if (changed) {
        // Put the parts back in their order; the stretch stays last.
        int at = sideOnTop() ? 1 : 0;
        for (const QPointer<QWidget> &held : m_parts) {
            if (!held)
                continue;
            // Parented before it is shown, since a widget shown without a parent opens as a window
            // of its own. The new parent also leaves it hidden, hence the show at the end.
            held->setParent(m_mainScroll->widget());
            m_mainColumn->removeWidget(held);
            m_mainColumn->insertWidget(at++, held);
            held->show();
        }
    }
    // Other panels can need another width, so the place of the side content is decided again once
    // they are in the layout.
    if (changed)
        placeSide();
    if (m_visits)
        m_visits->setLines(visitLines(file), QStringLiteral("لا زيارات سابقة."));
    // Needs no check: the Account entry of wanted is always true, so the loop has made this panel
    // by now.
    m_account->setLines(accountLines(file), QStringLiteral("لا فواتير ولا دفعات."));
}

bool PatientFileBody::sideOnTop() const
{
    return m_sideScroll->widget() != m_sideContent;
}

// Example: at a width of 1000 the main column has 1000 - 340 - 16 - 8 = 636 left. Panels that need
// 700 send the side content to the top, and panels that need 600 leave it beside them.
void PatientFileBody::placeSide()
{
    // A vertical scroll bar may take this much of a column.
    constexpr int scrollBarRoom = 8;
    const bool onTop = sideOnTop();
    // While the side content is on top it belongs to this widget, so its own minimum width counts
    // here too.
    const int mainNeeds = m_mainScroll->widget()->minimumSizeHint().width();
    const bool narrow = width() > 0 && mainNeeds > width() - sideWidth - columnGap - scrollBarRoom;
    // Already in the right place; without this exit each resize would reparent the content again.
    if (narrow == onTop)
        return;
    if (narrow) {
        // Taking the widget out leaves it without a parent until insertWidget gives it the main
        // column's content as its new one. The emptied scroll area is hidden so that the main
        // column gets the full width.
        m_sideScroll->takeWidget();
        m_sideScroll->hide();
        m_mainColumn->insertWidget(0, m_sideContent);
    } else {
        m_mainColumn->removeWidget(m_sideContent);
        m_sideScroll->setWidget(m_sideContent);
        m_sideScroll->show();
    }
    // Changing the parent hides a widget, so it is shown again after either move.
    m_sideContent->show();
}

void PatientFileBody::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeSide();
}

QList<ListLine> PatientFileBody::visitLines(const PatientFile &file) const
{
    QList<ListLine> lines;
    lines.reserve(file.visits.size());
    // One converter for the whole list, so that neighbouring visits can share the zone offset it
    // has looked up.
    FileDates dates;
    for (const FileVisit &visit : file.visits) {
        const bool open = PatientFile::isOpen(visit);
        lines << ListLine { .key = visit.id,
                            .icon = open ? QStringLiteral("hourglass") : QStringLiteral("check-circle"),
                            .iconColor = open ? Theme::warning : Theme::success,
                            .title = PatientFile::visitTitle(visit),
                            .subtitle = PatientFile::visitSubtitle(visit, dates),
                            .arrow = true,
                            .clickable = true };
    }
    return lines;
}

// Payments and invoices share one list: only invoices can be clicked, and the note with the unpaid
// rest appears only when unpaid gives more than 0.
QList<ListLine> PatientFileBody::accountLines(const PatientFile &file) const
{
    QList<ListLine> lines;
    lines.reserve(file.account.size());
    for (const AccountItem &item : file.account) {
        const bool invoice = item.invoice;
        const double unpaid = PatientFile::unpaid(item);
        lines << ListLine { .key = item.id,
                            .icon = invoice ? QStringLiteral("receipt") : QStringLiteral("payments"),
                            .iconColor = invoice ? Theme::text : Theme::success,
                            .title = PatientFile::accountTitle(m_clinic, item),
                            .subtitle = item.date,
                            .amount = Money::fmt(item.amount),
                            .amountColor = invoice ? Theme::text : Theme::success,
                            .note = unpaid > 0 ? QStringLiteral("غير مدفوع ") + isolate(Money::fmt(unpaid))
                                               : QString(),
                            .clickable = invoice };
    }
    return lines;
}
