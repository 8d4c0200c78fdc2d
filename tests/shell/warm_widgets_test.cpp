#include "shell.h"
#include "shell_fixture.h"
#include "warm_widgets.h"

#include <QEvent>
#include <QPaintEvent>

namespace {

// What the warm-up's widgets went through, and what the shell had by then.
struct WarmLog
{
    QList<QString> steps;
    QList<QPointer<QWidget>> made;
    QList<QPointer<QWidget>> hosts;
    bool builtBeforePaint = false;
    bool oneHostAtATime = true;
    int polished = 0;
    int painted = 0;
    bool paintedWhereSeen = false;
};

// A widget of a kind a page shows: it notes when it is styled and drawn.
class ProbeWidget : public QWidget
{
public:
    ProbeWidget(WarmLog &log, QWidget *parent)
        : QWidget(parent)
        , m_log(log)
    { }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::Polish)
            ++m_log.polished;
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        ++m_log.painted;
        if (window()->isVisible() || isVisible())
            m_log.paintedWhereSeen = true;
    }

private:
    WarmLog &m_log;
};

// Notes the first paint of anything in the shell.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *&shell)
        : m_shell(shell)
    {
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    PaintWatch(const PaintWatch &) = delete;
    PaintWatch &operator=(const PaintWatch &) = delete;

    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_shell && watched->isWidgetType()
            && (watched == m_shell || m_shell->isAncestorOf(static_cast<QWidget *>(watched))))
            painted = true;
        return false;
    }

private:
    QWidget *&m_shell;
};

class WarmWidgetsTest : public ShellFixture
{
protected:
    void TearDown() override
    {
        WarmWidgets::forgetWarmUps();
        ShellFixture::TearDown();
    }

    WarmWidgets::Step step(const QString &name)
    {
        return [this, name](QWidget *host, Desk &) {
            log.steps.append(name);
            if (!watch->painted)
                log.builtBeforePaint = true;
            for (const QPointer<QWidget> &earlier : std::as_const(log.hosts))
                if (earlier)
                    log.oneHostAtATime = false;
            log.hosts.append(host);
            auto *probe = new ProbeWidget(log, host);
            probe->setMinimumSize(40, 40);
            host->layout()->addWidget(probe);
            log.made.append(probe);
        };
    }

    WarmLog log;
    QWidget *shellWidget = nullptr;
    std::unique_ptr<PaintWatch> watch;
};

} // namespace

// Each wanted step runs once, after the shell's first paint: its widgets are styled and drawn
// unseen, and nothing of them is left once the warm-up is over.
TEST_F(WarmWidgetsTest, StepsRunAfterTheFirstPaintAndLeaveNothing)
{
    watch = std::make_unique<PaintWatch>(shellWidget);
    WarmWidgets::warmUp(QStringLiteral("page"),
                        { step(QStringLiteral("inputs")), step(QStringLiteral("chart")) },
                        [](Desk &) { return true; });
    WarmWidgets::warmUp(QStringLiteral("off"), { step(QStringLiteral("off")) }, [](Desk &) { return false; });

    const QWidgetList before = QApplication::topLevelWidgets();
    auto *shell = new DeskShell(*desk, {});
    shellWidget = shell;
    shell->resize(1360, 860);
    // Not drawn yet: nothing is built however long the loop runs.
    for (int k = 0; k < 5; ++k)
        QCoreApplication::processEvents();
    EXPECT_TRUE(log.steps.isEmpty());
    EXPECT_TRUE(WarmWidgets::isWarming());

    shell->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return !WarmWidgets::isWarming(); }, 30000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(log.steps, (QList<QString> { QStringLiteral("inputs"), QStringLiteral("chart") }));
    EXPECT_FALSE(log.builtBeforePaint);
    EXPECT_TRUE(log.oneHostAtATime);
    EXPECT_GE(log.polished, 2);
    EXPECT_GE(log.painted, 2);
    EXPECT_FALSE(log.paintedWhereSeen);
    for (const QPointer<QWidget> &widget : std::as_const(log.made))
        EXPECT_FALSE(widget);
    for (const QPointer<QWidget> &host : std::as_const(log.hosts))
        EXPECT_FALSE(host);
    for (QWidget *top : QApplication::topLevelWidgets())
        EXPECT_TRUE(top == shell || before.contains(top));
}

// A shell that goes before its first paint takes its warm-up with it.
TEST_F(WarmWidgetsTest, AShellGoneUnpaintedWarmsNothing)
{
    watch = std::make_unique<PaintWatch>(shellWidget);
    WarmWidgets::warmUp(QStringLiteral("page"), { step(QStringLiteral("inputs")) }, {});
    auto *shell = new DeskShell(*desk, {});
    EXPECT_TRUE(WarmWidgets::isWarming());
    delete shell;
    EXPECT_FALSE(WarmWidgets::isWarming());
    for (int k = 0; k < 5; ++k)
        QCoreApplication::processEvents();
    EXPECT_TRUE(log.steps.isEmpty());
}
