#include "dialogs.h"

#include "dialogsheet.h"
#include "text.h"
#include "theme.h"

#include <coroutine>
#include <memory>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// What the awaiting coroutine learns when it resumes.
struct DialogOutcome
{
    int result = QDialog::Rejected;
    bool resumed = false;
    bool gone = false; // the dialog was destroyed before it closed
};

// Resumes the awaiting coroutine once: when the dialog finishes, or, when it is destroyed
// first (its window went away), from the event loop once the destruction is over, so that
// nothing runs inside the half-destroyed widgets.
struct DialogAwaiter
{
    QPointer<QDialog> dialog;
    std::shared_ptr<DialogOutcome> outcome = std::make_shared<DialogOutcome>();

    bool await_ready() const noexcept { return !dialog; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        QObject::connect(dialog, &QDialog::finished, dialog, [outcome = outcome, handle](int code) {
            if (outcome->resumed)
                return;
            outcome->resumed = true;
            outcome->result = code;
            handle.resume();
        });
        QObject::connect(dialog, &QObject::destroyed, [outcome = outcome, handle]() {
            if (outcome->resumed)
                return;
            outcome->resumed = true;
            outcome->gone = true;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle]() { handle.resume(); }, Qt::QueuedConnection);
        });
    }
    int await_resume() const noexcept { return outcome->result; }
};

} // namespace

QCoro::Task<int> showDialog(QDialog *dialog)
{
    QPointer<QDialog> guard(dialog);
    // A sheet over its window; a dialog with no window to go in shows as a window of its own.
    if (!DialogSheet::present(dialog)) {
        dialog->setWindowModality(Qt::WindowModal);
        dialog->open();
    }
    // A named awaiter: g++ 12 destroys a temporary awaiter of a co_await expression twice,
    // which releases the guard's reference twice.
    DialogAwaiter awaiter { guard };
    const int result = co_await awaiter;
    if (!awaiter.outcome->gone && guard)
        guard->deleteLater();
    co_return result;
}

DeskDialog::DeskDialog(const QString &title, QWidget *parent)
    : QDialog(parent)
    , m_title(new Text(title, ts(18, { .w = 600 }), this))
{
    setWindowTitle(title);
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(16);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_title->setVisible(!title.isEmpty());
    column->addWidget(m_title);
    m_content = new QVBoxLayout;
    m_content->setSpacing(0);
    column->addLayout(m_content, 1);
    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(8);
    m_buttons->addStretch(1);
    column->addLayout(m_buttons);
}
