// Decimal text <-> number conversions for the values the scene keeps as text.
#pragma once

#include <cstdint>
#include <string>

namespace game {

// Throws GameError "'<text>' is not a valid integer value" unless the text is an
// optionally signed decimal integer that fits 32 bits.
std::int32_t StrToInt(const std::string& text);
std::string IntToStr(std::int64_t value);
// A whole value prints as a plain integer: no decimal point, no exponent.
std::string FloatToStr(double value);

} // namespace game
