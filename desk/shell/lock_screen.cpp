/*
 * Builds the sign-in form of a linked computer and runs its two asynchronous jobs, signing in and
 * re-linking. The jobs share m_busy, which admits one at a time, and m_message, the text for the
 * error box; after changing them they call render(), which carries both to the widgets. Texts
 * taken from the desk are renewed by refreshDesk() on each Desk::changed. Either job can outlive
 * the screen, so both look at a QPointer after waiting and before they touch a member.
 */
#include "lock_screen.h"

#include "api.h"
#include "buttons.h"
#include "confirm.h"
#include "desk.h"
#include "error_box.h"
#include "field.h"
#include "screen_parts.h"
#include "servers.h"
#include "split_screen.h"
#include "text.h"
#include "theme.h"

#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Put before the text of exceptions other than ApiError, whose own message is shown as it is.
const QString kUnexpected = QStringLiteral("حدث خطأ غير متوقع: ");
}

LockScreen::LockScreen(Desk &desk, QWidget *parent)
    : QWidget(parent)
    , m_desk(desk)
{
    setObjectName(QStringLiteral("lockScreen"));
    // A reason the desk left for this screen shows on this one lock screen only.
    m_message = m_desk.lockMessage;
    m_desk.lockMessage.reset();

    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    addFormHeading(column, QStringLiteral("تسجيل الدخول"),
                   QStringLiteral("ادخل بحسابك على هالفورا لتبدأ العمل."), form);

    m_email = newEmailField({}, form);
    column->addWidget(m_email);
    column->addSpacing(14);

    m_password = addPasswordInput(column, form);
    connect(m_email->lineEdit(), &QLineEdit::returnPressed, this, [this] { m_password->setFocus(); });
    connect(m_password, &QLineEdit::returnPressed, this, &LockScreen::signIn);
    column->addSpacing(14);

    m_error = formErrorBox(form);
    column->addWidget(m_error);
    column->addSpacing(14);

    m_button = new BusyButton(QStringLiteral("دخول"), form);
    m_button->setObjectName(QStringLiteral("signInButton"));
    connect(m_button, &QPushButton::clicked, this, &LockScreen::signIn);
    column->addWidget(m_button);
    column->addSpacing(22);

    auto *line = new QFrame(form);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::border.name()));
    column->addWidget(line);
    column->addSpacing(16);

    m_footer = new Text({}, ts(13, { .c = Theme::secondary }), form);
    m_footer->setObjectName(QStringLiteral("lockFooter"));
    m_footer->setAlign(Text::Align::Center);
    m_footer->setMode(Text::Mode::Wrap);
    column->addWidget(m_footer);
    column->addSpacing(8);

    m_relink = Buttons::text(QStringLiteral("ربط الجهاز بحساب آخر"), form);
    m_relink->setObjectName(QStringLiteral("relinkButton"));
    Buttons::setIcon(m_relink, QStringLiteral("swap"), Theme::ink);
    connect(m_relink, &QPushButton::clicked, this, &LockScreen::relink);
    column->addWidget(m_relink, 0, Qt::AlignHCenter);

    m_split = new SplitScreen(
        m_desk, form, m_desk.wsName(),
        {
            { QStringLiteral("wifi-off"),
              QStringLiteral("يعمل بدون إنترنت، ويرسل التغييرات حين يعود الاتصال") },
            { QStringLiteral("group"), QStringLiteral("كل موظف يدخل بحسابه، وتُسجّل العمليات باسمه") },
        },
        this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_split);

    // A remembered address is filled in, and m_emailKnown makes showEvent() put the cursor in the
    // password instead.
    if (const std::optional<QString> last = m_desk.lastEmail(); last && !last->isEmpty()) {
        m_email->setText(*last);
        m_emailKnown = true;
    }

    // Connected only after the form is complete, because refreshDesk() writes to m_split and
    // m_footer.
    connect(&m_desk, &Desk::changed, this, &LockScreen::refreshDesk);
    refreshDesk();
    render();
}

// The country follows the workspace name in brackets only when Servers finds one for the address;
// otherwise the sentence names the workspace alone.
QString LockScreen::footerText(const QString &workspaceName, const QString &server)
{
    QString country;
    if (const std::optional<Country> found = Servers::countryOf(server))
        country = QStringLiteral(" (") + found->name + QStringLiteral(")");
    return QStringLiteral("هذا الجهاز مربوط بـ ") + workspaceName + country + QStringLiteral(".");
}

QString LockScreen::footer() const
{
    return m_footer->text();
}

// The desk may have no api object; the footer is then made from an empty address.
void LockScreen::refreshDesk()
{
    m_split->setHeadline(m_desk.wsName());
    m_footer->setText(footerText(m_desk.wsName(), m_desk.api ? m_desk.api->server : QString()));
}

// Without a message the error box is hidden and takes no text. While a job runs, both buttons are
// disabled, since signing in and re-linking must not overlap.
void LockScreen::render()
{
    m_error->setMessage(m_message.value_or(QString()));
    m_error->setVisible(m_message.has_value());
    m_button->setBusy(m_busy);
    m_relink->setEnabled(!m_busy);
}

void LockScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show places the focus; when the window is shown again, this code leaves the
    // focus alone.
    if (m_focused)
        return;
    m_focused = true;
    // With a remembered e-mail, the password is what is left to type. Later than the
    // e-mail field's own focus on show.
    QPointer<LockScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        if (self->m_emailKnown)
            self->m_password->setFocus();
        else
            self->m_email->input()->setFocus();
    });
}

void LockScreen::signIn()
{
    // Disabling the button is not enough: Enter in the password input also comes here, and
    // render() leaves that input enabled.
    if (m_busy)
        return;
    // An empty form is not sent: the service would refuse it as a wrong password and count
    // it toward the lockout.
    if (m_email->text().trimmed().isEmpty() || m_password->text().isEmpty()) {
        m_message = QStringLiteral("اكتب البريد الإلكتروني وكلمة المرور.");
        render();
        return;
    }
    // A QCoro task starts at once and keeps running when the returned Task is dropped, so this
    // call comes back at the first suspension.
    signInTask();
}

void LockScreen::relink()
{
    if (m_busy)
        return;
    relinkTask();
}

QCoro::Task<void> LockScreen::signInTask()
{
    m_busy = true;
    m_message.reset();
    render();
    QPointer<LockScreen> self(this);
    // Kept in a local, since the handlers may run after the screen is gone and must not write to
    // m_message.
    std::optional<QString> failure;
    try {
        co_await m_desk.signIn(m_email->text(), m_password->text());
    } catch (const ApiError &e) {
        failure = e.message;
    } catch (const std::exception &e) {
        failure = kUnexpected + QString::fromUtf8(e.what());
    } catch (...) {
        failure = kUnexpected + QStringLiteral("unknown");
    }
    // A change of the desk's stage during the wait makes DeskApp replace this screen and delete it
    // from the event loop.
    if (!self)
        co_return;
    if (failure)
        m_message = failure;
    // Reached after success too, if the screen still exists: the message was cleared at the start,
    // so the form just becomes usable again.
    m_busy = false;
    render();
}

// Asks first, then re-links. The busy state starts only after the confirmation, so an earlier
// error stays visible behind the question and during the re-linking.
QCoro::Task<void> LockScreen::relinkTask()
{
    QPointer<LockScreen> self(this);
    const QString name = m_desk.wsName();
    bool confirmed = false;
    try {
        confirmed = co_await confirm(
            this, QStringLiteral("ربط الجهاز بحساب آخر؟"),
            QStringLiteral("تُمسح بيانات ") + name
                + QStringLiteral(
                    " من هذا الجهاز (تبقى محفوظة على حسابها)، ثم تختار البلد وتدخل بالحساب الآخر."),
            QStringLiteral("متابعة"));
    } catch (...) {
        // A dialog that fails counts as a refusal, so nothing is wiped without a clear yes.
        confirmed = false;
    }
    // m_busy is checked again because a sign-in may have started while the question was open.
    if (!self || !confirmed || m_busy)
        co_return;
    m_busy = true;
    render();
    // Holds either the text relinkFromLock() returns or that of an exception; both end up in the
    // error box.
    std::optional<QString> answer;
    try {
        answer = co_await m_desk.relinkFromLock();
    } catch (const ApiError &e) {
        answer = e.message;
    } catch (const std::exception &e) {
        answer = kUnexpected + QString::fromUtf8(e.what());
    } catch (...) {
        answer = kUnexpected + QStringLiteral("unknown");
    }
    if (!self)
        co_return;
    m_busy = false;
    // Assigned even when empty, which clears an error left from an earlier attempt.
    m_message = answer;
    render();
}
