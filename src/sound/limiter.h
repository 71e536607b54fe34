// A peak limiter: no frame leaves it above its ceiling.
#pragma once

#include <array>
#include <cstdint>

namespace sound {

// Peaks above -1 dBFS are taken down by a gain that falls over the Window frames before them
// and comes back over some 100 ms: a mix at full volume does not clip, and one that stays
// below the ceiling passes unchanged. Its output lags its input by Lag frames.
class Limiter {
public:
    static constexpr int Window = 64, Lag = Window - 1;
    static constexpr float Ceiling = 0.891f; // -1 dBFS

    explicit Limiter(int rate);
    void reset();
    // Takes a frame; gives whether `outL` and `outR` hold one, the frame from Lag frames before.
    bool process(float l, float r, float& outL, float& outR);

private:
    const float release_; // per frame, for 100 ms

    std::array<float, Window> need_, gain_, left_, right_;
    float sum_ = Window, held_ = 1;
    std::int64_t n_ = 0, limitedAt_ = 0, belowOneAt_ = 0;
};

} // namespace sound
