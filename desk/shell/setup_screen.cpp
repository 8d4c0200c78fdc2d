/*
 * Takes an unlinked computer through sign-in, a clinic choice when one is needed, and the first
 * download, as three pages of one stack. submit() starts the coroutine linkAndDownload(), which
 * updates m_busy, m_error, m_workspaces and m_progress and then calls render(); view() derives the
 * page from these fields, so no page is switched by hand. The chooser's widgets are made from
 * m_workspaces, so rebuildChooser() has to run before render() whenever that list changes. m_made
 * remembers a link whose download has not completed, which lets a retry skip the pairing.
 */
#include "setup_screen.h"

#include "api.h"
#include "buttons.h"
#include "desk.h"
#include "error_box.h"
#include "field.h"
#include "icon_view.h"
#include "screen_parts.h"
#include "split_screen.h"
#include "text.h"
#include "theme.h"
#include "value.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const QString kEmptyFields = QStringLiteral("اكتب البريد الإلكتروني وكلمة المرور.");
const QString kUnexpected = QStringLiteral("حدث خطأ غير متوقع: ");

QString emailKey(const QString &email)
{
    return email.trimmed().toLower();
}

// A full-width outlined button for one workspace: kit icon, name and chevron.
QPushButton *workspaceButton(const QString &name, QWidget *parent)
{
    QPushButton *button = Buttons::outlined(QString(), parent);
    button->setObjectName(QStringLiteral("workspaceButton"));
    Buttons::setHeight(button, 56);
    // The button's own text is empty because the name is drawn by a child, so the name is given to
    // accessibility tools here.
    button->setAccessibleName(name);
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(16, 0, 14, 0);
    row->setSpacing(12);
    auto *icon = new IconView(QStringLiteral("medical-services"), Theme::ink, 20, button);
    // The icon, name and chevron lie on top of the button; letting the mouse through makes a press
    // on them reach the button.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon);
    auto *text = new Text(name, ts(15, { .w = 600 }), button);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(text, 1);
    auto *chevron = new IconView(QStringLiteral("chevron-left"), Theme::secondary, 18, button);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(chevron);
    return button;
}

} // namespace

// m_chosen is initialised from m_countries, so the list must stay declared before it in the class
// and must hold at least one country.
SetupScreen::SetupScreen(Desk &desk, QWidget *parent)
    : QWidget(parent)
    , m_desk(desk)
    , m_countries(Servers::countries())
    , m_chosen(m_countries.first())
{
    setObjectName(QStringLiteral("setupScreen"));
    // The pages are added in the order of the View enum (form 0, chooser 1, progress 2), because
    // render() casts the view to a page index.
    m_pages = new QStackedWidget;
    m_pages->addWidget(buildForm());
    m_chooser = new QWidget;
    m_chooserColumn = new QVBoxLayout(m_chooser);
    m_chooserColumn->setContentsMargins(0, 0, 0, 0);
    m_pages->addWidget(m_chooser);
    m_pages->addWidget(buildProgress());

    m_split = new SplitScreen(
        m_desk, m_pages, QStringLiteral("عيادتك كاملة على هذا الجهاز،\nتعمل مع الإنترنت وبدونه."),
        {
            { QStringLiteral("event-available"), QStringLiteral("مواعيد اليوم وقائمة الانتظار") },
            { QStringLiteral("folder-shared"), QStringLiteral("ملف كامل لكل مريض") },
            { QStringLiteral("cloud-sync"), QStringLiteral("كل شيء يُحفظ على الجهاز ويُزامن تلقائياً") },
        },
        this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_split);

    connect(&m_desk, &Desk::changed, this, &SetupScreen::refreshProgress);
    render();
}

QWidget *SetupScreen::buildForm()
{
    m_form = new QWidget;
    auto *column = new QVBoxLayout(m_form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    addFormHeading(column, QStringLiteral("أهلاً بك"),
                   QStringLiteral("اربط هذا الجهاز بحساب عيادتك على هالفورا. تحتاج الإنترنت هذه المرة فقط."),
                   m_form);

    column->addWidget(caption(QStringLiteral("بلد الحساب"), m_form));
    column->addSpacing(6);
    auto *cards = new QHBoxLayout;
    cards->setSpacing(10);
    for (const Country &country : std::as_const(m_countries)) {
        // The card gets its country's code by value, as the callback outlives this loop; render()
        // later moves the selected mark.
        auto *card = new CountryCard(
            country, country.code == m_chosen.code, [this, code = country.code] { choose(code); }, m_form);
        cards->addWidget(card, 1);
        m_cards.append(card);
    }
    column->addLayout(cards);
    column->addSpacing(18);

    m_email = newEmailField(QStringLiteral("name@example.com"), m_form);
    column->addWidget(m_email);
    column->addSpacing(14);

    m_password = addPasswordInput(column, m_form);
    connect(m_password, &QLineEdit::returnPressed, this, [this] { submit(); });
    column->addSpacing(14);

    m_formError = formErrorBox(m_form);
    column->addWidget(m_formError);
    column->addSpacing(14);

    m_button = new BusyButton(QStringLiteral("ربط الجهاز والدخول"), m_form);
    m_button->setObjectName(QStringLiteral("linkButton"));
    connect(m_button, &QPushButton::clicked, this, [this] { submit(); });
    column->addWidget(m_button);
    return m_form;
}

QWidget *SetupScreen::buildProgress()
{
    m_progressView = new QWidget;
    m_progressView->setObjectName(QStringLiteral("progressView"));
    auto *column = new QVBoxLayout(m_progressView);
    column->setContentsMargins(0, 40, 0, 40);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new IconView(QStringLiteral("cloud-download"), Theme::accent, 44, m_progressView), 0,
                      Qt::AlignHCenter);
    column->addSpacing(18);
    auto *title
        = new Text(QStringLiteral("نجهّز عيادتك على هذا الجهاز"), ts(22, { .w = 700 }), m_progressView);
    title->setAlign(Text::Align::Center);
    column->addWidget(title);
    column->addSpacing(8);
    m_progressLabel = new Text({}, ts(14, { .c = Theme::secondary }), m_progressView);
    m_progressLabel->setObjectName(QStringLiteral("progressLabel"));
    m_progressLabel->setAlign(Text::Align::Center);
    m_progressLabel->setMode(Text::Mode::Wrap);
    column->addWidget(m_progressLabel);
    column->addSpacing(24);
    m_progressLine = new ProgressLine(m_progressView);
    column->addWidget(m_progressLine);
    column->addStretch(1);
    return m_progressView;
}

// Empties the chooser and fills it again from m_workspaces, or leaves it empty when there is no
// list. The old widgets are deleted later rather than at once because the call can come from a
// click on one of them, as with the back button; hiding them keeps them out of sight until then.
void SetupScreen::rebuildChooser()
{
    while (QLayoutItem *item = m_chooserColumn->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // The old buttons and error box are on their way out, so their pointers are dropped before the
    // early return; render() would otherwise use them.
    m_workspaceButtons.clear();
    m_chooserError = nullptr;
    if (!m_workspaces)
        return;

    m_chooserColumn->addWidget(new Text(QStringLiteral("اختر العيادة"), ts(24, { .w = 700 }), m_chooser));
    m_chooserColumn->addSpacing(6);
    auto *intro = new Text(QStringLiteral("هذا الحساب مرتبط بأكثر من واحدة. هذا الجهاز سيعمل لواحدة فقط."),
                           ts(14, { .c = Theme::secondary }), m_chooser);
    intro->setMode(Text::Mode::Wrap);
    m_chooserColumn->addWidget(intro);
    m_chooserColumn->addSpacing(20);
    for (const QVariant &entry : std::as_const(*m_workspaces)) {
        const QVariantMap workspace = entry.toMap();
        QPushButton *button = workspaceButton(s(workspace.value(QStringLiteral("name"))), m_chooser);
        const QString slug = s(workspace.value(QStringLiteral("slug")));
        connect(button, &QPushButton::clicked, this, [this, slug] { submit(slug); });
        m_chooserColumn->addWidget(button);
        m_chooserColumn->addSpacing(10);
        m_workspaceButtons.append(button);
    }
    m_chooserError = new ErrorBox({}, m_chooser);
    m_chooserError->setObjectName(QStringLiteral("errorBox"));
    m_chooserColumn->addWidget(m_chooserError);
    m_chooserColumn->addSpacing(8);
    QPushButton *back = Buttons::text(QStringLiteral("رجوع"), m_chooser);
    back->setObjectName(QStringLiteral("backButton"));
    connect(back, &QPushButton::clicked, this, &SetupScreen::back);
    m_chooserColumn->addWidget(back, 0, Qt::AlignLeading);
    m_chooserColumn->addStretch(1);
}

SetupScreen::View SetupScreen::view() const
{
    // Progress comes before the chooser because m_workspaces stays set while the picked clinic
    // downloads. A failed download then falls back to the chooser, or to the form if there was no
    // list.
    if (m_progress)
        return View::Progress;
    return m_workspaces ? View::Chooser : View::Form;
}

void SetupScreen::render()
{
    const View shown = view();
    m_pages->setCurrentIndex(int(shown));
    const QString error = m_error.value_or(QString());
    m_formError->setMessage(error);
    m_formError->setVisible(m_error.has_value());
    // The chooser's error box exists only while there is a list, unlike the form's, which is built
    // once.
    if (m_chooserError) {
        m_chooserError->setMessage(error);
        m_chooserError->setVisible(m_error.has_value());
    }
    m_button->setBusy(m_busy);
    for (QPushButton *button : std::as_const(m_workspaceButtons))
        button->setEnabled(!m_busy);
    for (CountryCard *card : std::as_const(m_cards))
        card->setSelected(card->country().code == m_chosen.code);
    refreshProgress();
}

// Strips every trailing U+2026 before adding one, so "X", "X…" and "X……" all read the same. Three
// plain dots are not that character and stay.
QString SetupScreen::progressText(const QString &label)
{
    QString shown = label.trimmed();
    while (shown.endsWith(QChar(0x2026)))
        shown.chop(1);
    return QStringLiteral("ننزّل ") + shown + QStringLiteral("… يحدث هذا مرة واحدة فقط.");
}

void SetupScreen::refreshProgress()
{
    // The desk's changed signal also arrives while the form or chooser is shown, when there is no
    // progress to write.
    if (!m_progress)
        return;
    m_progressLabel->setText(progressText(m_desk.progressLabel));
    m_progressLine->setFraction(m_desk.progress);
}

void SetupScreen::choose(const QString &code)
{
    // An unknown code matches no country and leaves the choice as it was.
    for (const Country &country : std::as_const(m_countries)) {
        if (country.code == code)
            m_chosen = country;
    }
    render();
}

void SetupScreen::back()
{
    m_workspaces.reset();
    rebuildChooser();
    render();
}

void SetupScreen::submit(std::optional<QString> slug)
{
    // Return in the password field also lands here, so disabling the buttons is not enough to stop
    // a second run. The coroutine sets m_busy before its first wait, which closes the gap.
    if (m_busy)
        return;
    linkAndDownload(std::move(slug));
}

// Tells whether a retry may go straight to the download. The address, server and slug must equal
// those of the earlier link, and the desk must still be in setup with the same device id both in
// memory and in its database. A different clinic or country therefore pairs again.
bool SetupScreen::linkStillStored(const QString &key, const QString &server,
                                  const std::optional<QString> &slug) const
{
    if (!m_made || m_made->emailKey != key || m_made->server != server || m_made->slug != slug)
        return false;
    if (m_desk.stage != Stage::setup || !m_desk.api || m_desk.deviceId != m_made->deviceId)
        return false;
    try {
        const std::optional<QVariantMap> link = m_desk.db().getJson(QStringLiteral("link"));
        return link && s(link->value(QStringLiteral("device_id"))) == m_made->deviceId;
    } catch (...) {
        // A stored link that can't be read counts as absent, which leads to a new pairing instead
        // of an error.
        return false;
    }
}

QCoro::Task<void> SetupScreen::linkAndDownload(std::optional<QString> slug)
{
    const QString email = m_email->text();
    const QString password = m_password->text();
    // The address is trimmed for this check but the password is not, since spaces can be part of
    // one.
    if (email.trimmed().isEmpty() || password.isEmpty()) {
        m_error = kEmptyFields;
        render();
        co_return;
    }
    m_busy = true;
    m_error.reset();
    render();

    // The screen can be destroyed during a wait, so self is tested after each one before any
    // member is touched.
    QPointer<SetupScreen> self(this);
    Desk &desk = m_desk;
    // choose() does not check m_busy, so m_chosen may change during a wait; the copy makes m_made
    // record the server really used.
    const QString server = m_chosen.server;
    std::optional<QString> failure;
    try {
        // After a failed first download, trying again downloads again with the link just
        // made instead of pairing the computer a second time.
        if (!linkStillStored(emailKey(email), server, slug)) {
            m_made.reset();
            const QVariantList list = co_await desk.link(email, server, password, slug);
            if (!self)
                co_return;
            // A list that isn't empty means a clinic must be picked first. The run ends here, and
            // the chosen button starts a new one with its slug and the same form fields.
            if (!list.isEmpty()) {
                m_workspaces = list;
                m_busy = false;
                rebuildChooser();
                render();
                co_return;
            }
            // Recorded before the download starts, so that a failure in firstSync() leaves it for
            // the next attempt.
            m_made = MadeLink { desk.deviceId, emailKey(email), server, slug };
        }
        m_progress = true;
        render();
        co_await desk.firstSync();
        if (!self)
            co_return;
        m_made.reset();
    } catch (const ApiError &e) {
        // The handlers write only to a local, because an exception can also arrive after the
        // screen is gone.
        failure = e.message;
    } catch (const std::exception &e) {
        failure = kUnexpected + QString::fromUtf8(e.what());
    } catch (...) {
        failure = kUnexpected + QStringLiteral("unknown");
    }
    if (!self)
        co_return;
    if (failure) {
        m_error = failure;
        // Only a failure leaves the progress page; after success m_progress stays true and the
        // page remains.
        m_progress = false;
    }
    m_busy = false;
    render();
}
