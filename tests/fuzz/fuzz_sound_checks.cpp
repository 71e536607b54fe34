// Fuzz target: the checks of both sound file kinds on any bytes. They either accept or
// throw the game's error; nothing else may happen.
#include "game/error.h"
#include "host/sound/sound_file.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        host::checkWave(bytes, "Fire5c.wav");
    } catch (const game::GameError&) {
    }
    try {
        const std::int64_t ms = host::midiLengthMs(bytes, "Passport.mid");
        if (ms < 0 || ms > std::int64_t(host::MaxMidiMinutes) * 60'000)
            std::abort(); // a length the checks promise never to give
    } catch (const game::GameError&) {
    }
    return 0;
}
