#pragma once

#include <optional>

#include <QList>
#include <QString>

// One country the clinic service runs in, with the address of its server.
struct Country
{
    QString code;
    QString name;
    QString server;
};

namespace Servers {

// The countries a computer can be linked in, in the order the setup screen shows them.
// The compiled-in list holds https addresses only. For development and tests the
// environment variable HALVORA_SERVERS ("sy=http://127.0.0.1:8765", several entries
// separated by commas) replaces the addresses; an entry is used only when its code is a
// known country and its address is acceptable (https, or plain http to a loopback host).
QList<Country> countries();

// The list built from a HALVORA_SERVERS value; the compiled-in list when the value gives
// no usable entry.
QList<Country> fromSpec(const QString &spec);

// The country whose server is the given address (compared without a trailing slash and
// without regard to the case of scheme and host), or none.
std::optional<Country> countryOf(const QString &server);

} // namespace Servers
