#pragma once

#include "dialogs.h"

#include <functional>
#include <optional>

#include <QCoroTask>
#include <QList>
#include <QString>

class ErrorBox;
class QPushButton;
class QVBoxLayout;
class ScrollBody;
class Spinner;

// A modal form with its save contract. The save action gives nothing (saved: the dialog
// closes with true) or an error text (shown in an error box; the dialog stays open with
// everything typed in it); a failure it lets through is shown as its full text. One save at a
// time: while a save runs the save button shows a spinner, and neither a second save nor
// cancelling is possible (a write that finishes is never reported as not saved).
// Control+Enter anywhere in the dialog saves as the save button does.
// The inputs scroll in the dialog's body when the window is too short for them; a footer
// (a total, for one) and the error box sit under that body, so they are always in view.
class FormDialog : public DeskDialog
{
    Q_OBJECT
public:
    using SaveAction = std::function<QCoro::Task<std::optional<QString>>()>;

    FormDialog(const QString &title, QList<QWidget *> children, SaveAction onSave, qreal width = 440,
               const QString &saveLabel = QStringLiteral("حفظ"), QWidget *parent = nullptr);

    bool isBusy() const { return m_busy; }
    std::optional<QString> error() const { return m_error; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    ErrorBox *errorBox() const { return m_errorBox; }

    // Shows footer under the scrolling body, above the error box (the dialog takes it over).
    void setFooter(QWidget *footer);
    // Takes the error away once the form has changed so that it no longer applies.
    void clearError();

    // Starts a save (ignored while one runs).
    void save();
    // Shows the dialog and completes with true after a successful save, false otherwise.
    static QCoro::Task<bool> ask(FormDialog *dialog);

public Q_SLOTS:
    void reject() override;

private:
    QCoro::Task<void> runSave();
    void redraw();

    SaveAction m_onSave;
    QString m_saveLabel;
    bool m_busy = false;
    std::optional<QString> m_error;
    ScrollBody *m_scroll;
    QVBoxLayout *m_foot;
    ErrorBox *m_errorBox;
    QPushButton *m_cancel;
    QPushButton *m_save;
    Spinner *m_spinner;
};
