// Broken, hostile and strange sound files at their cue places in the running game: each
// is refused with its own message, a file that is none before any decoder sees it, the heap
// stays put and the game ticks on; the valid forms among them play.
#include "decoder_calls.h"
#include "heap.h"
#include "sdl_game.h"
#include "sound/outputs.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::heapInUse;

struct Row {
    std::string label;
    std::string name; // the sound file's name, which decides its cue place
    std::function<void(const fs::path&)> make;
    std::string message; // of the report; empty for a file that plays
    bool read = true;    // the file's bytes are read and reach a decoding library
};

std::vector<Row> rows()
{
    std::vector<Row> rows;
    const auto content = [&](const std::string& name, const testing_support::MalformedSound& c, const char* kind) {
        // A valid file over one of the game's bounds is refused as what it was to be, never
        // called invalid.
        const bool wave = std::string(kind) == "wave file that can be played";
        const std::string message = c.why.empty() ? ""
                                    : c.bound     ? "The sound file \"" + name + "\" cannot be played as " +
                                                    (wave ? "an effect" : "music") + ": " + c.why
                                              : "The sound file \"" + name + "\" is not a " + kind + ": " + c.why;
        rows.push_back(
            {c.label, name, [b = c.bytes](const fs::path& p) { testing_support::writeFile(p, b); }, message});
    };
    for (const auto& c : testing_support::malformedWaves())
        for (const char* name : {"Fire5c.wav", "Hit6a.wav"})
            content(name, c, "wave file that can be played");
    for (const auto& c : testing_support::malformedMidis()) {
        content("Passport.mid", c, "standard MIDI file");
        rows.back().read = c.why.empty(); // the MIDI reader is our own: FluidSynth sees only what it accepts
    }

    for (const std::string name : {"Fire5c.wav", "Hit6a.wav", "Passport.mid"}) {
        const std::string file = "The sound file \"" + name + "\" ";
        const bool music = name == "Passport.mid";
        const std::size_t cap = music ? sound::SdlMusic::FileCap : sound::SdlEffects::FileCap;
        rows.push_back({"missing", name, [](const fs::path&) {},
                        "Cannot open the sound file \"" + name + "\": No such file or directory", false});
        rows.push_back({"folder", name, [](const fs::path& p) { fs::create_directory(p); },
                        file + "is a folder, not a file", false});
        rows.push_back({"FIFO", name, [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
                        file + "is a pipe, not a file", false});
        rows.push_back({"link to /dev/zero", name, [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
                        file + "is a device, not a file", false});
        rows.push_back({"dangling link", name, [](const fs::path& p) { fs::create_symlink(p.string() + ".gone", p); },
                        file + "is a link to a file that does not exist", false});
        rows.push_back({"a byte over the cap", name,
                        [cap](const fs::path& p) {
                            testing_support::writeFile(p, testing_support::validWave());
                            fs::resize_file(p, cap + 1);
                        },
                        file + "is too large (over " + std::to_string(cap >> 20) + " MiB)", false});
    }
    return rows;
}

TEST(MalformedSounds, EachIsRefusedAtItsCueAndTheGameGoesOn)
{
    testing_support::SdlGame g;
    auto& m = g.m;
    auto& reporter = g.host.reporter();
    // Only the clock ticks, fast: its tick is the sign that the game goes on.
    m.Timer2.Interval = m.Timer3.Interval = 1'000'000;
    m.Timer4.Interval = 20;
    g.host.sync();
    // Fonts and styles of the first report box stay loaded: not a leak.
    g.cue("Hit6a.wav");
    fs::remove(g.folder / "Hit6a.wav");
    g.cue("Hit6a.wav");
    g.closeReport();
    const std::size_t start = heapInUse();

    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name + ": " + row.label);
        g.restoreSounds();
        fs::remove(g.folder / row.name);
        row.make(g.folder / row.name);
        m.Label2.Caption = "0";
        g.host.sync();
        const std::size_t heap = heapInUse();
        const std::uint64_t decodes = testing_support::decoderCalls();
        const int score = std::stoi(m.Edit2.Text), ends = g.effectEnds;

        g.cue(row.name);

        if (row.message.empty()) {
            EXPECT_FALSE(reporter.isOpen()) << reporter.openMessage().toStdString();
            // A MIDI player is made on the rendering's thread, soon after the open (and a tune
            // kept compressed opens libsndfile's FLAC coder too).
            EXPECT_TRUE(QTest::qWaitFor([&] { return testing_support::decoderCalls() > decodes; }, 60000));
            auto& player =
                g.host.player(row.name == "Passport.mid" ? game::PlayerId::MediaPlayer2 : game::PlayerId::MediaPlayer1);
            EXPECT_TRUE(player.isOpen());
            // Heard: the mixer takes its frames. The differential test plays each to its end.
            EXPECT_TRUE(QTest::qWaitFor([&] { return player.position() > 0 || g.effectEnds > ends; }, 60000))
                << "plays";
        } else {
            // Refused at once, in the cue's own call: no decoder, no waiting.
            EXPECT_TRUE(reporter.isOpen());
            EXPECT_EQ(reporter.openMessage().toStdString(), row.message);
            if (!row.read) {
                EXPECT_EQ(testing_support::decoderCalls(), decodes) << "a decoder saw the file";
            }
        }
        if (row.name == "Hit6a.wav") {
            EXPECT_EQ(std::stoi(m.Edit2.Text), score + 10) << "the hit still scores";
        }
        if (row.name == "Fire5c.wav") {
            EXPECT_TRUE(m.Timer1.Enabled) << "the torpedo still flies";
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return m.Label2.Caption != "0"; }, 60000)) << "the next tick came";

        g.closeReport();
        // A sound that plays stays loaded (a synthesizer with its soundfont for the music).
        if (!row.message.empty()) {
            EXPECT_LT(heapInUse(), heap + (5u << 20)) << "the heap grew by " << heapInUse() - heap;
        }
    }
    g.restoreSounds();
    EXPECT_LT(heapInUse(), start + (5u << 20)) << "the heap grew by " << heapInUse() - start << " over the matrix";
}

} // namespace
