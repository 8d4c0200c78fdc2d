#pragma once

#include <functional>

#include <QString>

// Desktop notifications under the application's name. Set up once per run; when the
// platform has no notification service everything here quietly does nothing.
class Alerts
{
public:
    // Sets up the platform's notifications; only the first call of a run tries, and a
    // failure leaves them off for the run. Never fails.
    static void init(const QString &appName);
    // The program's start: set-ups asked for from now on wait until setUpDeferred, so that
    // the platform's service (which may block for seconds on a slow session bus) is not
    // asked before the first frame is on screen.
    static void deferSetUp();
    // Runs the set-up asked for since deferSetUp, if any; later ones run at once again.
    static void setUpDeferred();
    // Shows a new notification; a click on it runs the click handler. Never fails.
    static void show(const QString &title, const QString &body);
    static void setClickHandler(std::function<void()> handler);
    static bool isSetUp();

    // Tests: forget the set-up, a deferral and the click handler so that init runs again.
    static void reset();
};
