#pragma once

#include "settings_panel.h"

#include <optional>

#include <QVariantMap>

class Field;
class QPushButton;
class Text;

// "الملف والتواصل": the clinic's public profile (phone, city, address, hours, place on the map).
// The inputs are filled once and keep what is typed; only the account's owner can save.
class SettingsProfilePanel : public SettingsPanel
{
    Q_OBJECT
public:
    explicit SettingsProfilePanel(Desk &desk, QWidget *parent = nullptr);
    void refresh() override;

    // The workspace changes that saving these texts sends, or the message that refuses them
    // (a latitude or longitude that is not a number within ±90 / ±180).
    struct Changes
    {
        QVariantMap changes;
        QString refusal;
    };
    static Changes changesFor(const QVariantMap &workspace, const QString &phone, const QString &city,
                              const QString &address, const QString &hours, const QString &lat,
                              const QString &lng);
    // The web map's search page for a place.
    static QUrl mapUrl(const QString &lat, const QString &lng);

    Field *phone() const { return m_phone; }
    Field *city() const { return m_city; }
    Field *address() const { return m_address; }
    Field *hours() const { return m_hours; }
    Field *lat() const { return m_lat; }
    Field *lng() const { return m_lng; }

private:
    void save();
    void placeMapButton();

    Text *m_note;
    Field *m_phone;
    Field *m_city;
    Field *m_address;
    Field *m_hours;
    Field *m_lat;
    Field *m_lng;
    QPushButton *m_save;
    QPushButton *m_map;
};
