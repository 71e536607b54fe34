// Writers of the two sound file kinds the game plays: 16-bit PCM wave files and standard
// MIDI files (format 1). Used by the generator of the game's sounds and by test fixtures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace soundgen {

// Mono 16-bit PCM; samples outside [-1, 1] are clipped.
void writeWave(const std::filesystem::path& path, int rate, const std::vector<double>& samples);

struct Note {
    std::uint32_t tick = 0, length = 0; // in ticks
    std::uint8_t key = 60, velocity = 100;
};

struct Track {
    std::uint8_t channel = 0;
    int program = -1; // none for percussion
    std::vector<Note> notes;
};

// Tempo in microseconds per quarter note; every track ends at `endTick`, every note-on has
// its note-off, and a note never sounds past the end.
void writeMidi(const std::filesystem::path& path, std::uint16_t ticksPerQuarter, std::uint32_t usPerQuarter,
               const std::vector<Track>& tracks, std::uint32_t endTick);

} // namespace soundgen
