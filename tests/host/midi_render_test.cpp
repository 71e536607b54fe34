// Every MIDI file the reader accepts is heard: FluidSynth renders the reader's plain form of
// it, also of the forms its own reader refuses or plays as silence (a header longer than 6
// bytes, unknown chunks, escape and split system exclusive events, SMPTE time, format 2).
#include "failure.h"
#include "game/error.h"
#include "host/sound/midi_file.h"
#include "host/sound/midi_render.h"
#include "host/sound/sdl_sound.h"
#include "malformed_sounds.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <future>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

const fs::path Font = host::defaultSoundFonts().front();

// Mean loudness of the rendered tune, 0 to 32767.
double loudness(const host::MidiFile& midi)
{
    const std::int64_t frames = midi.lengthMs * host::MidiSynth::Rate / 1000;
    host::RenderedMidi tune(host::readySynth(std::make_unique<host::MidiSynth>(Font)), midi.bytes, frames);
    tune.waitUntilRendered();
    std::vector<std::int16_t> stereo(std::size_t(2 * frames));
    EXPECT_EQ(tune.read(0, stereo.data(), int(frames)), frames);
    double sum = 0;
    for (const auto s : stereo)
        sum += std::abs(s);
    return sum / double(stereo.size());
}

TEST(MidiRender, EveryAcceptedFileIsHeard)
{
    for (const auto& c : testing_support::malformedMidis()) {
        if (!c.why.empty())
            continue;
        SCOPED_TRACE(c.label);
        EXPECT_GT(loudness(host::readMidi(c.bytes, "m.mid")), 100) << "silence";
    }
}

// A file that is no soundfont at all is refused at once; one whose header passes is refused
// by FluidSynth's load on the worker, and the failure reaches whoever finds it first: the
// music's open, or the rendering that waits for the synthesizer.
TEST(MidiRender, ABrokenSoundFontIsReported)
{
    QTemporaryDir tmp;
    const fs::path junk = tmp.path().toStdString() + "/junk.sf2";
    const fs::path broken = tmp.path().toStdString() + "/broken.sf2";
    std::ofstream(junk) << "RIFF this is not a soundfont";
    testing_support::writeBrokenSoundFont(broken);
    const auto refusal = [](const fs::path& f) {
        return "MIDI music cannot be played: the soundfont " + f.string() + " cannot be loaded";
    };

    host::SoundFontLoad none({junk});
    EXPECT_EQ(testing_support::failure([&] { none.need(); }), refusal(junk));
    EXPECT_EQ(testing_support::failure([&] { host::MidiSynth synth(broken); }), refusal(broken));

    host::SoundFontLoad load({broken});
    const std::string found = testing_support::failure([&] {
        host::PendingSynth synth = load.take(); // throws when the worker has failed already
        host::waitFor(synth);
    });
    EXPECT_EQ(found, refusal(broken));
}

TEST(MidiRender, ARenderingWithoutASynthesizerReportsItAndIsSilent)
{
    const auto cases = testing_support::malformedMidis();
    const auto accepted = std::find_if(cases.begin(), cases.end(), [](const auto& c) { return c.why.empty(); });
    const host::MidiFile midi = host::readMidi(accepted->bytes, "m.mid");
    const std::int64_t frames = midi.lengthMs * host::MidiSynth::Rate / 1000;
    std::promise<std::unique_ptr<host::MidiSynth>> none;
    none.set_exception(std::make_exception_ptr(game::GameError("no synthesizer")));
    std::vector<std::string> reports;
    host::RenderedMidi tune(none.get_future(), midi.bytes, frames, [&](const std::string& m) { reports.push_back(m); });
    tune.waitUntilRendered();
    EXPECT_EQ(reports, std::vector<std::string>{"no synthesizer"});
    std::vector<std::int16_t> stereo(std::size_t(2 * frames), 1);
    EXPECT_EQ(tune.read(0, stereo.data(), int(frames)), frames);
    EXPECT_EQ(std::count(stereo.begin(), stereo.end(), 0), std::ptrdiff_t(stereo.size()));
}

} // namespace
