// A peak limiter: no frame leaves it above its ceiling.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace sound {

// A float of the mix to 16 bits, as lrint rounds, ties to even, but with no call to libm:
// adding 1.5 * 2^23 leaves no fraction to a float below 2^22 in magnitude.
inline std::int16_t toSample(float v)
{
    constexpr float Round = 12582912.0f;
    return std::int16_t(std::clamp(int((v * 32768 + Round) - Round), -32768, 32767));
}

// Peaks above -1 dBFS are taken down by a gain that falls over the Window frames before them
// and comes back over some 100 ms: a mix at full volume does not clip, and one that stays
// below the ceiling passes unchanged. Its output lags its input by Lag frames.
class Limiter {
public:
    static constexpr int Window = 64, Lag = Window - 1;
    static constexpr float Ceiling = 0.891f; // -1 dBFS

    explicit Limiter(int rate);
    void reset();
    // Takes `n` interleaved stereo frames and gives in their place the frames from Lag frames
    // before; those before the first Lag frames since the reset are silence.
    void process(float* frames, int n);
    // The same for 16-bit frames, rounded by toSample(), where all it does is delay them: the
    // limiter idle, none of them over the ceiling, `n` a multiple of Window. False, and
    // nothing changed, otherwise. The music alone nearly always is.
    bool delayOnly(std::int16_t* frames, int n);

private:
    // One frame in, the one from Lag frames before out.
    void step(float l, float r, float& outL, float& outR);
    // Nothing over the ceiling in the last Window frames, the gain back at 1 for as long.
    bool idle() const { return n_ - limitedAt_ > Window && n_ - belowOneAt_ > Window; }
    // Whether a chunk of frames would all pass as they are: the limiter idle, none over the
    // ceiling.
    bool passes(const float* frames) const;

    const float release_; // per frame, for 100 ms

    std::array<float, Window> need_, gain_;
    std::array<float, 2 * Window> delay_; // the last Window frames, a ring
    float sum_ = Window, held_ = 1;
    int i_ = 0; // the ring's place of the frame Window before the next
    std::int64_t n_ = 0, limitedAt_ = 0, belowOneAt_ = 0;
};

} // namespace sound
