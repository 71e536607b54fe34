// The one failure type of the rules: a failing step ends its handler.
#pragma once

#include <stdexcept>
#include <string>

namespace game {

class GameError : public std::runtime_error {
public:
    explicit GameError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace game
