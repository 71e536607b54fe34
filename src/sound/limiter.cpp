#include "sound/limiter.h"

#include <algorithm>
#include <cmath>

namespace sound {

Limiter::Limiter(int rate) : release_(1.0f / (0.1f * float(rate)))
{
    reset();
}

void Limiter::reset()
{
    need_.fill(1);
    gain_.fill(1);
    left_.fill(0);
    right_.fill(0);
    sum_ = Window;
    held_ = 1;
    n_ = 0;
    limitedAt_ = belowOneAt_ = -2 * Window;
}

bool Limiter::process(float l, float r, float& outL, float& outR)
{
    const int i = int(n_ % Window), oldest = (i + 1) % Window;
    const float peak = std::max(std::abs(l), std::abs(r));
    if (peak <= Ceiling && n_ - limitedAt_ > Window && n_ - belowOneAt_ > Window) {
        // Nothing over the ceiling in the window, the gain back at 1 for as long: the frame
        // passes as it is, as below, only cheaper: the mix goes through here all the time.
        outL = left_[std::size_t(oldest)];
        outR = right_[std::size_t(oldest)];
        left_[std::size_t(i)] = l;
        right_[std::size_t(i)] = r;
        sum_ = Window;
        return n_++ >= Lag;
    }
    need_[std::size_t(i)] = peak > Ceiling ? Ceiling / peak : 1.0f;
    left_[std::size_t(i)] = l;
    right_[std::size_t(i)] = r;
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
    const bool ready = n_ >= Lag;
    ++n_;
    outL = left_[std::size_t(oldest)] * g;
    outR = right_[std::size_t(oldest)] * g;
    return ready;
}

} // namespace sound
