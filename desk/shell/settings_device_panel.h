#pragma once

#include "settings_panel.h"

#include <QCoroTask>

class QPushButton;

// "هذا الجهاز": the program's version and unlinking this computer, for doctors only and only
// when nothing is left unsent.
class SettingsDevicePanel : public SettingsPanel
{
    Q_OBJECT
public:
    explicit SettingsDevicePanel(Desk &desk, QWidget *parent = nullptr);
    void refresh() override { }

    QCoro::Task<void> unlink();

private:
    QPushButton *m_unlink;
};
