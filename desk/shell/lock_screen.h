#pragma once

#include <optional>

#include <QCoroTask>
#include <QWidget>

class BusyButton;
class Desk;
class ErrorBox;
class Field;
class PasswordInput;
class QPushButton;
class SplitScreen;
class Text;

// The screen of a linked computer with nobody signed in: a staff member signs in, or the
// computer is re-linked to another account.
class LockScreen : public QWidget
{
    Q_OBJECT
public:
    explicit LockScreen(Desk &desk, QWidget *parent = nullptr);

    bool busy() const { return m_busy; }
    std::optional<QString> message() const { return m_message; }
    QString footer() const;
    SplitScreen *split() const { return m_split; }
    Field *emailField() const { return m_email; }
    PasswordInput *passwordInput() const { return m_password; }

    // Signs in as the button does.
    void signIn();
    // "ربط الجهاز بحساب آخر".
    void relink();

    // The footer's text for a workspace name and a server address.
    static QString footerText(const QString &workspaceName, const QString &server);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void refreshDesk();
    QCoro::Task<void> signInTask();
    QCoro::Task<void> relinkTask();

    Desk &m_desk;
    bool m_busy = false;
    std::optional<QString> m_message;
    bool m_emailKnown = false;
    bool m_focused = false;

    SplitScreen *m_split;
    Field *m_email;
    PasswordInput *m_password;
    ErrorBox *m_error;
    BusyButton *m_button;
    Text *m_footer;
    QPushButton *m_relink;
};
