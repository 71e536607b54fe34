// Sound files are read and checked here before any decoder sees them: the decoders of the
// sound service hang, crash or allocate without bound on directories, FIFOs and hostile
// headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace host {

using Bytes = std::vector<std::uint8_t>;

// Reads the file named `name` (bare, no folder) from `folder` into memory. It must be a
// regular file of at most `cap` bytes; a FIFO or a device never blocks the read. Throws
// game::GameError with a description naming the file.
Bytes readSoundFile(const std::filesystem::path& folder, const std::string& name, std::size_t cap);

// Bounds that keep what a decoder makes of an accepted file small: an effect decodes to at
// most a minute of sound (about 10 MiB at the mixer's rate), and a MIDI player keeps a
// track list of its own.
inline constexpr int MaxWaveSeconds = 60;
inline constexpr int MaxWaveChunks = 64;
inline constexpr int MaxMidiTracks = 64;
inline constexpr int MaxMidiMinutes = 60;

// Throws game::GameError unless the bytes are a RIFF/WAVE file of linear PCM that a mixer
// can play: 1 or 2 channels, 8000 to 192000 frames a second, 8/16/24/32 bits, one format
// chunk, then data of at most MaxWaveSeconds. The message names what is wrong.
void checkWave(std::span<const std::uint8_t> bytes, const std::string& name);

// Parses a standard MIDI file (format 0 or 1, ticks per quarter note, at most MaxMidiTracks
// tracks) to its last event and gives its length in milliseconds by its tempo map. Throws
// game::GameError on anything else, including a chunk that is not a track, a track that
// runs past its chunk or lacks its end, a note that is never switched off, and music
// longer than MaxMidiMinutes.
std::int64_t midiLengthMs(std::span<const std::uint8_t> bytes, const std::string& name);

} // namespace host
