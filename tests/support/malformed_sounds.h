// Hostile and broken sound file contents, made in memory: the rows of the malformed-file
// matrix and the seed corpus of the fuzz targets. Each row says what the checks must say.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct MalformedSound {
    std::string label;
    Bytes bytes;
    // What the checks say after "is not a wave file that can be played: " or "is not a
    // standard MIDI file: "; empty for a file that is valid after all and must play.
    std::string why;
    // A valid file over one of the game's bounds: `why` follows "cannot be played as an
    // effect: " or "cannot be played as music: ", which call nothing invalid.
    bool bound = false;
};

// Contents given the name of a wave file, and of the MIDI file.
std::vector<MalformedSound> malformedWaves();
std::vector<MalformedSound> malformedMidis();

// A second of one tone in every encoding the game plays from a RIFF/WAVE file, written by
// libsndfile from float samples at 22.05 kHz: PCM of 8, 16, 24 and 32 bits, float and double,
// the extensible header, µ-law, A-law, IMA and MS ADPCM, mono and stereo.
struct WaveFormat {
    std::string label;
    Bytes bytes;
    std::int64_t ms;  // its length
    double amplitude; // of the tone, full scale 1
};
std::vector<WaveFormat> waveFormats();

// A wave file written by libsndfile (`format` as in sf_open) from interleaved float samples;
// `frames` gets the frames it holds as libsndfile reads it back (ADPCM pads to whole blocks).
Bytes sndfileWave(int format, int channels, int rate, const std::vector<float>& samples,
                  std::int64_t* frames = nullptr);
// A tone in every channel, interleaved.
std::vector<float> sine(double amplitude, double hz, int rate, int frames, int channels);

// Small valid files: 16-bit mono PCM of `ms` milliseconds at `rate`, and a one-track MIDI
// file whose one note lasts a quarter note at 120 beats a minute (500 ms).
Bytes validWave(int ms = 100, std::uint32_t rate = 22050);
Bytes validMidi();

// The parts one after the other.
Bytes cat(std::initializer_list<Bytes> parts);
// A MIDI track's event as the track holds it: its delta time of `ticks`, then the event.
Bytes afterTicks(std::uint32_t ticks, Bytes event);

// A standard MIDI file of `format` and `division` whose tracks hold these events, each track
// closed by its end event; and the same in a RIFF (RMID) wrapper.
Bytes midiFile(std::uint16_t format, std::uint16_t division, const std::vector<Bytes>& tracks);
Bytes rmidFile(const Bytes& midi);

// A soundfont whose RIFF/sfbk header passes FluidSynth's first look and whose body is junk:
// only the load itself finds it broken.
void writeBrokenSoundFont(const std::filesystem::path& path);

} // namespace testing_support
