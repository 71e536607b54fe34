// A soundfont cut to the presets a tune can select, for FluidSynth to parse instead of the
// whole: the file's own sample data, read through, and preset data rewritten to hold only the
// presets kept, their zones the tune's notes can sound, and the instruments and samples they
// use. The file itself is never changed.
#pragma once

#include <bitset>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace sound {

// A preset by its bank and program, as a soundfont numbers them: 128 is the percussion bank.
struct PresetId {
    int bank = 0, program = 0;
    auto operator<=>(const PresetId&) const = default;
};

// Notes by key and velocity, bit 128 * key + velocity.
using Notes = std::bitset<128 * 128>;

// What a tune asks of the soundfont: the presets its channels can select before FluidSynth's
// own fallbacks, and the notes they play. `whole` when its selections cannot be told from the file.
struct TunePresets {
    bool whole = true;
    std::set<PresetId> melodic; // asked on the channels other than the drum channel
    std::set<int> drums;        // programs asked on the drum channel, in the percussion bank
    Notes melodicNotes, drumNotes;
};

// The presets a tune in the reader's plain form can select; whole for a form it cannot follow.
TunePresets tunePresets(std::span<const std::uint8_t> plainMidi);

// A soundfont's preset data, read and checked; whatever FluidSynth may refer to is in bounds.
struct SoundFontIndex;
// Null when the file is not laid out as this reader expects or its preset data are inconsistent:
// the whole file is then FluidSynth's to load (and to refuse).
std::shared_ptr<const SoundFontIndex> readSoundFontIndex(const std::filesystem::path& file);

// The presets of the soundfont FluidSynth would select for the tune, in the file's order.
std::vector<PresetId> keptPresets(const SoundFontIndex& index, const TunePresets& tune);

// The soundfont as FluidSynth is given it: the file's first `kept` bytes, with `head` (its RIFF
// header, the size made new) in place of the first 12, then `presets`, the new preset data.
struct SoundFontCut {
    std::filesystem::path file;
    std::uint64_t fileSize = 0; // what the file must still measure
    std::vector<std::uint8_t> head;
    std::uint64_t kept = 0;
    std::vector<std::uint8_t> presets;
    std::uint64_t size() const { return kept + presets.size(); }
    // Copies `n` bytes from `at` on; false past the end or when the file cannot be read.
    bool read(std::uint64_t at, std::uint8_t* out, std::uint64_t n, int fd) const;
};

// The cut holding keptPresets(index, tune); none for a tune that keeps the whole soundfont.
std::optional<SoundFontCut> cutSoundFont(const SoundFontIndex& index, const TunePresets& tune);

} // namespace sound
