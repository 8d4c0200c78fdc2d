/*
 * Compares the room a visible text has on screen with the room it needs, and reports the texts
 * that fall short. cutTexts picks a check by the widget's class; when that check finds nothing,
 * shownWidth tests whether the parents clip the widget from the side. The measuring reads the
 * geometry as it stands, so the window must be shown and laid out first. cutTextsAtSizes does the
 * laying out itself after each resize, then walks and prefixes the findings.
 */
#include "fit_walk.h"

#include "chip_button.h"
#include "text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTextDocument>
#include <QWidget>

namespace {

// One pixel of slack for rounding between text measures and layouts.
constexpr int slack = 1;

// The property is inherited: set on a container, it excuses the texts inside it. The search ends
// at the widget's window, whose own property still counts, so a dialog does not take the
// permission from the window it belongs to.
bool mayElide(const QWidget *widget)
{
    for (const QWidget *at = widget; at; at = at->parentWidget()) {
        if (at->property("mayElide").toBool())
            return true;
        if (at->isWindow())
            break;
    }
    return false;
}

// Names starting with "qt_" are the ones Qt gives its internal children, so they are passed over.
// A name borrowed from a parent is marked: an unnamed label inside "card" is reported as "card/…".
QString nameOf(const QWidget *widget)
{
    for (const QWidget *at = widget; at; at = at->parentWidget()) {
        if (!at->objectName().isEmpty() && !at->objectName().startsWith(QLatin1String("qt_")))
            return at == widget ? at->objectName() : at->objectName() + QStringLiteral("/…");
    }
    return QStringLiteral("?");
}

// Gives lines such as: QLabel total "Sum": width 40 < 52, with the room first and the need after
// it.
QString entry(const QWidget *widget, const QString &text, const QString &what, int has, int needs)
{
    return QStringLiteral("%1 %2 \"%3\": %4 %5 < %6")
        .arg(QString::fromLatin1(widget->metaObject()->className()), nameOf(widget), text, what)
        .arg(has)
        .arg(needs);
}

// How much of the widget's width its parents show, up to its window.
int shownWidth(const QWidget *widget)
{
    // The visible part is kept in the widget's own coordinates. The offset is the widget's
    // position inside the current parent, so moving the parent's rectangle back by it makes the
    // two comparable. A widget 100 wide at x 250 in a parent 300 wide sees that parent end at 49,
    // which leaves 50 pixels shown.
    QRect shown = widget->rect();
    QPoint offset(0, 0);
    const QWidget *at = widget;
    while (!at->isWindow() && at->parentWidget()) {
        offset += at->pos();
        at = at->parentWidget();
        const QRect parentRect = at->rect().translated(-offset);
        shown.setLeft(std::max(shown.left(), parentRect.left()));
        shown.setRight(std::min(shown.right(), parentRect.right()));
    }
    // A widget wholly outside a parent ends with its right edge before its left one, a negative
    // width that counts as nothing shown.
    return std::max(0, shown.width());
}

std::optional<QString> textCut(const Text *text)
{
    if (text->text().isEmpty())
        return std::nullopt;
    // In elide mode the text itself tells what was drawn, so any difference from the full text is
    // a cut, without slack.
    if (text->mode() == Text::Mode::Elide && text->shownText() != text->text())
        return entry(text, text->text(), QStringLiteral("cut at width"), text->width(),
                     text->sizeHint().width());
    if (text->mode() == Text::Mode::Wrap && text->heightForWidth(text->width()) > text->height() + slack)
        return entry(text, text->text(), QStringLiteral("wrapped height"), text->height(),
                     text->heightForWidth(text->width()));
    return std::nullopt;
}

std::optional<QString> labelCut(const QLabel *label)
{
    if (label->text().isEmpty() || !label->pixmap().isNull())
        return std::nullopt;
    // A wrapping label adapts to its width, so only its height can fall short. Without wrapping,
    // the size hint is compared with the whole width, since both include the label's margins.
    if (label->wordWrap()) {
        const int needs = label->heightForWidth(label->width());
        if (needs > label->height() + slack)
            return entry(label, label->text(), QStringLiteral("wrapped height"), label->height(), needs);
        return std::nullopt;
    }
    const int needs = label->sizeHint().width();
    if (needs > label->width() + slack)
        return entry(label, label->text(), QStringLiteral("width"), label->width(), needs);
    return std::nullopt;
}

std::optional<QString> buttonCut(const QAbstractButton *button)
{
    if (button->text().isEmpty())
        return std::nullopt;
    // A chip answers for its own shortening through shownText, so its style and font are not
    // measured here.
    if (const auto *chip = qobject_cast<const ChipButton *>(button)) {
        if (chip->shownText() != chip->text())
            return entry(chip, chip->text(), QStringLiteral("cut at width"), chip->width(),
                         chip->sizeHint().width());
        return std::nullopt;
    }
    const QFontMetrics metrics(button->font());
    // A mnemonic's ampersand is not drawn.
    QString shown = button->text();
    shown.remove(QLatin1Char('&'));
    int needs = metrics.horizontalAdvance(shown);
    int room = button->width();
    // A push button's text has only the contents rectangle inside the frame and padding. An icon
    // takes its width plus 4 pixels of gap: a text of 60 with an icon of 16 needs 80, which passes
    // in a room of 79 and is reported in 78.
    if (qobject_cast<const QPushButton *>(button)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
        if (!option.icon.isNull())
            needs += option.iconSize.width() + 4;
    } else {
        // For other buttons, such as check boxes, the hint covers the indicator as well as the
        // text, so it replaces the text measure and is held against the full width.
        needs = button->sizeHint().width();
    }
    if (needs > room + slack)
        return entry(button, button->text(), QStringLiteral("room"), room, needs);
    return std::nullopt;
}

std::optional<QString> lineEditCut(const QLineEdit *edit)
{
    // An empty input shows its placeholder, which must fit too. Other echo modes do not simply
    // draw the stored text, so measuring it would say nothing about the screen.
    const QString text = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
    if (text.isEmpty() || edit->echoMode() != QLineEdit::Normal)
        return std::nullopt;
    // QLineEdit fills this option in a protected method, so the frame values are set by hand here
    // to get the contents rectangle from the style.
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth
        = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    contents = contents.marginsRemoved(edit->textMargins());
    // The line edit keeps two pixels each side of its text.
    const int room = contents.width() - 4;
    const int needs = QFontMetrics(edit->font()).horizontalAdvance(text);
    if (needs > room + slack)
        return entry(edit, text, QStringLiteral("room"), room, needs);
    return std::nullopt;
}

} // namespace

QStringList cutTexts(QWidget *window)
{
    QStringList out;
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (QWidget *widget : std::as_const(widgets)) {
        // isVisible is also false when a parent is hidden, so pages that are not showing drop out
        // here.
        if (!widget->isVisible() || mayElide(widget))
            continue;
        std::optional<QString> cut;
        QString text;
        if (const auto *kitText = qobject_cast<const Text *>(widget)) {
            cut = textCut(kitText);
            text = kitText->text();
        } else if (const auto *label = qobject_cast<const QLabel *>(widget)) {
            cut = labelCut(label);
            text = label->text();
        } else if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
            cut = buttonCut(button);
            text = button->text();
        } else if (const auto *edit = qobject_cast<const QLineEdit *>(widget)) {
            cut = lineEditCut(edit);
            text = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
        } else {
            continue;
        }
        // One entry per widget is enough: a text already found cut is not also tested for clipping
        // by its parents.
        if (cut) {
            out << *cut;
            continue;
        }
        if (text.isEmpty())
            continue;
        const int shown = shownWidth(widget);
        if (shown + slack < widget->width())
            out << entry(widget, text, QStringLiteral("shown of"), shown, widget->width());
    }
    return out;
}

QStringList cutTextsAtSizes(QWidget *window, const QList<QSize> &sizes)
{
    QStringList out;
    for (const QSize size : sizes) {
        // The window keeps the last size of the list when the walk is done.
        window->resize(size);
        // Layouts settle in more than one pass (texts that wrap ask for their height after
        // their width is known).
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        // The prefix holds the size asked for, even if the window's minimum size kept it larger.
        const QString prefix = QStringLiteral("%1×%2: ").arg(size.width()).arg(size.height());
        for (const QString &cut : cutTexts(window))
            out << prefix + cut;
    }
    return out;
}

QList<QSize> programSizes()
{
    return { QSize(1100, 680), QSize(1360, 860) };
}
