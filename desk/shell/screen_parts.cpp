/*
 * Supplies the parts from which form screens are put together: a heading, e-mail and password
 * inputs, an error box, a button with a spinner, a selectable card and a progress bar.
 * addFormHeading() and addPasswordInput() append to the given column, while newEmailField() and
 * formErrorBox() leave the placing to the caller. The card and the progress bar draw themselves:
 * an animation supplies a value, update() requests a repaint, and paintEvent() computes the
 * picture from that value, mirrored for right-to-left layouts.
 */
#include "screen_parts.h"

#include "buttons.h"
#include "error_box.h"
#include "field.h"
#include "icons.h"
#include "spinner.h"
#include "text.h"
#include "theme.h"

#include <algorithm>

#include <QAction>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

// Blends each channel, alpha included, in a straight line: t = 0 gives a, t = 1 gives b, and red
// going from 1.0 to 0.0 is 0.75 at t = 0.25. Keep t between 0 and 1.
QColor mix(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t,
                            a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

} // namespace

Text *caption(const QString &text, QWidget *parent)
{
    return fieldLabel(text, parent);
}

void addFormHeading(QVBoxLayout *column, const QString &title, const QString &intro, QWidget *parent)
{
    column->addWidget(new Text(title, ts(26, { .w = 700 }), parent));
    column->addSpacing(6);
    auto *introText = new Text(intro, ts(14.5, { .c = Theme::secondary }), parent);
    introText->setMode(Text::Mode::Wrap);
    column->addWidget(introText);
    column->addSpacing(26);
}

Field *newEmailField(const QString &hint, QWidget *parent)
{
    FieldOptions options;
    options.hint = hint;
    options.autofocus = true;
    auto *field = new Field(QStringLiteral("البريد الإلكتروني"), options, parent);
    field->setObjectName(QStringLiteral("emailField"));
    field->lineEdit()->setObjectName(QStringLiteral("emailInput"));
    field->lineEdit()->setLayoutDirection(Qt::LeftToRight);
    // An address is typed left to right but sits at the right edge; AlignAbsolute keeps Qt from
    // mirroring AlignRight with the layout direction.
    field->lineEdit()->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    return field;
}

PasswordInput *addPasswordInput(QVBoxLayout *column, QWidget *parent)
{
    column->addWidget(caption(QStringLiteral("كلمة المرور"), parent));
    column->addSpacing(6);
    auto *input = new PasswordInput(parent);
    column->addWidget(input);
    return input;
}

ErrorBox *formErrorBox(QWidget *parent)
{
    auto *box = new ErrorBox({}, parent);
    box->setObjectName(QStringLiteral("errorBox"));
    return box;
}

// ---- password

PasswordInput::PasswordInput(QWidget *parent)
    : QLineEdit(parent)
{
    setObjectName(QStringLiteral("passwordInput"));
    setFont(bodyFont(14.5));
    setMinimumHeight(40);
    // The dots start at the right-hand side, under the e-mail above, whatever the direction
    // of what is typed.
    setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    m_eye = addAction(Icons::icon(QStringLiteral("eye"), Theme::muted), QLineEdit::TrailingPosition);
    m_eye->setObjectName(QStringLiteral("passwordEye"));
    connect(m_eye, &QAction::triggered, this, [this] { setHidden(!m_hidden); });
    // Must come after m_eye is created, because setHidden() sets the icon and tooltip on it.
    setHidden(true);
}

// Concerns the typed characters, not the widget: it shadows QWidget::setHidden(), so use hide() or
// setVisible() to remove the input from view. Echo mode, icon and tooltip change together here to
// stay in step with m_hidden.
void PasswordInput::setHidden(bool hidden)
{
    m_hidden = hidden;
    setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    // An open eye while hidden (to show), a struck-out eye while shown (to hide).
    m_eye->setIcon(Icons::icon(hidden ? QStringLiteral("eye") : QStringLiteral("eye-off"), Theme::muted));
    m_eye->setToolTip(hidden ? QStringLiteral("إظهار") : QStringLiteral("إخفاء"));
}

// ---- busy button

BusyButton::BusyButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
    , m_text(text)
{
    setProperty("kind", QStringLiteral("filled"));
    setFont(bodyFont(14.5, 500));
    setCursor(Qt::PointingHandCursor);
    // Inside a dialog, Enter in another input would otherwise press this button by itself.
    setAutoDefault(false);
    Buttons::setHeight(this, 48);
    m_spinner = new Spinner(20, Qt::white, this);
    m_spinner->hide();
}

// The label is blanked so that the spinner stands alone, and comes back from m_text. A label put
// on with setText() directly is therefore lost at the next call.
void BusyButton::setBusy(bool busy)
{
    m_busy = busy;
    setEnabled(!busy);
    setText(busy ? QString() : m_text);
    m_spinner->setVisible(busy);
}

void BusyButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    // The spinner is in no layout, so it is centred by hand on each resize: 20 wide in a button
    // 200 wide, it goes to x = 90.
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

// ---- country card

CountryCard::CountryCard(const Country &country, bool selected, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_country(country)
    , m_selected(selected)
    , m_onTap(std::move(onTap))
    , m_t(selected ? 1.0 : 0.0)
{
    setObjectName(QStringLiteral("countryCard"));
    setProperty("code", country.code);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(52);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(country.name);
    m_animation.setDuration(140);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    // m_t runs from 0 (not selected) to 1 (selected) and drives the colours, the border and the
    // dot. It starts at its final value in the constructor, so a new card appears without
    // animation.
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_t = value.toReal();
        update();
    });
}

QSize CountryCard::sizeHint() const
{
    return { 160, 52 };
}

void CountryCard::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_animation.stop();
    // Starts from the present m_t rather than from an end, so a change in mid-course does not
    // jump: a card deselected at 0.6 runs from 0.6 to 0.
    m_animation.setStartValue(m_t);
    m_animation.setEndValue(selected ? 1.0 : 0.0);
    m_animation.start();
}

void CountryCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor border = mix(Theme::outline, Theme::ink, m_t);
    const QColor fill = mix(Theme::surface, QColor(0xf7, 0xf7, 0xf5), m_t);
    const QColor icon = mix(Theme::faint, Theme::ink, m_t);
    // The border grows from 1 to 1.5 wide; the outline is drawn 1 inside the widget's edge so that
    // the stroke is not cut off.
    painter.setPen(QPen(border, 1 + 0.5 * m_t));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Margin at both ends. On a card 160 wide the globe starts at x = 14, or in a right-to-left
    // layout at 160 - 14 - 20 = 126.
    const qreal pad = 14;
    // Globe at the start, radio mark at the end, the name between them.
    const qreal globeX = rtl ? width() - pad - 20 : pad;
    painter.drawPixmap(QPointF(globeX, (height() - 20) / 2.0),
                       Icons::pixmap(QStringLiteral("globe"), icon, 20, devicePixelRatioF()));
    const qreal radioX = rtl ? pad : width() - pad - 18;
    const QRectF radio(radioX, (height() - 18) / 2.0, 18, 18);
    painter.setPen(QPen(mix(Theme::outline, Theme::ink, m_t), 1.6));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(radio.adjusted(1, 1, -1, -1));
    if (m_t > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::ink);
        // The dot grows with the animation, to a radius of 2.25 at half way and 4.5 at the end.
        const qreal r = 4.5 * m_t;
        painter.drawEllipse(radio.center(), r, r);
    }
    painter.setPen(Theme::ink);
    painter.setFont(bodyFont(15, 600));
    // The same inset on both sides clears the globe and the radio mark in either direction: on a
    // card 160 wide the name gets x = 44 to 116.
    const QRectF textRect(pad + 30, 0, width() - 2 * (pad + 30), height());
    // The name itself is set right to left whatever the card's direction; only the side it is
    // aligned to follows the card.
    painter.setLayoutDirection(Qt::RightToLeft);
    painter.drawText(textRect, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute,
                     m_country.name);
}

// A release outside the card cancels the tap. The card does not select itself; that takes a call
// of setSelected(). It is still used after m_onTap returns, so the callback must not delete it
// directly, only with deleteLater().
void CountryCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
    QWidget::mouseReleaseEvent(event);
}

// ---- progress line

ProgressLine::ProgressLine(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("progressLine"));
    setFixedHeight(8);
    m_moving.setStartValue(0.0);
    m_moving.setEndValue(1.0);
    m_moving.setDuration(1400);
    // Loops until stop() is called.
    m_moving.setLoopCount(-1);
    connect(&m_moving, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// A value is clamped, so 1.2 shows as full; no value means progress of unknown length, shown by a
// moving bar. The animation starts here only while the line is visible, otherwise showEvent()
// starts it.
void ProgressLine::setFraction(std::optional<double> fraction)
{
    if (fraction)
        fraction = std::clamp(*fraction, 0.0, 1.0);
    m_fraction = fraction;
    if (!m_fraction && isVisible())
        m_moving.start();
    else if (m_fraction)
        m_moving.stop();
    update();
}

void ProgressLine::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_fraction)
        m_moving.start();
}

void ProgressLine::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Keeps a hidden line from requesting repaints; showEvent() starts the movement again if there
    // is still no fraction.
    m_moving.stop();
}

void ProgressLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::progressTrack);
    const QRectF whole(rect());
    painter.drawRoundedRect(whole, 4, 4);
    painter.setBrush(Theme::accent);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (m_fraction) {
        const qreal w = whole.width() * *m_fraction;
        // At 0 only the track is seen.
        if (w <= 0)
            return;
        const QRectF bar(rtl ? whole.right() - w : whole.left(), 0, w, whole.height());
        painter.drawRoundedRect(bar, 4, 4);
        return;
    }
    const qreal t = m_moving.currentValue().toReal();
    const qreal w = whole.width() * 0.3;
    const qreal start = -w + (whole.width() + w) * t;
    QRectF bar(rtl ? whole.width() - start - w : start, 0, w, whole.height());
    painter.setClipRect(whole);
    painter.drawRoundedRect(bar, 4, 4);
}
