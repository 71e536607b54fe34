// What reaches the decoders: only regular files of the sound folder, with sound headers.
#include "failure.h"
#include "game/error.h"
#include "malformed_sounds.h"
#include "sound/midi_reader.h"
#include "sound/sound_file.h"
#include "sound/wave_file.h"
#include "sound_writers.h"

#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

using testing_support::failure;

void save(const fs::path& path, const sound::Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

sound::Bytes load(const fs::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// Peak and RMS of each channel of a decoded sound, against the tone that was written: every
// encoding decodes at its own level, whatever the tool that wrote it.
void expectLevel(const sound::Wave& wave, double amplitude, double peakTolerance)
{
    for (int c = 0; c < wave.channels; ++c) {
        double peak = 0, sum = 0;
        for (auto i = std::size_t(c); i < wave.samples.size(); i += std::size_t(wave.channels)) {
            peak = std::max(peak, double(std::abs(wave.samples[i])));
            sum += double(wave.samples[i]) * wave.samples[i];
        }
        const double rms = std::sqrt(sum / double(wave.frames()));
        EXPECT_NEAR(peak, amplitude, peakTolerance) << "channel " << c;
        EXPECT_NEAR(rms, amplitude / std::numbers::sqrt2, 0.02 * amplitude) << "channel " << c;
    }
}

struct SoundFile : ::testing::Test {
    QTemporaryDir tmp;
    fs::path dir{tmp.path().toStdString()};
};

TEST_F(SoundFile, OnlyRegularFilesOfTheFolderUnderTheCapAreRead)
{
    save(dir / "ok.wav", sound::Bytes(100, 7));
    fs::create_directory(dir / "dir.wav");
    ASSERT_EQ(::mkfifo((dir / "fifo.wav").c_str(), 0600), 0);
    fs::create_symlink(dir / "ok.wav", dir / "link.wav");
    fs::create_symlink("/dev/zero", dir / "zero.wav");
    const std::pair<std::string, std::string> cases[] = {
        {"ok.wav", ""},
        {"link.wav", ""}, // a packaged file may be a link
        {"missing.wav", "Cannot open the sound file \"missing.wav\": No such file or directory"},
        {"dir.wav", "The sound file \"dir.wav\" is a folder, not a file"},
        {"fifo.wav", "The sound file \"fifo.wav\" is a pipe, not a file"}, // and no wait for a writer
        {"zero.wav", "The sound file \"zero.wav\" is a device, not a file"},
        {"../ok.wav", "There is no sound file named \"../ok.wav\""},
        {"", "There is no sound file named \"\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure([&] { EXPECT_EQ(sound::readSoundFile(dir, c.first, 100).size(), 100u); }), c.second)
            << c.first;
    EXPECT_EQ(failure([&] { sound::readSoundFile(dir, "ok.wav", 99); }),
              "The sound file \"ok.wav\" is too large (over 99 bytes)");
}

// Each row of the malformed-file matrix gets its own message from the readers, and every
// wave format decodes to its length.
TEST_F(SoundFile, TheReadersSayWhatIsWrong)
{
    for (const auto& c : testing_support::malformedWaves()) {
        SCOPED_TRACE("wave: " + c.label);
        const std::string head = c.bound ? "cannot be played as an effect" : "is not a wave file that can be played";
        const std::string expected = c.why.empty() ? "" : "The sound file \"a.wav\" " + head + ": " + c.why;
        EXPECT_EQ(failure([&] { sound::readWave(c.bytes, "a.wav"); }), expected);
    }
    // 24 MiB for 88,200 bytes of file and 176,400 of sound a second: 95.11 s.
    EXPECT_EQ(failure([&] { sound::readWave(testing_support::validWave(96'000, 44100), "a.wav"); }),
              "The sound file \"a.wav\" cannot be played as an effect: it lasts 96 s; an effect of its format may "
              "last at most 95.1 s");
    EXPECT_EQ(failure([&] { sound::readWave(testing_support::validWave(95'000, 44100), "a.wav"); }), "");
    for (const auto& c : testing_support::malformedMidis()) {
        SCOPED_TRACE("midi: " + c.label);
        const std::string head = c.bound ? "cannot be played as music" : "is not a standard MIDI file";
        const std::string expected = c.why.empty() ? "" : "The sound file \"m.mid\" " + head + ": " + c.why;
        EXPECT_EQ(failure([&] { sound::readMidi(c.bytes, "m.mid"); }), expected);
    }
    for (const auto& w : testing_support::waveFormats()) {
        SCOPED_TRACE(w.label);
        const sound::Wave wave = sound::readWave(w.bytes, "a.wav");
        EXPECT_EQ(wave.frames() * 1000 / wave.rate, w.ms);
        expectLevel(wave, w.amplitude, 0.03 * w.amplitude);
    }
}

// Waves written by sox, a tool of its own: a second of a tone at half of full scale.
TEST_F(SoundFile, WavesWrittenBySoxDecodeAtTheirLevel)
{
    const struct {
        const char* label;
        const char* options;
        int channels;
        double peakTolerance = 0.02;
    } rows[] = {
        {"float", "-e floating-point -b 32", 1},
        {"double", "-e floating-point -b 64", 2},
        {"PCM 24 bits", "-b 24", 2},
        {"PCM 8 bits", "-b 8", 1},
        {"µ-law", "-e mu-law", 1},
        {"A-law", "-e a-law", 1},
        {"IMA ADPCM", "-e ima-adpcm", 1},
        {"MS ADPCM", "-e ms-adpcm", 2},
        {"GSM 6.10", "-e gsm-full-rate", 1, 0.45}, // its peaks ring past the tone's
        {"3 channels", "-b 16", 3},
        {"6 channels", "-b 16", 6},
        {"8 channels, float", "-e floating-point -b 32", 8},
    };
    const fs::path path = dir / "sox.wav";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const std::string command = "sox -D -n -r 22050 -c " + std::to_string(row.channels) + " " + row.options + " '" +
                                    path.string() + "' synth 1 sine 440 vol 0.5";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const sound::Wave wave = sound::readWave(load(path), "sox.wav");
        EXPECT_EQ(wave.channels, row.channels);
        EXPECT_NEAR(double(wave.frames()), 22050, 1100) << "a second, give or take a codec's block";
        expectLevel(wave, 0.5, row.peakTolerance);
    }
}

// A one-track MIDI file around the given track events.
sound::Bytes midi(std::vector<std::uint8_t> events, std::uint16_t format = 0, std::uint16_t division = 480,
                  std::uint16_t tracks = 1)
{
    sound::Bytes b{'M', 'T', 'h', 'd', 0, 0, 0, 6};
    for (std::uint16_t v : {format, tracks, division})
        b.push_back(std::uint8_t(v >> 8)), b.push_back(std::uint8_t(v));
    const auto n = std::uint32_t(events.size());
    b.insert(b.end(),
             {'M', 'T', 'r', 'k', std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)});
    b.insert(b.end(), events.begin(), events.end());
    return b;
}

std::int64_t midiLength(const sound::Bytes& bytes, const std::string& name)
{
    return sound::readMidi(bytes, name).lengthMs;
}

TEST_F(SoundFile, MidiLengthFollowsTheTempoMap)
{
    // Note on at 0, a tempo twice as fast at tick 480 (running status note off), end at 960.
    const std::vector<std::uint8_t> twoTempi{0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20, 0x00, 0x90, 60,
                                             100,  0x83, 0x60, 0xff, 0x51, 0x03, 0x03, 0xd0, 0x90, 0x83,
                                             0x60, 0x80, 60,   0,    0x00, 0xff, 0x2f, 0x00};
    EXPECT_EQ(midiLength(midi(twoTempi), "m.mid"), 750);
    // Without a tempo event: 120 beats a minute.
    EXPECT_EQ(midiLength(midi({0x00, 0x90, 60, 100, 0x8f, 0x00, 0x80, 60, 0, 0x00, 0xff, 0x2f, 0x00}), "m.mid"), 2000);

    soundgen::Track melody{0, 56, {{0, 400, 60, 90}, {480, 480, 64, 90}}};
    soundgen::writeMidi(dir / "w.mid", 480, 250000, {melody}, 1920);
    EXPECT_EQ(midiLength(load(dir / "w.mid"), "w.mid"), 1000);
}

// What the synthesizer is given of every file the reader accepts: a header of 6 bytes, ticks
// per quarter note, and nothing the reader would change again; the length stays.
TEST_F(SoundFile, AcceptedMidiIsRewrittenIntoAPlainForm)
{
    for (const auto& c : testing_support::malformedMidis()) {
        if (!c.why.empty())
            continue;
        SCOPED_TRACE(c.label);
        const sound::MidiFile first = sound::readMidi(c.bytes, "m.mid");
        const auto& b = first.bytes;
        ASSERT_GE(b.size(), 14u);
        EXPECT_EQ(sound::Bytes(b.begin(), b.begin() + 8), (sound::Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6}));
        EXPECT_LE(b[9], 1) << "format 0 or 1";
        EXPECT_EQ(b[12] & 0x80, 0) << "ticks per quarter note";
        const sound::MidiFile again = sound::readMidi(b, "m.mid");
        EXPECT_EQ(again.bytes, b);
        EXPECT_EQ(again.lengthMs, first.lengthMs);
        EXPECT_GT(first.lengthMs, 0);
    }
    // SMPTE time, 25 frames of 40 ticks a second: the note of 960 ticks lasts 0.96 s; format 2
    // patterns follow each other.
    const std::vector<std::uint8_t> note{0x00, 0x90, 60, 100, 0x87, 0x40, 0x80, 60, 0, 0x00, 0xff, 0x2f, 0x00};
    EXPECT_EQ(midiLength(midi(note, 0, 0xe728), "m.mid"), 960);
    sound::Bytes patterns = midi(note, 2, 480, 2);
    const sound::Bytes second = midi(note);
    patterns.insert(patterns.end(), second.begin() + 14, second.end());
    EXPECT_EQ(midiLength(patterns, "m.mid"), 2000);
}

} // namespace
