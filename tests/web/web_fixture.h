#pragma once

#include "api.h"
#include "page_stack.h"
#include "qt_services.h"
#include "shell_fixture.h"
#include "time_limit.h"
#include "web/web_body.h"
#include "web/web_page.h"
#include "web/web_window.h"

#include <algorithm>

#include <QAbstractButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QVBoxLayout>
#include <QWebEngineView>

// A computer linked to a test clinic of the reference service, signed in as its doctor, with
// a window whose page stack holds the web pages under test. The program's own time limits
// hold; tests that need real web views register them with useRealViews().
class WebTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        clinic = service().seedClinic();
        linkAndDownload(clinic.doctor, clinic.slug);
        window = new QWidget;
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        stack = new PageStack(new QWidget, window);
        layout->addWidget(stack);
        window->resize(1100, 680);
        window->show();
    }

    void useRealViews() { Platform::registerWebViews(std::make_unique<QtWebViews>()); }

    WebPage *openPage(const QString &key, const QString &title = QStringLiteral("المصاريف"))
    {
        auto *page = new WebPage(*desk, key, title);
        stack->push(page);
        return page;
    }

    // Waits until the page has its answer: an address or an error.
    static bool answered(WebPage *page)
    {
        return QTest::qWaitFor([page] { return page->address() || page->error(); }, 20000);
    }

    // Waits until the page's view has finished loading.
    static bool loaded(WebPage *page)
    {
        return QTest::qWaitFor(
            [page] { return page->error() || (page->address() && page->body() && !page->isLoading()); },
            30000);
    }

    // Whether the program still waits for an answer from this endpoint of the service.
    bool requestInFlight(const QString &endpoint) const
    {
        const QList<QNetworkReply *> replies = desk->api->findChildren<QNetworkReply *>();
        return std::any_of(replies.cbegin(), replies.cend(), [&endpoint](const QNetworkReply *reply) {
            return reply->url().path().endsWith(QLatin1Char('/') + endpoint);
        });
    }

    // A "web-link" answer of this address, once.
    void answerLink(const QString &url)
    {
        Fault f;
        f.status = 200;
        f.body = QJsonDocument(QJsonObject { { QStringLiteral("url"), url } }).toJson(QJsonDocument::Compact);
        f.times = 1;
        service().fault(QStringLiteral("web-link"), f);
    }

    static QAbstractButton *visibleButton(QWidget *root, const QString &text)
    {
        for (QAbstractButton *b : root->findChildren<QAbstractButton *>()) {
            if (b->isVisible() && b->text() == text)
                return b;
        }
        return nullptr;
    }

    SeededClinic clinic;
    QWidget *window = nullptr;
    PageStack *stack = nullptr;
};
