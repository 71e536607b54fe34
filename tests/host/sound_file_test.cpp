// What reaches the decoders: only regular files of the sound folder, with sound headers.
#include "game/error.h"
#include "host/sound/sound_file.h"
#include "sound_writers.h"

#include <QTemporaryDir>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

std::string failure(const std::function<void()>& f)
{
    try {
        f();
    } catch (const game::GameError& e) {
        return e.what();
    }
    return "";
}

void save(const fs::path& path, const host::Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

host::Bytes load(const fs::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

struct SoundFile : ::testing::Test {
    QTemporaryDir tmp;
    fs::path dir{tmp.path().toStdString()};
};

TEST_F(SoundFile, OnlyRegularFilesOfTheFolderUnderTheCapAreRead)
{
    save(dir / "ok.wav", host::Bytes(100, 7));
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
    for (const auto& [name, message] : cases)
        EXPECT_EQ(failure([&] { EXPECT_EQ(host::readSoundFile(dir, name, 100).size(), 100u); }), message) << name;
    EXPECT_EQ(failure([&] { host::readSoundFile(dir, "ok.wav", 99); }),
              "The sound file \"ok.wav\" is too large (over 99 bytes)");
}

TEST_F(SoundFile, WaveHeadersAreChecked)
{
    soundgen::writeWave(dir / "a.wav", 22050, std::vector<double>(441, 0.25));
    const host::Bytes good = load(dir / "a.wav");
    const auto set16 = [](host::Bytes b, std::size_t at, std::uint16_t v) {
        b[at] = std::uint8_t(v), b[at + 1] = std::uint8_t(v >> 8);
        return b;
    };
    const auto set32 = [&](host::Bytes b, std::size_t at, std::uint32_t v) {
        return set16(set16(std::move(b), at, std::uint16_t(v)), at + 2, std::uint16_t(v >> 16));
    };
    host::Bytes renamedData = good;
    renamedData[36] = 'x';
    const std::pair<const char*, host::Bytes> cases[] = {
        {"", good},
        {"no RIFF/WAVE header", host::Bytes(good.begin() + 4, good.end())},
        {"not linear PCM (format 3)", set16(good, 20, 3)},
        {"not mono or stereo (6 channels)", set16(good, 22, 6)},
        {"unusable sample rate (1000 Hz)", set32(good, 24, 1000)},
        {"unusable sample size (12 bits)", set16(good, 34, 12)},
        {"inconsistent format", set16(good, 32, 4)},
        {"a chunk runs past the end of the file", set32(good, 40, 100000)},
        {"no data chunk", renamedData},
        {"no sound data", set32(set32(good, 40, 0), 4, 36)},
    };
    for (const auto& [why, bytes] : cases) {
        const std::string expected = *why ? std::string("The sound file \"a.wav\" is not a PCM wave file: ") + why : "";
        EXPECT_EQ(failure([&] { host::checkWave(bytes, "a.wav"); }), expected) << why;
    }
}

// A one-track MIDI file around the given track events.
host::Bytes midi(std::vector<std::uint8_t> events, std::uint16_t format = 0, std::uint16_t division = 480,
                 std::uint16_t tracks = 1)
{
    host::Bytes b{'M', 'T', 'h', 'd', 0, 0, 0, 6};
    for (std::uint16_t v : {format, tracks, division})
        b.push_back(std::uint8_t(v >> 8)), b.push_back(std::uint8_t(v));
    const auto n = std::uint32_t(events.size());
    b.insert(b.end(),
             {'M', 'T', 'r', 'k', std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)});
    b.insert(b.end(), events.begin(), events.end());
    return b;
}

TEST_F(SoundFile, MidiLengthFollowsTheTempoMap)
{
    // Note on at 0, a tempo twice as fast at tick 480 (running status note off), end at 960.
    const std::vector<std::uint8_t> twoTempi{0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20, 0x00, 0x90, 60,
                                             100,  0x83, 0x60, 0xff, 0x51, 0x03, 0x03, 0xd0, 0x90, 0x83,
                                             0x60, 0x80, 60,   0,    0x00, 0xff, 0x2f, 0x00};
    EXPECT_EQ(host::midiLengthMs(midi(twoTempi), "m.mid"), 750);
    // Without a tempo event: 120 beats a minute.
    EXPECT_EQ(host::midiLengthMs(midi({0x00, 0x90, 60, 100, 0x8f, 0x00, 0x80, 60, 0, 0x00, 0xff, 0x2f, 0x00}), "m.mid"),
              2000);

    soundgen::Track melody{0, 56, {{0, 400, 60, 90}, {480, 480, 64, 90}}};
    soundgen::writeMidi(dir / "w.mid", 480, 250000, {melody}, 1920);
    EXPECT_EQ(host::midiLengthMs(load(dir / "w.mid"), "w.mid"), 1000);
}

TEST_F(SoundFile, BrokenMidiFilesAreRefused)
{
    const std::vector<std::uint8_t> ok{0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xff, 0x2f, 0x00};
    host::Bytes truncated = midi(ok);
    truncated.resize(truncated.size() - 3);
    const std::pair<const char*, host::Bytes> cases[] = {
        {"", midi(ok)},
        {"no MThd header", host::Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xe0}},
        {"format 2 is not played, only formats 0 and 1", midi(ok, 2)},
        {"time is not in ticks per quarter note", midi(ok, 0, 0xe728)},
        {"fewer tracks than the header says", midi(ok, 1, 480, 2)},
        {"a chunk runs past the end of the file", truncated},
        {"a track runs past its chunk", midi({0x00, 0x90, 60, 100})},
        {"data without a status byte", midi({0x00, 60, 100, 0x00, 0xff, 0x2f, 0x00})},
        {"a broken channel message", midi({0x00, 0x90, 0x80, 100, 0x00, 0xff, 0x2f, 0x00})},
        {"a system message inside a track", midi({0x00, 0xf8, 0x00, 0xff, 0x2f, 0x00})},
        {"a number is too long", midi({0xff, 0xff, 0xff, 0xff, 0x7f, 0xff, 0x2f, 0x00})},
        {"a broken tempo", midi({0x00, 0xff, 0x51, 0x03, 0, 0, 0, 0x00, 0xff, 0x2f, 0x00})},
    };
    for (const auto& [why, bytes] : cases) {
        const std::string expected =
            *why ? std::string("The sound file \"m.mid\" is not a standard MIDI file: ") + why : "";
        EXPECT_EQ(failure([&] { host::midiLengthMs(bytes, "m.mid"); }), expected) << why;
    }
}

} // namespace
