#pragma once

#include "servers.h"

#include <functional>
#include <optional>

#include <QLineEdit>
#include <QPushButton>
#include <QVariantAnimation>
#include <QWidget>

class ErrorBox;
class Field;
class QVBoxLayout;
class Spinner;
class QToolButton;
class Text;

// The password input of the setup and lock screens: hidden characters while hidden, with an
// eye button at its end that shows or hides them.
class PasswordInput : public QLineEdit
{
    Q_OBJECT
public:
    explicit PasswordInput(QWidget *parent = nullptr);
    bool hidden() const { return m_hidden; }
    void setHidden(bool hidden);

private:
    bool m_hidden = true;
    QAction *m_eye;
};

// The full-width 48-high button of the screens; while busy it is disabled and shows a
// small white spinner instead of its text.
class BusyButton : public QPushButton
{
    Q_OBJECT
public:
    explicit BusyButton(const QString &text, QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool busy() const { return m_busy; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_text;
    bool m_busy = false;
    Spinner *m_spinner;
};

// One country of the setup form: a globe, the country's name and a radio mark. The chosen
// card has a dark border on light grey; the change of look is animated over 140 ms.
class CountryCard : public QWidget
{
    Q_OBJECT
public:
    CountryCard(const Country &country, bool selected, std::function<void()> onTap,
                QWidget *parent = nullptr);
    const Country &country() const { return m_country; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Country m_country;
    bool m_selected;
    std::function<void()> m_onTap;
    QVariantAnimation m_animation;
    qreal m_t;
};

// A rounded bar 8 high in the accent blue on the progress track: filled to a fraction, or a
// moving bar when the fraction is unknown.
class ProgressLine : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressLine(QWidget *parent = nullptr);
    void setFraction(std::optional<double> fraction);
    std::optional<double> fraction() const { return m_fraction; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::optional<double> m_fraction;
    QVariantAnimation m_moving;
};

// A caption above an input (size 13, weight 500).
Text *caption(const QString &text, QWidget *parent);

// The top of the sign-in forms: a title, a wrapped introduction under it and the space before
// the first input.
void addFormHeading(QVBoxLayout *column, const QString &title, const QString &intro, QWidget *parent);

// The e-mail field of the sign-in forms ("emailField", its input "emailInput"), focused on show.
// Addresses read left to right.
Field *newEmailField(const QString &hint, QWidget *parent);

// Adds the password caption and input to column and returns the input.
PasswordInput *addPasswordInput(QVBoxLayout *column, QWidget *parent);

// The error box of the sign-in forms ("errorBox").
ErrorBox *formErrorBox(QWidget *parent);
