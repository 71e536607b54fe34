// The one reader of standard MIDI files: it checks a file, measures it by its tempo map and
// rewrites it into the plain form that FluidSynth's player reads without complaint.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace sound {

// Bounds of what the reader accepts: music this long and this many tracks at most, as the
// synthesizer is given them (format 2 patterns make one). FluidSynth's player plays nothing
// of a file with 128 tracks.
inline constexpr int MaxMidiTracks = 127;
inline constexpr int MaxMidiMinutes = 60;
// A MIDI file over this size is not read.
inline constexpr std::size_t MaxMidiBytes = 1u << 20;
// After its last event a tune sounds on until it falls below -60 dB, at most this long.
inline constexpr std::int64_t MidiTailMs = 4000;

struct MidiFile {
    // The tune in the form the synthesizer is given: a header of 6 bytes, format 0 or 1,
    // ticks per quarter note, only track chunks, every event with its status byte, no escape
    // or split system exclusive events.
    std::vector<std::uint8_t> bytes;
    std::int64_t lengthMs = 0; // to the last event, by the tempo map
};

// Reads a standard MIDI file of format 0, 1 or 2 (a RIFF wrapper around one is taken off).
// Unknown chunks are skipped, running status is followed (also across meta events), SMPTE
// time and format 2 are converted, notes never switched off sound to the end. Throws
// game::GameError, naming the file and what is wrong, for what no player could read: a
// damaged header or event, a track cut off by the end of the file, messages that have no
// place in a file, and music over MaxMidiMinutes or MaxMidiTracks.
MidiFile readMidi(std::span<const std::uint8_t> file, const std::string& name);

// The length a tune is given when it is opened, its tail included as the most it can be: the
// music's file read from `folder` and checked. Throws game::GameError as readMidi and
// readSoundFile do. Needs no sound library: start-up reports a broken tune at once.
std::int64_t checkMusic(const std::filesystem::path& folder, const std::string& name);

} // namespace sound
