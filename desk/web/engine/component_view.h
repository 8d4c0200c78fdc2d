#pragma once

#include "web/web_view.h"

#include <memory>

class QWebChannel;
class QWebEngineProfile;
class QWebEngineView;

// The object the page's bridge talks to through the web channel.
class ComponentBridge : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

public Q_SLOTS:
    // The page's bridge is connected.
    void up();
    // A message from the page.
    void post(const QString &name, const QJsonArray &values);

Q_SIGNALS:
    // A message to the page.
    void message(const QString &name, const QJsonArray &values);
    void isUp();
    void posted(const QString &name, const QJsonArray &values);
};

// The web engine's view of a component: a locked-down page in the components' own
// off-the-record profile, with the bridge script and the web channel to the program.
class ComponentView : public WebComponentView
{
    Q_OBJECT
public:
    explicit ComponentView(QWidget *parent);
    ~ComponentView() override;

    void load(const QString &html, const QStringList &scripts) override;
    void send(const QString &name, const QJsonArray &values) override;
    void setBackgroundColor(const QColor &color) override;
    void print(QPrinter *printer) override;

    QWebEngineView *engine() const { return m_view; }

    // The script every component page gets at document creation: the web channel's client
    // and the `halvora` bridge on top of it.
    static const QString &bridgeScript();

private:
    std::shared_ptr<QWebEngineProfile> m_profile;
    ComponentBridge *m_bridge;
    QWebChannel *m_channel;
    QWebEngineView *m_view;
};
