// The start-up guard against a bus that takes the connection and never answers: it would
// hold Qt's accessibility bridge (and SDL, the session bus) for ever.
#pragma once

#include <string>

namespace host {

// A bus, or the service on it that names the accessibility bus, that has not answered within
// `BusWaitMilliseconds` is named in one line and the game starts without it. The session bus
// is waited for once; every accessibility bus that Qt would take (the one its variable
// names, else the one the session bus's service names and the one `rootWindowBus` names)
// within one more such wait together.
inline constexpr int BusWaitMilliseconds = 5000;
void avoidSilentBuses(const std::string& rootWindowBus);

} // namespace host
