#include "focus_ring.h"

#include "theme.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>
#include <QWidget>

namespace {

// Whether the user works by keyboard or by pointer now, from the keys, clicks and focus
// changes the application sees before any widget does.
class FocusModality : public QObject
{
public:
    using QObject::QObject;

    bool keyboard() const { return m_keyboard; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            // Typing and moving with keys; not a shortcut with Control, Alt or Meta held, nor a
            // modifier alone.
            const auto *key = static_cast<QKeyEvent *>(event);
            const bool chord = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
            if (!chord && !isModifier(key->key()))
                setKeyboard(true);
            break;
        }
        case QEvent::FocusIn:
            switch (static_cast<QFocusEvent *>(event)->reason()) {
            case Qt::TabFocusReason:
            case Qt::BacktabFocusReason:
            case Qt::ShortcutFocusReason:
                setKeyboard(true);
                break;
            case Qt::MouseFocusReason:
                setKeyboard(false);
                break;
            default:
                break; // the program moved it, or the window came back: the way of working stays
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            setKeyboard(false);
            break;
        case QEvent::Paint:
            // A tool button drawn by the style sheet asks the style for no focus rectangle: its
            // ring goes on top of what it painted.
            if (auto *button = qobject_cast<QToolButton *>(watched); button && FocusRing::shows(button)) {
                static_cast<QObject *>(button)->event(event);
                QPainter painter(button);
                FocusRing::paint(&painter, QRectF(button->rect()), 8);
                return true;
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static bool isModifier(int key)
    {
        switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_CapsLock:
            return true;
        default:
            return false;
        }
    }

    void setKeyboard(bool keyboard)
    {
        if (m_keyboard == keyboard)
            return;
        m_keyboard = keyboard;
        // The control that has the focus shows or puts away its ring now.
        if (QWidget *focused = QApplication::focusWidget())
            focused->update();
    }

    bool m_keyboard = false;
};

FocusModality *modality = nullptr;

} // namespace

namespace FocusRing {

void install()
{
    if (modality || !QCoreApplication::instance())
        return;
    modality = new FocusModality(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(modality);
}

bool shows(const QWidget *widget)
{
    return modality && modality->keyboard() && widget && widget->hasFocus();
}

void paint(QPainter *painter, const QRectF &rect, qreal radius)
{
    constexpr qreal ring = 2;
    constexpr qreal halo = 1.5;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    const qreal haloInset = ring + halo / 2;
    painter->setPen(QPen(Theme::surface, halo));
    painter->drawRoundedRect(rect.adjusted(haloInset, haloInset, -haloInset, -haloInset),
                             std::max<qreal>(0, radius - haloInset), std::max<qreal>(0, radius - haloInset));
    const qreal ringInset = ring / 2;
    painter->setPen(QPen(Theme::focusRing, ring));
    painter->drawRoundedRect(rect.adjusted(ringInset, ringInset, -ringInset, -ringInset),
                             std::max<qreal>(0, radius - ringInset), std::max<qreal>(0, radius - ringInset));
    painter->restore();
}

} // namespace FocusRing
