// The game's random source: a fixed linear congruential sequence, never seeded, so every
// run sees the same depths.
#pragma once

#include <cstdint>

namespace game {

class Random {
public:
    // A number in 0..n-1.
    std::uint32_t below(std::uint32_t n)
    {
        state_ = state_ * 134775813u + 1u;
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>(state_) * n) >> 32);
    }
    std::uint32_t state() const { return state_; }

    friend bool operator==(const Random&, const Random&) = default;

private:
    std::uint32_t state_ = 0;
};

} // namespace game
