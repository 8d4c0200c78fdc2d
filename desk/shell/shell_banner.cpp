/*
 * Draws the strip that announces a program update and offers to install it. Each change of the
 * desk runs refresh(), which picks one of three states from two optional values: no update hides
 * the strip, an update with progress shows a percentage, and an update alone shows its version,
 * notes and the install button.
 */
#include "shell_banner.h"

#include "buttons.h"
#include "desk.h"
#include "icon_view.h"
#include "isolate.h"
#include "shell_common.h"
#include "text.h"
#include "theme.h"
#include "value.h"

#include <cmath>

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

AccountBanner::AccountBanner(Desk &desk, QWidget *parent)
    : QWidget(parent)
    , m_desk(desk)
{
    setObjectName(QStringLiteral("updateStrip"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 8, 20, 9);
    row->setSpacing(10);
    row->addWidget(new IconView(QStringLiteral("update"), Theme::accent, 18, this));
    m_text = new Text({}, ts(13.5, { .w = 500 }), this);
    row->addWidget(m_text, 1);
    m_install = Buttons::outlined(QStringLiteral("تحديث الآن"), this);
    m_install->setObjectName(QStringLiteral("installUpdate"));
    m_install->setMinimumHeight(30);
    m_install->setFont(bodyFont(13, 500));
    connect(m_install, &QPushButton::clicked, this, [this] { runDetached(m_desk.installUpdate()); });
    row->addWidget(m_install);
    connect(&m_desk, &Desk::changed, this, &AccountBanner::refresh);
    refresh();
}

void AccountBanner::refresh()
{
    if (!m_desk.update) {
        setVisible(false);
        return;
    }
    const QVariantMap &update = *m_desk.update;
    if (m_desk.updateProgress) {
        // The progress is a fraction, so 0.426 becomes 42.6 and is shown as 43%.
        const double percent = std::round(*m_desk.updateProgress * 100.0);
        m_text->setText(QStringLiteral("جارٍ تنزيل التحديث ")
                        + isolate(QString::number(qint64(percent)) + QLatin1Char('%')) + QStringLiteral("…"));
        // Hidden during the download so that a second install can't be started from here.
        m_install->setVisible(false);
    } else {
        QString text = QStringLiteral("نسخة جديدة ") + isolate(s(update.value(QStringLiteral("version"))))
            + QStringLiteral(" جاهزة");
        const QString notes = s(update.value(QStringLiteral("notes")));
        if (!notes.isEmpty())
            text += QStringLiteral(": ") + notes;
        m_text->setText(text);
        m_install->setVisible(true);
    }
    setVisible(true);
}

QString AccountBanner::text() const
{
    // The label keeps its last wording while the strip is hidden, so that case returns an empty
    // string. isHidden() looks at the strip's own flag, so the text is also available before the
    // window is shown.
    return isHidden() ? QString() : m_text->text();
}

void AccountBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::overWhite(Theme::accent, 0.08));
    painter.setPen(Theme::border);
    // The last pixel row is height() - 1: a strip 40 high gets its line at 39.
    painter.drawLine(0, height() - 1, width(), height() - 1);
}
