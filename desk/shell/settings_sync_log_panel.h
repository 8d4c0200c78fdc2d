#pragma once

#include "settings_panel.h"

#include <QList>
#include <QVariantMap>

class QPushButton;
class QVBoxLayout;
class Text;
class IconView;

// "سجل المزامنة": the newest 12 entries of the sync log (older ones stay stored), and "مسح".
class SettingsSyncLogPanel : public SettingsPanel
{
    Q_OBJECT
public:
    explicit SettingsSyncLogPanel(Desk &desk, QWidget *parent = nullptr);
    void refresh() override;

    static constexpr int shown = 12;
    // "yyyy/MM/dd  HH:mm" of an entry's "at", or "—".
    static QString atText(const QVariant &at);
    // The icon name and colour of an entry's "type".
    static QPair<QString, QColor> iconOf(const QString &type);
    int rowCount() const;

private:
    struct LogRow
    {
        QWidget *box;
        IconView *icon;
        Text *text;
        Text *at;
    };
    LogRow makeRow();

    QPushButton *m_clear;
    Text *m_empty;
    QVBoxLayout *m_rows;
    QList<LogRow> m_rowWidgets;
};
