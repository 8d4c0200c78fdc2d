/*
 * Keeps the widget side of a live view: a stack that opens on a centred spinner and moves to the
 * content once showContent receives one. A store change or new dependencies only call startLoad,
 * which the subclass implements.
 */
#include "live.h"

#include "spinner.h"

#include <QHBoxLayout>
#include <QStackedLayout>

LiveBase::LiveBase(LocalDb &db, QVariantList deps, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
    , m_stack(new QStackedLayout(this))
    , m_spinner(new Spinner(26))
{
    m_stack->setContentsMargins(0, 0, 0, 0);
    auto *centre = new QWidget(this);
    auto *layout = new QHBoxLayout(centre);
    layout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(centre);
    // Every change of the store, local or pulled, loads again. The connection ends with the view.
    connect(&db, &LocalDb::changed, this, [this] { startLoad(); });
}

void LiveBase::setDeps(const QVariantList &deps)
{
    if (deps == m_deps)
        return;
    m_deps = deps;
    startLoad();
}

bool LiveBase::isSpinning() const
{
    return !m_content;
}

void LiveBase::showContent(QWidget *content)
{
    // A builder that updated its view in place hands back the same widget, and nothing is swapped;
    // null leaves the page as it is.
    if (!content || content == m_content) {
        if (content)
            m_stack->setCurrentWidget(content);
        return;
    }
    QWidget *old = m_content;
    m_content = content;
    m_stack->addWidget(content);
    m_stack->setCurrentWidget(content);
    if (old) {
        m_stack->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
}
