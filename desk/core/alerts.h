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
    // Shows a new notification; a click on it runs the click handler. Never fails.
    static void show(const QString &title, const QString &body);
    static void setClickHandler(std::function<void()> handler);
    static bool isSetUp();

    // Tests: forget the set-up and the click handler so that init runs again.
    static void reset();
};
