#include "game/convert.h"

#include "game/error.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace game {

std::int32_t StrToInt(const std::string& text)
{
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') {
        ++first;
        // from_chars takes no '+', and "+-1" must stay invalid.
        if (first != last && *first == '-')
            first = last;
    }
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (first == last || ec != std::errc{} || end != last)
        throw GameError("'" + text + "' is not a valid integer value");
    return value;
}

std::string IntToStr(std::int64_t value)
{
    return std::to_string(value);
}

std::string FloatToStr(double value)
{
    char buffer[32];
    // 15 significant digits, general form: whole values below 1e15 print as integers.
    std::snprintf(buffer, sizeof buffer, "%.15g", value == 0.0 ? 0.0 : value);
    return buffer;
}

} // namespace game
