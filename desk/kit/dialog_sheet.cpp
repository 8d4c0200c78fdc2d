#include "dialog_sheet.h"

#include "theme.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QChildEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QStyle>

namespace {

constexpr int radius = 12;
// Space kept between a dialog and the window's edges.
constexpr int windowMargin = 16;
const QColor barrierColour(0, 0, 0, 115);
const char *const closesOnBarrierProperty = "closesOnBarrier";

// Swallows the shortcuts of a window while a sheet is over it, except those of the dialog on
// top (its own Control+Enter, for one).
class ShortcutGuard : public QObject
{
public:
    static void install()
    {
        static ShortcutGuard *guard = nullptr;
        if (!guard) {
            guard = new ShortcutGuard(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(guard);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Shortcut)
            return false;
        const auto *shortcut = qobject_cast<QShortcut *>(watched);
        QWidget *owner = shortcut ? qobject_cast<QWidget *>(shortcut->parent()) : nullptr;
        if (!owner)
            return false;
        const QList<DialogSheet *> sheets = DialogSheet::sheetsOf(owner->window());
        if (sheets.isEmpty())
            return false;
        QDialog *top = sheets.last()->dialog();
        return !(top && (top == owner || top->isAncestorOf(owner)));
    }

private:
    using QObject::QObject;
};

} // namespace

bool DialogSheet::present(QDialog *dialog)
{
    QWidget *window
        = dialog->parentWidget() ? dialog->parentWidget()->window() : QApplication::activeWindow();
    // The active window may be one that has just been hidden (a dialog closed a moment ago and
    // not deleted yet): a sheet there would never show.
    if (!dialog->parentWidget() && window && !window->isVisible())
        window = nullptr;
    if (!window || window == dialog)
        return false;
    ShortcutGuard::install();
    auto *sheet = new DialogSheet(dialog, window);
    sheet->show();
    sheet->raise();
    dialog->show();
    sheet->fit(Placement::Centre);
    // The dialog's first field takes the focus unless one of its inputs took it on showing; a
    // dialog of buttons only gives it to the first of them. Typing goes into the form, and a
    // button disabled while saving does not pass the focus on.
    QWidget *focused = QApplication::focusWidget();
    const bool inDialog = focused && dialog->isAncestorOf(focused);
    if (!inDialog || qobject_cast<QAbstractButton *>(focused)) {
        const QList<QWidget *> chain = sheet->focusChain();
        const auto field = std::find_if(chain.cbegin(), chain.cend(), [](const QWidget *w) {
            return !qobject_cast<const QAbstractButton *>(w);
        });
        if (field != chain.cend())
            (*field)->setFocus(Qt::OtherFocusReason);
        else if (!inDialog && !chain.isEmpty())
            chain.first()->setFocus(Qt::OtherFocusReason);
        else if (!inDialog)
            dialog->setFocus();
    }
    return true;
}

DialogSheet::DialogSheet(QDialog *dialog, QWidget *window)
    : QWidget(window)
    , m_dialog(dialog)
    , m_window(window)
    , m_dialogObject(dialog)
    , m_windowObject(window)
    , m_focusBefore(QApplication::focusWidget())
{
    static quint64 opened = 0;
    m_order = ++opened;
    setObjectName(QStringLiteral("dialogSheet"));
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::NoFocus);
    // The widget the dialog was made for: when it goes, the dialog goes with it.
    if (QWidget *origin = dialog->parentWidget(); origin && origin != window)
        connect(origin, &QObject::destroyed, this, [this] {
            hide();
            deleteLater();
        });
    dialog->setParent(this, Qt::Widget);
    dialog->setProperty("sheet", true);
    dialog->setAutoFillBackground(false);
    dialog->style()->unpolish(dialog);
    dialog->style()->polish(dialog);
    dialog->installEventFilter(this);
    window->installEventFilter(this);
    // What the window already holds may raise itself over the sheet later.
    for (QObject *child : window->children()) {
        if (child != this && child->isWidgetType() && !qobject_cast<DialogSheet *>(child))
            child->installEventFilter(this);
    }
    connect(dialog, &QDialog::finished, this, &DialogSheet::finish);
    connect(dialog, &QObject::destroyed, this, [this] {
        hide();
        deleteLater();
    });
    setGeometry(window->rect());
    // A page under the sheet that takes the focus (a search box shown by a rebuild) gives it
    // back: the keyboard belongs to the dialog on top.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (!now || !m_dialog || !m_window || now->window() != m_window.data())
            return;
        const QList<DialogSheet *> sheets = sheetsOf(m_window);
        if (sheets.isEmpty() || sheets.last() != this || m_dialog->isAncestorOf(now))
            return;
        QWidget *back = old && m_dialog->isAncestorOf(old) ? old : nullptr;
        if (!back) {
            const QList<QWidget *> chain = focusChain();
            back = chain.isEmpty() ? m_dialog.data() : chain.first();
        }
        back->setFocus(Qt::OtherFocusReason);
    });
}

QList<DialogSheet *> DialogSheet::sheetsOf(const QWidget *window)
{
    QList<DialogSheet *> sheets;
    if (!window)
        return sheets;
    for (QObject *child : window->children()) {
        auto *sheet = qobject_cast<DialogSheet *>(child);
        if (sheet && !sheet->isHidden() && sheet->m_dialog && !sheet->m_dialog->isHidden())
            sheets.append(sheet);
    }
    std::sort(sheets.begin(), sheets.end(),
              [](const DialogSheet *a, const DialogSheet *b) { return a->m_order < b->m_order; });
    return sheets;
}

void DialogSheet::raiseSheets(const QWidget *window)
{
    // Raising a sheet is itself a change of order the sheets hear of.
    static bool raising = false;
    if (raising)
        return;
    raising = true;
    for (DialogSheet *sheet : sheetsOf(window))
        sheet->raise();
    raising = false;
}

void DialogSheet::setClosesOnBarrier(QDialog *dialog, bool closes)
{
    dialog->setProperty(closesOnBarrierProperty, closes);
}

bool DialogSheet::closesOnBarrier(const QDialog *dialog)
{
    const QVariant value = dialog->property(closesOnBarrierProperty);
    return !value.isValid() || value.toBool();
}

void DialogSheet::fit(Placement placement)
{
    if (!m_window || !m_dialog)
        return;
    setGeometry(m_window->rect());
    const QRect room
        = rect().marginsRemoved(QMargins(windowMargin, windowMargin, windowMargin, windowMargin));
    const QSize least = m_dialog->minimumSizeHint().expandedTo(m_dialog->minimumSize());
    const int width = std::max(std::min(m_dialog->sizeHint().width(), room.width()), least.width());
    // The height the content wants at that width (wrapped texts and rows of chips follow it).
    const int wanted
        = m_dialog->hasHeightForWidth() ? m_dialog->heightForWidth(width) : m_dialog->sizeHint().height();
    const int fullHeight = std::max(std::min(wanted, room.height()), least.height());
    int top = (height() - fullHeight) / 2;
    int shownHeight = fullHeight;
    if (placement == Placement::KeepTop && m_placed) {
        // A dialog that changes height while open keeps its top edge, and its controls where the
        // pointer left them: it grows down to the window's edge, then its body scrolls. Only a
        // dialog that cannot get that small moves up, as little as it must.
        top = m_dialog->y();
        shownHeight = std::max(std::min(wanted, room.bottom() + 1 - top), least.height());
        top = std::max(room.top(), std::min(top, room.bottom() + 1 - shownHeight));
    }
    m_placed = true;
    m_dialog->setGeometry((this->width() - width) / 2, top, width, shownHeight);
    update();
}

void DialogSheet::finish()
{
    hide();
    if (m_focusBefore)
        m_focusBefore->setFocus(Qt::OtherFocusReason);
}

QList<QWidget *> DialogSheet::focusChain() const
{
    QList<QWidget *> chain;
    if (!m_dialog)
        return chain;
    for (QWidget *w = m_dialog->nextInFocusChain(); w && w != m_dialog; w = w->nextInFocusChain()) {
        if (!m_dialog->isAncestorOf(w) || w->focusProxy())
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(m_dialog) && w->isEnabled()
            && !chain.contains(w))
            chain.append(w);
    }
    return chain;
}

bool DialogSheet::focusNextPrevChild(bool next)
{
    const QList<QWidget *> chain = focusChain();
    if (chain.isEmpty())
        return true;
    QWidget *focused = QApplication::focusWidget();
    while (focused && focused->focusProxy())
        focused = focused->focusProxy();
    qsizetype index = chain.indexOf(focused);
    if (index < 0)
        index = next ? chain.size() - 1 : 0;
    const qsizetype target = (index + (next ? 1 : chain.size() - 1)) % chain.size();
    chain.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void DialogSheet::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && m_dialog
        && !m_dialog->geometry().contains(event->position().toPoint()) && closesOnBarrier(m_dialog))
        m_dialog->reject();
}

bool DialogSheet::eventFilter(QObject *watched, QEvent *event)
{
    // Identities compare as plain objects: the filter also sees events while they are destroyed.
    if (watched == m_windowObject) {
        switch (event->type()) {
        case QEvent::Resize:
            // A new window size places the dialog afresh, centred.
            fit(Placement::Centre);
            break;
        case QEvent::Hide:
            // The window was closed (a minimised window's hide comes from the system).
            // It is finished from the event loop: a window hides also while it is destroyed,
            // and the caller must not resume inside that.
            if (!event->spontaneous())
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        if (m_window && !m_window->isVisible() && m_dialog && m_dialog->isVisibleTo(this))
                            m_dialog->done(QDialog::Rejected);
                    },
                    Qt::QueuedConnection);
            break;
        case QEvent::ChildAdded: {
            // Whatever the window shows later stays under its sheets, from the moment it is
            // added (a side bar rebuilt by a notification, a toast) and when it raises itself.
            auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child());
            if (child && !qobject_cast<DialogSheet *>(child)) {
                child->installEventFilter(this);
                if (isVisible()) {
                    raiseSheets(m_window);
                    QMetaObject::invokeMethod(
                        this, [window = m_window] { raiseSheets(window); }, Qt::QueuedConnection);
                }
            }
            break;
        }
        default:
            break;
        }
    } else if (event->type() == QEvent::ZOrderChange && isVisible() && m_window
               && watched->parent() == m_window.data() && !qobject_cast<DialogSheet *>(watched)) {
        raiseSheets(m_window);
    } else if (watched == m_dialogObject
               && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)) {
        QMetaObject::invokeMethod(
            this, [this] { fit(Placement::KeepTop); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void DialogSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), barrierColour);
    if (!m_dialog)
        return;
    const QRectF card = QRectF(m_dialog->geometry());
    // Elevation 8: a soft shadow of black at 20 % that falls a little below the dialog.
    painter.setPen(Qt::NoPen);
    constexpr int layers = 12;
    for (int i = layers; i >= 1; --i) {
        const qreal spread = i * 1.5;
        painter.setBrush(QColor(0, 0, 0, qRound(0.2 * 255 * 0.22 * (1.0 - qreal(i) / (layers + 1)))));
        painter.drawRoundedRect(card.adjusted(-spread, -spread + 4, spread, spread + 4), radius + spread,
                                radius + spread);
    }
    painter.setBrush(Theme::surface);
    painter.drawRoundedRect(card, radius, radius);
}
