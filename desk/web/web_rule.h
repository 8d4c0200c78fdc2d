#pragma once

#include <optional>

#include <QUrl>

// What a web view does with an address it is asked to go to.
enum class WebNavigation {
    Allow, // the view goes there
    External, // handed to the system's default application; the view stays
    Drop, // nothing happens
};

// How a navigation came about.
enum class WebNavigationKind {
    LinkClick, // the user clicked a link in the main frame
    UserWindow, // a new window the user asked for (a click on a link or button)
    ScriptWindow, // a new window a script opened on its own
    Other, // typed, redirected, submitted, reloaded, or moved by script
};

// The one rule for every navigation of the program's web views. `origin` is the address the
// service issued for the view: only its exact origin (scheme, host and port) stays in the
// view. Other http, https, mailto and tel addresses go to the system when the user asked for
// them; everything else is dropped. Frames other than the main frame are not judged.
WebNavigation webNavigation(const QUrl &target, const QUrl &origin, WebNavigationKind kind, bool mainFrame);

// The address in a "web-link" answer when the program may load it: https, or http to this
// computer. Nothing for any other text (file:, javascript:, plain http elsewhere, no host).
std::optional<QUrl> loadableWebUrl(const QString &text);

// Whether an address may be opened in the system's browser from the program's own buttons:
// https, or http to this computer.
bool browsableUrl(const QUrl &url);
