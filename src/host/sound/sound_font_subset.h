// A soundfont cut down to the presets one tune selects. FluidSynth parses every preset of a
// soundfont it loads, its dynamic sample loading notwithstanding: for TimGM6mb that is 40
// thousand generators, tens of milliseconds and 8 MiB, while a tune plays a handful of
// instruments. The cut-down soundfont is the original with a smaller preset table; FluidSynth
// reads it through file callbacks, the sample data straight from the original file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace host {

// (bank, program) pairs; the drum channel's bank is 128.
using Presets = std::set<std::pair<int, int>>;

// The presets a standard MIDI file can select: those of its program changes with the bank
// of the moment, the General MIDI defaults every channel starts with, and the fallbacks the
// synthesizer takes for a bank it lacks. The file must have passed midiLengthMs().
Presets midiPresets(std::span<const std::uint8_t> midi);

// The preset table of an SF2 soundfont, read once; the sample data stays in the file.
class SoundFontTable {
public:
    // Throws game::GameError when the file is no SF2 soundfont this reader understands.
    explicit SoundFontTable(std::filesystem::path file);

    // A name to give FluidSynth's loader of cut-down soundfonts (see
    // addCutDownLoader), for a soundfont with only `presets` of this one. The table must
    // outlive every use of the name.
    std::string cutDown(const Presets& presets);

private:
    friend struct CutDownFile;
    struct Chunk {
        std::size_t offset = 0, size = 0; // of the body, in the file
    };

    std::filesystem::path file_;
    std::vector<std::uint8_t> head_;                                     // the file up to the body of the sample data
    Chunk samples_;                                                      // the body of the sdta list
    std::vector<std::uint8_t> pdta_;                                     // the original preset data, as read
    Chunk phdr_, pbag_, pmod_, pgen_, inst_, ibag_, imod_, igen_, shdr_; // offsets into pdta_
    std::vector<std::uint8_t> cut_; // the cut-down preset data list, with its header
};

} // namespace host

struct _fluid_synth_t;
struct _fluid_hashtable_t;

namespace host {

// Lets the synthesizer load the names that SoundFontTable::cutDown gives.
void addCutDownLoader(_fluid_synth_t* synth, _fluid_hashtable_t* settings);

} // namespace host
