#pragma once

#include "servers.h"

#include <optional>

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QVariantList>
#include <QWidget>

class BusyButton;
class CountryCard;
class Desk;
class ErrorBox;
class Field;
class PasswordInput;
class ProgressLine;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class SplitScreen;
class Text;

// The screen of a computer that is not linked: links it to the clinic's account on the
// service of one country, lets the user pick one clinic when the account has several, and
// shows the first full download.
class SetupScreen : public QWidget
{
    Q_OBJECT
public:
    enum class View { Form, Chooser, Progress };

    explicit SetupScreen(Desk &desk, QWidget *parent = nullptr);

    View view() const;
    Country chosen() const { return m_chosen; }
    void choose(const QString &code);
    bool busy() const { return m_busy; }
    std::optional<QString> error() const { return m_error; }
    std::optional<QVariantList> workspaces() const { return m_workspaces; }
    SplitScreen *split() const { return m_split; }

    // Starts linking as the button does (slug from a workspace of the chooser).
    void submit(std::optional<QString> slug = std::nullopt);
    // "رجوع" of the chooser.
    void back();

    // The progress view's line for the download's label: one ellipsis after the label,
    // whether or not the label ends with one.
    static QString progressText(const QString &label);

private:
    QWidget *buildForm();
    QWidget *buildProgress();
    void rebuildChooser();
    void render();
    void refreshProgress();
    QCoro::Task<void> linkAndDownload(std::optional<QString> slug);
    bool linkStillStored(const QString &emailKey, const QString &server,
                         const std::optional<QString> &slug) const;

    Desk &m_desk;
    QList<Country> m_countries;
    Country m_chosen;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::optional<QVariantList> m_workspaces;
    bool m_progress = false;

    // The link this screen made, while its first download has not completed.
    struct MadeLink
    {
        QString deviceId;
        QString emailKey;
        QString server;
        std::optional<QString> slug;
    };
    std::optional<MadeLink> m_made;

    SplitScreen *m_split;
    QStackedWidget *m_pages;
    QWidget *m_form;
    QWidget *m_chooser;
    QVBoxLayout *m_chooserColumn;
    QWidget *m_progressView;
    QList<CountryCard *> m_cards;
    Field *m_email;
    PasswordInput *m_password;
    ErrorBox *m_formError;
    ErrorBox *m_chooserError = nullptr;
    BusyButton *m_button;
    QList<QPushButton *> m_workspaceButtons;
    Text *m_progressLabel;
    ProgressLine *m_progressLine;
};
