#include "dialog_end.h"

#include "resume_later.h"

DialogEnd::DialogEnd(QDialog *dialog)
    : m_dialog(dialog)
{ }

void DialogEnd::await_suspend(std::coroutine_handle<> handle)
{
    // The state is shared with the connections: the awaiter itself lives in the coroutine's
    // frame, which the resumption may end.
    QObject::connect(m_dialog, &QDialog::finished, m_dialog, [state = m_state, handle](int code) {
        if (state->resumed)
            return;
        state->resumed = true;
        state->result = code;
        resumeLater(handle);
    });
    QObject::connect(m_dialog, &QObject::destroyed, [state = m_state, handle] {
        if (state->resumed)
            return;
        state->resumed = true;
        state->gone = true;
        resumeLater(handle);
    });
}
