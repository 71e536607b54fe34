// The message a step fails with, as the host would report it, or "" when it does not fail.
#pragma once

#include "game/error.h"

#include <functional>
#include <string>

namespace testing_support {

inline std::string failure(const std::function<void()>& step)
{
    try {
        step();
    } catch (const game::GameError& e) {
        return e.what();
    }
    return "";
}

} // namespace testing_support
