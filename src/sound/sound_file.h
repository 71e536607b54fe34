// Sound files are read into memory here before any decoder sees them: a decoder given a
// directory, a FIFO or a device would fail late, block or read without end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace sound {

using Bytes = std::vector<std::uint8_t>;

// Reads the file named `name` (bare, no folder) from `folder` into memory. It must be a
// regular file of at most `cap` bytes; a FIFO or a device never blocks the read. Throws
// game::GameError with a description naming the file.
Bytes readSoundFile(const std::filesystem::path& folder, const std::string& name, std::size_t cap);

// What a file of another kind is ("a MIDI file", "an Ogg file", "text", ...), so that a
// refusal can say so; empty when it is none of those.
std::string soundKind(std::span<const std::uint8_t> bytes);

} // namespace sound
