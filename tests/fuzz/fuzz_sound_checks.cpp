// Fuzz target: the readers of both sound file kinds on any bytes. They either accept or
// throw the game's error; nothing else may happen. What the MIDI reader gives the
// synthesizer, it reads again to the same bytes and length.
#include "game/error.h"
#include "sound/midi_reader.h"
#include "sound/wave_file.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        const sound::Wave wave = sound::readWave(bytes, "Fire5c.wav");
        const auto mixerBytes = wave.frames() * sound::MixerRate / wave.rate * sound::MixerFrameBytes;
        if (wave.frames() <= 0 || bytes.size() + std::size_t(mixerBytes) > sound::MaxEffectBytes)
            std::abort(); // a sound the reader promises never to give
        for (const float s : wave.samples)
            if (!(s >= -1 && s <= 1))
                std::abort();
    } catch (const game::GameError&) {
    }
    try {
        const sound::MidiFile midi = sound::readMidi(bytes, "Passport.mid");
        if (midi.lengthMs < 0 || midi.lengthMs > std::int64_t(sound::MaxMidiMinutes) * 60'000)
            std::abort();
        const sound::MidiFile again = sound::readMidi(midi.bytes, "Passport.mid");
        if (again.bytes != midi.bytes || again.lengthMs != midi.lengthMs)
            std::abort();
    } catch (const game::GameError&) {
    }
    return 0;
}
