#include "warm_widgets.h"

#include "first_paint.h"

#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace WarmWidgetParts {

struct WarmUp
{
    QString name;
    QList<WarmWidgets::Step> steps;
    std::function<bool(Desk &)> wanted;
};

QList<WarmUp> &warmUps()
{
    static QList<WarmUp> list;
    return list;
}

// The height of the band of a host drawn in one turn.
constexpr int kBandHeight = 160;

int &running()
{
    static int count = 0;
    return count;
}

// Once the anchor or anything in it has first been painted, takes the steps of the warm-ups its
// desk wants, each in turns of the event loop of its own: built, styled and laid out, drawn a band
// at a time, deleted.
class Runner : public QObject
{
public:
    Runner(QWidget *anchor, Desk &desk)
        : QObject(anchor)
        , m_anchor(anchor)
        , m_desk(desk)
    {
        ++running();
        whenFirstPainted(anchor, this, [this] {
            for (const WarmUp &warmUp : std::as_const(warmUps()))
                if (!warmUp.wanted || warmUp.wanted(m_desk))
                    m_steps.append(warmUp.steps);
            build();
        });
    }

    ~Runner() override
    {
        delete m_host.data();
        finish();
    }

    Runner(const Runner &) = delete;
    Runner &operator=(const Runner &) = delete;

private:
    void later(std::function<void()> turn) { QTimer::singleShot(0, this, std::move(turn)); }

    void build()
    {
        if (m_next >= m_steps.size()) {
            finish();
            deleteLater();
            return;
        }
        const WarmWidgets::Step &step = m_steps.at(m_next++);
        // A window of its own that never shows (whoever closes every window may delete it).
        m_host = new QWidget;
        m_bandTop = 0;
        m_host->setAttribute(Qt::WA_DontShowOnScreen);
        m_host->resize(m_anchor->size().expandedTo(QSize(800, 600)));
        auto *column = new QVBoxLayout(m_host);
        column->setContentsMargins(0, 0, 0, 0);
        if (step)
            step(m_host, m_desk);
        later([this] { draw(); });
    }

    void draw()
    {
        if (!m_host) {
            later([this] { build(); });
            return;
        }
        // Styled and laid out in one turn, drawn as a page draws its first frame in the next.
        m_host->ensurePolished();
        if (QLayout *layout = m_host->layout())
            layout->activate();
        later([this] { render(); });
    }

    // A band of the host per turn, each drawn into the same small image: no turn draws the
    // whole host at once.
    void render()
    {
        if (!m_host) {
            later([this] { build(); });
            return;
        }
        const QRect band(0, m_bandTop, m_host->width(), kBandHeight);
        const qreal ratio = m_anchor->devicePixelRatio();
        const QSize pixels = band.size() * ratio;
        if (m_band.size() != pixels) {
            m_band = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_band.setDevicePixelRatio(ratio);
        }
        m_band.fill(Qt::transparent);
        {
            QPainter painter(&m_band);
            m_host->render(&painter, QPoint(), QRegion(band));
        }
        m_bandTop += kBandHeight;
        if (m_bandTop < m_host->height()) {
            later([this] { render(); });
            return;
        }
        later([this] { drop(); });
    }

    void drop()
    {
        delete m_host.data();
        later([this] { build(); });
    }

    void finish()
    {
        if (!m_finished)
            --running();
        m_finished = true;
    }

    QWidget *m_anchor;
    Desk &m_desk;
    bool m_finished = false;
    QList<WarmWidgets::Step> m_steps;
    qsizetype m_next = 0;
    QPointer<QWidget> m_host;
    QImage m_band; // reused by every band of every step
    int m_bandTop = 0;
};

} // namespace WarmWidgetParts

void WarmWidgets::warmUp(const QString &name, QList<Step> steps, std::function<bool(Desk &)> wanted)
{
    QList<WarmWidgetParts::WarmUp> &list = WarmWidgetParts::warmUps();
    list.removeIf([&name](const WarmWidgetParts::WarmUp &w) { return w.name == name; });
    list.append({ name, std::move(steps), std::move(wanted) });
}

void WarmWidgets::forgetWarmUps()
{
    WarmWidgetParts::warmUps().clear();
}

void WarmWidgets::warmAfterFirstPaint(QWidget *anchor, Desk &desk)
{
    if (anchor && !WarmWidgetParts::warmUps().isEmpty())
        new WarmWidgetParts::Runner(anchor, desk);
}

bool WarmWidgets::isWarming()
{
    return WarmWidgetParts::running() > 0;
}
