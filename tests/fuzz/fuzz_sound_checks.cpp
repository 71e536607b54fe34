// Fuzz target: the readers of both sound file kinds on any bytes. They either accept or
// throw the game's error; nothing else may happen. What the MIDI reader gives the
// synthesizer, it reads again to the same bytes and length.
#include "game/error.h"
#include "host/sound/midi_file.h"
#include "host/sound/wave_file.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        const host::Wave wave = host::readWave(bytes, "Fire5c.wav");
        const auto mixerBytes = wave.frames() * host::MixerRate / wave.rate * host::MixerFrameBytes;
        if (wave.frames() <= 0 || bytes.size() + std::size_t(mixerBytes) > host::MaxEffectBytes)
            std::abort(); // a sound the reader promises never to give
        for (const float s : wave.samples)
            if (!(s >= -1 && s <= 1))
                std::abort();
    } catch (const game::GameError&) {
    }
    try {
        const host::MidiFile midi = host::readMidi(bytes, "Passport.mid");
        if (midi.lengthMs < 0 || midi.lengthMs > std::int64_t(host::MaxMidiMinutes) * 60'000)
            std::abort();
        const host::MidiFile again = host::readMidi(midi.bytes, "Passport.mid");
        if (again.bytes != midi.bytes || again.lengthMs != midi.lengthMs)
            std::abort();
    } catch (const game::GameError&) {
    }
    return 0;
}
