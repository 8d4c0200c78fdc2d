#pragma once

#include "app.h"

#include <memory>

#include <QString>

class Desk;

// The clinic edition's root view: the desk's root view with the clinic's navigation table.
class ClinicApp : public DeskApp
{
    Q_OBJECT
public:
    explicit ClinicApp(Desk &desk, QWidget *parent = nullptr);
};

// The outcome of starting the clinic edition: the booted desk, or why it could not start.
struct ClinicStart
{
    std::unique_ptr<Desk> desk;
    QString error;
};

// The clinic edition's start, before any window shows: sets up the application frame (fonts,
// Arabic locale, theme), installs the clinic's tables (installClinicTables), boots the desk from its database
// (dbPath, or the default file) and registers the after-sync hook and the clinic's screens
// (installClinicSlots). A failure leaves desk empty and says why in error.
ClinicStart startClinic(const QString &dbPath = {});
// Plugs the clinic's screens into the places kept for them (the patient file's panels and its
// medical report, the dental chart and its 3D view, the visit page); startClinic does it.
void installClinicSlots();
