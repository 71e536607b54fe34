// A wait for what a test looks at, with a deadline, so a broken piece fails instead of hanging.
#pragma once

#include <chrono>
#include <thread>

namespace testing_support {

// Polls `done` until it holds, for at most a minute.
template <class F> bool within(F done)
{
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
         std::chrono::steady_clock::now() < until;) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

} // namespace testing_support
