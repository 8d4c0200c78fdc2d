#include "form_dialog.h"

#include "buttons.h"
#include "dialog_sheet.h"
#include "error_box.h"
#include "scroll_body.h"
#include "spinner.h"
#include "theme.h"

#include <QBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// The Control key itself, also on macOS (where Qt calls it Meta).
#ifdef Q_OS_MACOS
constexpr auto controlKey = Qt::META;
#else
constexpr auto controlKey = Qt::CTRL;
#endif

} // namespace

FormDialog::FormDialog(const QString &title, QList<QWidget *> children, SaveAction onSave, qreal width,
                       const QString &saveLabel, QWidget *parent)
    : DeskDialog(title, parent)
    , m_onSave(std::move(onSave))
    , m_saveLabel(saveLabel)
    , m_scroll(new ScrollBody(this))
    , m_foot(new QVBoxLayout)
    , m_errorBox(new ErrorBox({}, this))
    , m_cancel(Buttons::text(QStringLiteral("إلغاء"), this))
    , m_save(Buttons::filled(saveLabel, this))
    , m_spinner(new Spinner(16, Theme::surface, m_save))
{
    setObjectName(QStringLiteral("formDialog"));
    // A stray click beside the form must not throw away what was typed: only "إلغاء" and
    // Esc close it.
    DialogSheet::setClosesOnBarrier(this, false);
    auto *form = new QWidget;
    form->setFixedWidth(qRound(width));
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (QWidget *child : children) {
        column->addWidget(child);
        column->addSpacing(12);
    }
    column->addStretch(1);
    m_scroll->setWidget(form);
    m_scroll->setFixedWidth(qRound(width) + 8);
    content()->addWidget(m_scroll, 1);
    // Under the body, always in view: the footer and the error, as wide as the form and at
    // its side (the body keeps room for its scroll bar at the end side).
    m_foot->setContentsMargins(0, 0, 0, 0);
    m_foot->setSpacing(12);
    m_errorBox->setFixedWidth(qRound(width));
    m_foot->addWidget(m_errorBox, 0, Qt::AlignLeft);
    m_errorBox->hide();
    content()->addLayout(m_foot);

    m_save->setObjectName(QStringLiteral("save"));
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_save->setMinimumWidth(96);
    buttons()->addWidget(m_cancel);
    buttons()->addWidget(m_save);
    m_spinner->hide();
    connect(m_cancel, &QPushButton::clicked, this, &FormDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &FormDialog::save);
    for (const auto key : { Qt::Key_Return, Qt::Key_Enter }) {
        auto *shortcut = new QShortcut(QKeySequence(controlKey | key), this, nullptr, nullptr,
                                       Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &FormDialog::save);
    }
    redraw();
}

void FormDialog::redraw()
{
    m_save->setEnabled(!m_busy);
    m_cancel->setEnabled(!m_busy);
    m_save->setText(m_busy ? QString() : m_saveLabel);
    m_spinner->setVisible(m_busy);
    if (m_busy)
        m_spinner->move((m_save->width() - m_spinner->width()) / 2,
                        (m_save->height() - m_spinner->height()) / 2);
    if (m_error)
        m_errorBox->setMessage(*m_error);
    m_errorBox->setVisible(m_error.has_value());
}

void FormDialog::setFooter(QWidget *footer)
{
    footer->setParent(this);
    footer->setSizePolicy(footer->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    footer->setFixedWidth(m_errorBox->width());
    m_foot->insertWidget(m_foot->indexOf(m_errorBox), footer, 0, Qt::AlignLeft);
    footer->show();
}

void FormDialog::clearError()
{
    if (!m_error)
        return;
    m_error.reset();
    redraw();
}

void FormDialog::save()
{
    runSave();
}

QCoro::Task<void> FormDialog::runSave()
{
    if (m_busy)
        co_return;
    m_busy = true;
    m_error.reset();
    redraw();
    QPointer<FormDialog> self(this);
    // The action is copied into this frame: its captures must outlive the dialog.
    const SaveAction action = m_onSave;
    std::optional<QString> message;
    bool failed = false;
    QString failure;
    try {
        message = co_await action();
    } catch (const std::exception &e) {
        failed = true;
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failed = true;
        failure = QStringLiteral("Unknown error");
    }
    if (!self || !self->isVisible())
        co_return;
    m_busy = false;
    if (!failed && !message) {
        redraw();
        accept();
        co_return;
    }
    m_error = failed ? failure : *message;
    redraw();
}

void FormDialog::reject()
{
    // A save that runs ends either in the saved state or with an error; it cannot be dropped.
    if (m_busy)
        return;
    DeskDialog::reject();
}

QCoro::Task<bool> FormDialog::ask(FormDialog *dialog)
{
    const int result = co_await showDialog(dialog);
    co_return result == QDialog::Accepted;
}
