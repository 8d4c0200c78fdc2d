#pragma once

#include "api.h"
#include "platform/qtservices.h"
#include "shell_fixture.h"
#include "time_limit.h"
#include "widgets/pagestack.h"
#include "widgets/web_body.h"
#include "widgets/web_page.h"
#include "widgets/web_window.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVBoxLayout>
#include <QWebEngineView>

// A computer linked to a test clinic of the reference service, signed in as its doctor, with
// a window whose page stack holds the web pages under test. Time limits are short, and tests
// that need real web views register them with useRealViews().
class WebTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        m_limits = { WebLimits::pageMs, WebLimits::reportMs };
        WebLimits::pageMs = 1500;
        WebLimits::reportMs = 1500;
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

    void TearDown() override
    {
        WebLimits::pageMs = m_limits.first;
        WebLimits::reportMs = m_limits.second;
        ShellFixture::TearDown();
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

private:
    QPair<int, int> m_limits;
};
