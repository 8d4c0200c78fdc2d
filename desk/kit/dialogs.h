#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QString>

class QBoxLayout;
class Text;

// Shows a modal dialog as a sheet inside the window of its parent (see DialogSheet) and
// completes with its result once it has closed. A dialog destroyed before it closed (its
// window went away) or whose window was closed gives QDialog::Rejected. The caller resumes from
// the event loop after the dialog's own code has returned, so it may close the dialog's window
// at once. The dialog is deleted afterwards.
QCoro::Task<int> showDialog(QDialog *dialog);

// The kit's dialog frame: white, a title (size 18, weight 600), the content and a row of
// buttons at the foot, at the end side.
class DeskDialog : public QDialog
{
    Q_OBJECT
public:
    DeskDialog(const QString &title, QWidget *parent);

    QBoxLayout *content() const { return m_content; }
    QBoxLayout *buttons() const { return m_buttons; }
    Text *titleText() const { return m_title; }

private:
    Text *m_title;
    QBoxLayout *m_content;
    QBoxLayout *m_buttons;
};
