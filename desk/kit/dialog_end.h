#pragma once

#include <coroutine>
#include <memory>

#include <QDialog>
#include <QPointer>

// Awaits the end of a dialog that is open (shown with open(), never exec()): gives its result
// once it has finished, or QDialog::Rejected when it was destroyed first (its window went
// away). The coroutine resumes once, from the event loop, after the dialog's own code has
// returned (see resumeLater), so it may delete the dialog or the window under it at once.
// Name the awaiter before co_await: g++ 12 mishandles a temporary awaiter.
class DialogEnd
{
public:
    explicit DialogEnd(QDialog *dialog);

    bool await_ready() const noexcept { return !m_dialog; }
    void await_suspend(std::coroutine_handle<> handle);
    int await_resume() const noexcept { return m_state->result; }

    // Whether the dialog was destroyed before it finished.
    bool gone() const { return m_state->gone; }

private:
    struct State
    {
        int result = QDialog::Rejected;
        bool resumed = false;
        bool gone = false;
    };
    QPointer<QDialog> m_dialog;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
