#include "sound/limiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sound {
namespace {

constexpr int Chunk = 64; // frames looked at together: a count the compiler can vectorise

} // namespace

Limiter::Limiter(int rate) : release_(1.0f / (0.1f * float(rate)))
{
    reset();
}

void Limiter::reset()
{
    need_.fill(1);
    gain_.fill(1);
    delay_.fill(0); // the first Lag frames out are silence
    sum_ = Window;
    held_ = 1;
    i_ = 0;
    n_ = 0;
    limitedAt_ = belowOneAt_ = -2 * Window;
}

bool Limiter::passes(const float* frames) const
{
    if (!idle())
        return false;
    int over = 0; // not a bool, which the compiler does not vectorise
    for (int i = 0; i < 2 * Chunk; ++i)
        over |= std::abs(frames[i]) > Ceiling;
    return !over;
}

void Limiter::process(float* frames, int n)
{
    for (int done = 0; done < n;) {
        const int k = std::min(Chunk, n - done);
        float* f = frames + 2 * done;
        done += k;
        if (k == Chunk && passes(f)) {
            // The mix nearly always: the frames pass as they are, as step() would pass each of
            // them, only Lag frames later. Chunk is Window: the ring is the chunk before, and
            // becomes this one.
            static_assert(Chunk == Window);
            std::array<float, 2 * Window> in;
            std::memcpy(in.data(), f, sizeof in);
            // The ring from the frame Lag before, to its end and again from its start.
            const auto first = std::size_t(Window - 1 - i_);
            std::memcpy(f, delay_.data() + 2 * (i_ + 1), 2 * first * sizeof(float));
            std::memcpy(f + 2 * first, delay_.data(), 2 * std::size_t(i_) * sizeof(float));
            std::memcpy(f + 2 * Lag, in.data(), 2 * (Chunk - Lag) * sizeof(float));
            delay_ = in;
            i_ = 0;
            n_ += Chunk;
            sum_ = Window;
            continue;
        }
        for (int j = 0; j < k; ++j)
            step(f[2 * j], f[2 * j + 1], f[2 * j], f[2 * j + 1]);
    }
}

bool Limiter::delayOnly(std::int16_t* frames, int n)
{
    constexpr auto Most = std::int16_t(Ceiling * 32768); // the largest 16-bit sample at or below it
    if (n < Window || n % Chunk != 0 || !idle())
        return false;
    std::int16_t high = 0, low = 0;               // in 16 bits, which the compiler vectorises widest
    for (int at = 0; at < 2 * n; at += 2 * Chunk) // chunks of a count the compiler knows
        for (int i = 0; i < 2 * Chunk; ++i) {
            high = std::max(high, frames[at + i]);
            low = std::min(low, frames[at + i]);
        }
    const bool over = high > Most || low < -Most;
    if (over)
        return false;
    // As process() would: out go the ring's Lag frames, then all of these but their last Lag,
    // and the ring becomes their last Window.
    std::array<float, 2 * Window> last;
    for (int i = 0; i < 2 * Window; ++i)
        last[std::size_t(i)] = float(frames[2 * (n - Window) + i]) / 32768;
    std::memmove(frames + 2 * Lag, frames, std::size_t(2 * (n - Lag)) * sizeof(std::int16_t));
    const int first = Window - 1 - i_;
    for (int i = 0; i < 2 * first; ++i)
        frames[i] = toSample(delay_[std::size_t(2 * (i_ + 1) + i)]);
    for (int i = 0; i < 2 * i_; ++i)
        frames[2 * first + i] = toSample(delay_[std::size_t(i)]);
    delay_ = last;
    i_ = 0;
    n_ += n;
    sum_ = Window;
    return true;
}

void Limiter::step(float l, float r, float& outL, float& outR)
{
    const int i = i_, oldest = (i + 1) % Window;
    i_ = oldest;
    const auto at = std::size_t(2 * i), from = std::size_t(2 * oldest);
    const float peak = std::max(std::abs(l), std::abs(r));
    if (peak <= Ceiling && idle()) {
        // The frame passes as it is, as below, only cheaper.
        outL = delay_[from];
        outR = delay_[from + 1];
        delay_[at] = l;
        delay_[at + 1] = r;
        sum_ = Window;
        ++n_;
        return;
    }
    need_[std::size_t(i)] = peak > Ceiling ? Ceiling / peak : 1.0f;
    delay_[at] = l;
    delay_[at + 1] = r;
    if (peak > Ceiling)
        limitedAt_ = n_;
    // The least gain the coming Window frames need, held and let go slowly.
    const float least = n_ - limitedAt_ < Window ? *std::min_element(need_.begin(), need_.end()) : 1.0f;
    held_ = std::min(least, held_ + (1 - held_) * release_);
    if (held_ > 0.999f && least == 1)
        held_ = 1; // 0.01 dB: closer to 1 a float step is more than the release's

    if (held_ < 1)
        belowOneAt_ = n_;
    sum_ += held_ - gain_[std::size_t(i)];
    gain_[std::size_t(i)] = held_;
    // The mean of the last Window held gains, each at most what the frame Lag back needs.
    // The bound holds also when the running sum has drifted by its rounding.
    float g = std::min(sum_ / Window, need_[std::size_t(oldest)]);
    if (n_ - belowOneAt_ >= Window)
        g = 1, sum_ = Window; // untouched: the sound passes as it is
    ++n_;
    outL = delay_[from] * g;
    outR = delay_[from + 1] * g;
}

} // namespace sound
