#include "dialogs.h"

#include "dialog_end.h"
#include "dialog_sheet.h"
#include "text.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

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
    DialogEnd end(guard);
    const int result = co_await end;
    // The caller may still read the dialog's inputs; it goes once the caller is done.
    if (!end.gone() && guard)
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
