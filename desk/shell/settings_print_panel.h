#pragma once

#include "settings_panel.h"

#include <QCoroTask>
#include <QVariantMap>

class ChoiceChips;
class Field;
class QPushButton;
class Text;
class ToggleSwitch;

// "الطباعة": this computer's paper, printer, automatic invoice printing and receipt footer,
// and a test print. Every change stores the whole print settings at once.
class SettingsPrintPanel : public SettingsPanel
{
    Q_OBJECT
public:
    explicit SettingsPrintPanel(Desk &desk, QWidget *parent = nullptr);
    void refresh() override { }

    QVariantMap settings() const { return m_settings; }
    ChoiceChips *paper() const { return m_paper; }
    ToggleSwitch *autoPrint() const { return m_auto; }
    Field *footer() const { return m_footer; }
    QString printerLine() const;

    QCoro::Task<void> pickPrinter();
    QCoro::Task<void> testPrint();

private:
    // Reads the stored settings and shows them.
    void load();
    void show();
    void set(const QString &key, const QVariant &value);

    QVariantMap m_settings;
    ChoiceChips *m_paper;
    Text *m_printer;
    ToggleSwitch *m_auto;
    Field *m_footer;
};
