#pragma once

#include "desk_page.h"

#include <QString>
#include <QUrl>

class QPushButton;
class WebBody;

// A full-window page of the site: a title bar with the way back and a print button, over a
// web view of the address. Opened for a site page's new windows and for a medical report.
// The navigation rule keeps the view on the origin of the address it was opened with.
class WebWindow : public DeskPage
{
    Q_OBJECT
public:
    WebWindow(const QString &url, const QString &title, QWidget *parent = nullptr);

    QUrl url() const { return m_url; }
    QString title() const { return m_title; }
    WebBody *body() const { return m_body; }
    QPushButton *printButton() const { return m_print; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    WebWindow(const QUrl &url, const QString &title, WebBody *body, QPushButton *print, QWidget *parent);

    const QUrl m_url;
    const QString m_title;
    WebBody *m_body;
    QPushButton *m_print;
};
