#pragma once

#include <QColor>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class QPrinter;

// What the program sees of an embedded web view. The web engine itself lives in a module of
// its own (libhalvora-web, under desk/web/engine/), loaded on the first view a page asks for,
// so that starting the program loads none of it. These are the views that module makes.

// A view of the clinic's web site: it keeps to the rule for the address it was opened on,
// hands new windows on the same site back, sends other addresses the user asked for to the
// system, and asks for printing when the site calls its own print function.
class WebSiteView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Goes to the address.
    virtual void load(const QUrl &url) = 0;
    // The title of the page shown.
    virtual QString title() const = 0;
    // Paints the page shown into printer (which lives until printFinished()).
    virtual void print(QPrinter *printer) = 0;

Q_SIGNALS:
    // A page started (true) or ended (false) loading.
    void loadingChanged(bool loading);
    // Loading the main frame failed (no answer, a dropped connection, an unknown host).
    void mainFrameFailed();
    // The page asked for a new window on its own site.
    void windowRequested(const QUrl &url);
    // The site called its print function.
    void printRequested();
    void printFinished(bool ok);
};

// The view of a web component: its own page, locked down, talking with the program through
// a bridge of messages (a name with a list of values).
class WebComponentView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Loads the page; scripts run in their order when the document is created, before the
    // page's own scripts.
    virtual void load(const QString &html, const QStringList &scripts) = 0;
    // Sends a message to the page (once the bridge is up).
    virtual void send(const QString &name, const QJsonArray &values) = 0;
    virtual void setBackgroundColor(const QColor &color) = 0;
    // Paints the page into printer (which lives until printFinished()).
    virtual void print(QPrinter *printer) = 0;

Q_SIGNALS:
    // The page's bridge is up: messages flow both ways.
    void bridgeUp();
    // The page sent a message.
    void posted(const QString &name, const QJsonArray &values);
    void loadFinished(bool ok);
    void printFinished(bool ok);
};
