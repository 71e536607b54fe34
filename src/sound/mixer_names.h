// What the desktop's volume mixer shows for the game: its name, its icon and its one stream.
#pragma once

namespace sound {

inline constexpr const char* MixerAppName = "Кварнбол";
// Both players share one device, so that one limiter sees the whole mix: one stream for both.
inline constexpr const char* MixerStreamName = "Музыка и звуки";

// The icon, which SDL has no hint for: the sound servers' clients read it from the environment
// (libpulse's PULSE_PROP_*, libpipewire's PIPEWIRE_PROPS) as they connect. Called while the
// program has one thread, as setenv needs; a value the desktop set stays.
void nameIconForMixers(const char* iconName);

} // namespace sound
