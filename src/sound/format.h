// The mixer's format, which every sound is brought to: 16-bit stereo frames at one rate.
#pragma once

namespace sound {

inline constexpr int MixerRate = 44100, MixerFrameBytes = 4;

} // namespace sound
