#pragma once

// Cutting the service's open connections from inside a request handler, where the HTTP
// library does not hand out its sockets: they are found among the process's descriptors
// by their ports. Linux only; elsewhere nothing happens.
namespace ConnectionDrop {

// Shuts down the connection between the two ports (ours, the peer's).
void shutdownConnection(int localPort, int remotePort);
// Shuts down every accepted connection on our port (not the listening socket).
void shutdownAll(int localPort);

} // namespace ConnectionDrop
