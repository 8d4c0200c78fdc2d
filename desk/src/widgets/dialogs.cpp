#include "dialogs.h"

#include "text.h"
#include "theme.h"

#include <coroutine>
#include <memory>

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Resumes the awaiting coroutine once, when the dialog finishes or is destroyed.
struct DialogAwaiter
{
    QPointer<QDialog> dialog;
    std::shared_ptr<int> result = std::make_shared<int>(QDialog::Rejected);

    bool await_ready() const noexcept { return !dialog; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        auto done = std::make_shared<bool>(false);
        auto finish = [handle, done]() {
            if (*done)
                return;
            *done = true;
            handle.resume();
        };
        QObject::connect(dialog, &QDialog::finished, dialog, [result = result, finish](int code) {
            *result = code;
            finish();
        });
        QObject::connect(dialog, &QObject::destroyed, [finish]() { finish(); });
    }
    int await_resume() const noexcept { return *result; }
};

} // namespace

QCoro::Task<int> showDialog(QDialog *dialog)
{
    QPointer<QDialog> guard(dialog);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    // A named awaiter: g++ 12 destroys a temporary awaiter of a co_await expression twice,
    // which releases the guard's reference twice.
    DialogAwaiter awaiter { guard };
    const int result = co_await awaiter;
    if (guard)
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
