#include "desk_page.h"

#include "buttons.h"
#include "page_stack.h"
#include "text.h"
#include "theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QShortcut>
#include <QVBoxLayout>

DeskPage::DeskPage(const QString &title, QWidget *child, const DeskPageOptions &options, QWidget *parent)
    : QWidget(parent)
    , m_title(new Text(title, display(28), this))
    , m_subtitle(new Text(options.subtitle, ts(14, { .c = Theme::secondary }), this))
    , m_child(child ? child : new QWidget(this))
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Theme::surface);
    setPalette(p);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(32, 26, 32, 20);
    header->setSpacing(12);
    if (options.back) {
        // The arrow points to the start side, which is the right-hand side here.
        m_back = Buttons::icon(layoutDirection() == Qt::RightToLeft ? QStringLiteral("arrow-back")
                                                                    : QStringLiteral("arrow-forward"),
                               QStringLiteral("رجوع (Esc)"), this);
        m_back->setFocusPolicy(Qt::NoFocus);
        connect(m_back, &QToolButton::clicked, this, &DeskPage::goBack);
        header->addWidget(m_back, 0, Qt::AlignVCenter);
        auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr,
                                  Qt::WidgetWithChildrenShortcut);
        connect(esc, &QShortcut::activated, this, &DeskPage::goBack);
        // The page takes the keyboard focus when it shows, so that Esc works without a click;
        // a click on its empty parts leaves the focus where it is (in the input being typed in).
        setFocusPolicy(Qt::TabFocus);
    }
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    // A long title (a patient's name) is drawn smaller rather than cut.
    m_title->setMode(Text::Mode::Shrink);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    titles->addWidget(m_title);
    // Beside many actions in a small window the subtitle takes a second line rather than
    // losing its end.
    m_subtitle->setMode(Text::Mode::Wrap);
    QSizePolicy subtitlePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    subtitlePolicy.setHeightForWidth(true);
    m_subtitle->setSizePolicy(subtitlePolicy);
    titles->addWidget(m_subtitle);
    m_subtitle->setVisible(!options.subtitle.isEmpty());
    header->addLayout(titles, 1);
    for (QWidget *action : options.actions)
        header->addWidget(action, 0, Qt::AlignVCenter);
    column->addLayout(header);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(insets);
    body->addWidget(m_child);
    column->addLayout(body, 1);
}

void DeskPage::setTitle(const QString &title)
{
    m_title->setText(title);
}

void DeskPage::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

bool DeskPage::goBack()
{
    if (!m_back)
        return false;
    PageStack *stack = PageStack::of(this);
    if (!stack || stack->top() != this)
        return false;
    return stack->pop();
}

void DeskPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_back && !isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
}
