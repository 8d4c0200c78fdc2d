/*
 * Shows a patient's attachments as lines and lets the user add and open files. A Live query lists
 * the rows through AttachmentFiles, and build turns them into lines and keeps the rows in m_shown,
 * where a tap finds its attachment by position. add copies a picked file in and leaves showing the
 * new line to the query. open uses the local copy, or downloads one first, and then hands it to
 * the system.
 */
#include "files_panel.h"

#include "buttons.h"
#include "clinic/repo.h"
#include "desk.h"
#include "line_list.h"
#include "lines_panel.h"
#include "live.h"
#include "platform.h"
#include "theme.h"
#include "time_text.h"
#include "toast.h"

#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QCoro::Task<Rows> listFiles(AttachmentFiles *files, QString patientId)
{
    co_return files->list(patientId);
}

// Goes by the stored mime type, not by the row's kind or the file's extension.
bool isImage(const Row &attachment)
{
    return s(attachment.value(QStringLiteral("mime"))).startsWith(QStringLiteral("image/"));
}

// A title can be empty: a picked file named ".pdf" has no base name to take it from.
QString lineTitle(const Row &attachment)
{
    const QString title = s(attachment.value(QStringLiteral("title")));
    return title.isEmpty() ? QStringLiteral("ملف") : title;
}

QString lineSubtitle(const Row &attachment)
{
    return dateFmt(parseUtc(attachment.value(QStringLiteral("created_at")))) + QStringLiteral(" · ")
        + AttachmentFiles::sizeText(attachment.value(QStringLiteral("size")));
}

} // namespace

// Just the id is kept from the patient row. It does not change for the life of the panel, so the
// query has no dependencies.
FilesPanel::FilesPanel(Clinic &clinic, const Row &patient, QWidget *parent)
    : QWidget(parent)
    , m_clinic(clinic)
    , m_patientId(s(patient.value(QStringLiteral("id"))))
    , m_files(clinic.desk)
{
    setObjectName(QStringLiteral("filesPanel"));
    auto *holder = new QVBoxLayout(this);
    holder->setContentsMargins(0, 0, 0, 0);
    AttachmentFiles *files = &m_files;
    const QString patientId = m_patientId;
    m_live = new Live<Rows>(
        m_clinic.session().db(), [files, patientId] { return listFiles(files, patientId); },
        [this](QWidget *current, const Rows &rows) { return build(current, rows); }, {}, this);
    holder->addWidget(m_live);
}

// Null as long as the Live widget has no LinesPanel as its content.
LinesPanel *FilesPanel::panel() const
{
    return qobject_cast<LinesPanel *>(m_live->content());
}

// The button, the panel and their connections are made once; later calls replace the lines alone,
// so a tap is not connected a second time.
QWidget *FilesPanel::build(QWidget *current, const Rows &rows)
{
    auto *lines = qobject_cast<LinesPanel *>(current);
    if (!lines) {
        m_addButton = Buttons::text(QStringLiteral("إضافة"));
        Buttons::setIcon(m_addButton, QStringLiteral("upload"), Theme::text);
        m_addButton->setObjectName(QStringLiteral("addFile"));
        connect(m_addButton, &QPushButton::clicked, this, [this] { add(); });
        lines = new LinesPanel(QStringLiteral("الملفات والصور"), m_addButton);
        lines->list()->setObjectName(QStringLiteral("attachmentLines"));
        // The position is looked up at the moment of the tap, so it refers to the rows last shown.
        connect(lines->list(), &LineList::tapped, this, [this](int row) {
            if (row >= 0 && row < m_shown.size())
                open(m_shown.at(row));
        });
    }
    QList<ListLine> made;
    made.reserve(rows.size());
    for (const Row &attachment : rows)
        made << ListLine { .key = s(attachment.value(QStringLiteral("id"))),
                           .icon = isImage(attachment) ? QStringLiteral("image") : QStringLiteral("document"),
                           .iconColor = Theme::secondary,
                           .title = lineTitle(attachment),
                           .subtitle = lineSubtitle(attachment),
                           .clickable = true };
    // The lines follow the rows one for one.
    m_shown = rows;
    lines->setLines(made, QStringLiteral("لا ملفات. أضف صورة أشعة أو تحليلاً."));
    return lines;
}

// Waits for the file dialog, then copies and records the first picked path. Success gives no
// message; each kind of failure has its own.
QCoro::Task<void> FilesPanel::add()
{
    QPointer<FilesPanel> self(this);
    FilePicker *picker = Platform::filePicker();
    // Without a file picker on this platform the button does nothing.
    if (!picker)
        co_return;
    QCoro::Task<QStringList> picking
        = picker->openFiles(window(), QStringLiteral("اختر ملفاً"), AttachmentFiles::extensions(), false);
    const QStringList picked = co_await std::move(picking);
    if (!self || picked.isEmpty() || picked.first().isEmpty())
        co_return; // cancelled, or the page went away while the dialog was open
    const AttachmentFiles::Added added = m_files.add(m_patientId, picked.first());
    switch (added.outcome) {
    case AttachmentFiles::Outcome::Added:
        break;
    // The 20 in this text repeats AttachmentFiles::sizeLimit (20 * 1024 * 1024 bytes), so the two
    // must change together.
    case AttachmentFiles::Outcome::TooLarge:
        toast(this, QStringLiteral("الملف أكبر من 20 ميغا."), true);
        break;
    case AttachmentFiles::Outcome::NotAllowed:
        toast(this, QStringLiteral("اختر صورة أو ملف PDF."), true);
        break;
    case AttachmentFiles::Outcome::Failed:
        toast(this, QStringLiteral("تعذّر إضافة الملف."), true);
        break;
    }
}

// The row is taken by value, because a reload during the download may replace m_shown.
QCoro::Task<void> FilesPanel::open(Row attachment)
{
    QPointer<FilesPanel> self(this);
    std::optional<QString> path = m_files.localCopy(attachment);
    if (!path) {
        // Only what the system may open is fetched at all.
        const std::optional<QString> target = m_files.downloadTarget(attachment);
        // A row that gives no target passes this check; download then returns nothing for the same
        // reason, and the message below ends the attempt.
        if (target && !AttachmentFiles::canOpen(*target)) {
            toast(this, QStringLiteral("لا يفتح البرنامج هذا النوع من الملفات."), true);
            co_return;
        }
        QCoro::Task<std::optional<QString>> fetching = m_files.download(attachment);
        path = co_await std::move(fetching);
        // The panel may have been destroyed during the download; from here on its members are used
        // again.
        if (!self)
            co_return;
        // Any failed download ends here, since download gives no reason for returning nothing.
        if (!path) {
            toast(this, QStringLiteral("الملف على حسابك ويحتاج إنترنت لتنزيله أول مرة."), true);
            co_return;
        }
    }
    // Local copies skipped the check above, so the extension is tested here for both ways of
    // getting a path.
    if (!AttachmentFiles::canOpen(*path)) {
        toast(this, QStringLiteral("لا يفتح البرنامج هذا النوع من الملفات."), true);
        co_return;
    }
    // fromLocalFile escapes characters such as "#" that would otherwise cut the path short in a
    // URL. Without an opener nothing happens.
    if (UrlOpener *opener = Platform::urlOpener())
        opener->open(QUrl::fromLocalFile(*path)); // a failure of the system to open it is ignored
}
