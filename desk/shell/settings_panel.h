#pragma once

#include "panel.h"

#include <QString>

class Desk;

// A panel of the settings page: 460 wide, updated in place whenever the desk notifies.
class SettingsPanel : public Panel
{
    Q_OBJECT
public:
    SettingsPanel(Desk &desk, const QString &title, QWidget *child, QWidget *trailing = nullptr,
                  QWidget *parent = nullptr);

    static constexpr int width = 460;
    // Shows the desk's present state; keeps what the user is typing.
    virtual void refresh() = 0;

    // The height that the content needs at the panel's width (wrapped texts included), which
    // the flow of panels places it at.
    QSize sizeHint() const override;

protected:
    Desk &m_desk;
};
