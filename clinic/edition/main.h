#pragma once

#include "app.h"

#include <future>
#include <memory>

#include <QString>

class Desk;
class LocalDb;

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
// The clinic's store opening on a thread of its own, its tables installed first: the program
// makes its application object meanwhile. The default file's place depends on the
// application's name, which must be set before. The store comes back to the calling thread.
std::future<std::unique_ptr<LocalDb>> openClinicStore(const QString &dbPath = {});
// The start as above, with the desk booted from the store being opened.
ClinicStart startClinic(std::future<std::unique_ptr<LocalDb>> store);
// Plugs the clinic's screens into the places kept for them (the patient file's panels and its
// medical report, the dental chart and its 3D view, the visit page); startClinic does it.
void installClinicSlots();
