/*
 * Builds the dialog, then suspends until it closes and turns its result code into a bool: the
 * confirming button accepts, the cancel button rejects, and anything but Accepted comes back as
 * false.
 */
#include "confirm.h"

#include "buttons.h"
#include "dialogs.h"
#include "text.h"
#include "theme.h"

#include <QBoxLayout>
#include <QPushButton>

QCoro::Task<bool> confirm(QWidget *context, QString title, QString body, QString confirmText, bool danger)
{
    // context is read only here, before the wait, so it need not outlive it. With null the dialog
    // gets no parent window.
    auto *dialog = new DeskDialog(title, context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("confirmDialog"));
    auto *bodyText = new Text(body, ts(14.5, { .c = Theme::secondary, .h = 1.6 }), dialog);
    bodyText->setMode(Text::Mode::Wrap);
    bodyText->setFixedWidth(420);
    dialog->content()->addWidget(bodyText);
    auto *cancel = Buttons::text(QStringLiteral("إلغاء"), dialog);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto *ok = Buttons::filled(confirmText, dialog, danger);
    ok->setObjectName(QStringLiteral("confirm"));
    dialog->buttons()->addWidget(cancel);
    dialog->buttons()->addWidget(ok);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    const int result = co_await showDialog(dialog);
    co_return result == QDialog::Accepted;
}
