// A peak limiter for the music's rendering: no frame leaves it above its ceiling.
#pragma once

#include <array>
#include <cstdint>

namespace host {

// Peaks above -1 dBFS are taken down by a gain that falls over the Window frames before them
// and comes back over some 100 ms: a tune at full volume does not clip, and one that stays
// below the ceiling passes unchanged. Its output lags its input by Lag frames.
class Limiter {
public:
    static constexpr int Window = 64, Lag = Window - 1;

    Limiter();
    void reset();
    // Takes a frame; gives whether `outL` and `outR` hold one, the frame from Lag frames before.
    bool process(float l, float r, float& outL, float& outR);

private:
    static constexpr float Ceiling = 0.891f;                // -1 dBFS
    static constexpr float Release = 1.0f / (0.1f * 44100); // per frame at 44.1 kHz

    std::array<float, Window> need_, gain_, left_, right_;
    float sum_ = Window, held_ = 1;
    std::int64_t n_ = 0, limitedAt_ = 0, belowOneAt_ = 0;
};

} // namespace host
