/*
 * Builds a fixed-width line edit that hands every change of its text to a callback and asks for
 * the keyboard each time it is shown.
 */
#include "search_box.h"

#include "icons.h"
#include "theme.h"

#include <QTimer>

SearchBox::SearchBox(const QString &hint, qreal width, std::function<void(const QString &)> onChanged,
                     QWidget *parent)
    : QLineEdit(parent)
{
    setPlaceholderText(hint);
    setFixedWidth(qRound(width));
    setFont(bodyFont(14));
    setClearButtonEnabled(false);
    addAction(Icons::icon(QStringLiteral("search"), Theme::faint), QLineEdit::LeadingPosition);
    // Without a callback nothing is connected. textChanged also fires for setText, so changes made
    // by code are reported like typed ones.
    if (onChanged)
        connect(this, &QLineEdit::textChanged, this,
                [onChanged = std::move(onChanged)](const QString &text) { onChanged(text); });
}

void SearchBox::showEvent(QShowEvent *event)
{
    QLineEdit::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}
