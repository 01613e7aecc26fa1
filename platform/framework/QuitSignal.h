#pragma once
// A quit signal (SIGTERM, SIGINT, SIGHUP) that has arrived and not yet been carried out. A synchronous
// transfer checks it at every progress call, as the event loop isn't running to see the signal, and a
// box asks no question of a user who is leaving. One flag: the signal handler sets it and the run that
// carries the quit out clears it (Application.cpp).
namespace quitsignal {
bool Pending();
}  // namespace quitsignal
