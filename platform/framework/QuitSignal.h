#pragma once
// A quit signal (SIGTERM, SIGINT, SIGHUP) that has arrived and not yet been carried out. The handler
// sets it; a synchronous transfer checks it at every progress call, as the event loop isn't running to
// see the signal, and a box asks no question of a user who is leaving.
#include <csignal>

namespace quitsignal {
inline volatile std::sig_atomic_t g_pending = 0;

inline bool Pending() { return g_pending != 0; }
}  // namespace quitsignal
