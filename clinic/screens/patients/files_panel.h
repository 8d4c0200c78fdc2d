#pragma once

#include "attachment_files_data.h"
#include "value.h"

#include <QCoroTask>
#include <QWidget>

class Clinic;
class LinesPanel;
class LiveBase;
class QPushButton;

// The patient file's panel "الملفات والصور": the patient's attachments, newest first, a button
// that adds a file from the disk, and a click on a line opens that file with the system's
// application (downloading it first on a computer that does not have it yet).
class FilesPanel : public QWidget
{
    Q_OBJECT
public:
    FilesPanel(Clinic &clinic, const Row &patient, QWidget *parent = nullptr);

    LiveBase *live() const { return m_live; }
    LinesPanel *panel() const;
    QPushButton *addButton() const { return m_addButton; }

    // Adds one picked file; completes when it is added or refused.
    QCoro::Task<void> add();
    // Opens the attachment, downloading it first when this computer has no copy.
    QCoro::Task<void> open(Row attachment);

private:
    QWidget *build(QWidget *current, const Rows &rows);

    Clinic &m_clinic;
    const QString m_patientId;
    Rows m_shown; // the attachments of the lines, in their order
    AttachmentFiles m_files;
    QPushButton *m_addButton = nullptr;
    LiveBase *m_live;
};
