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
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

const fs::path Font = host::defaultSoundFonts().front();

// Mean loudness of the rendered tune, 0 to 32767.
double loudness(const host::MidiFile& midi)
{
    const std::int64_t frames = midi.lengthMs * host::MidiSynth::Rate / 1000;
    host::RenderedMidi tune(std::make_unique<host::MidiSynth>(Font), midi.bytes, frames);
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

TEST(MidiRender, ASoundFontThatIsNoneIsReported)
{
    QTemporaryDir tmp;
    const fs::path junk = tmp.path().toStdString() + "/GM.sf2";
    std::ofstream(junk) << "RIFF this is not a soundfont";
    EXPECT_EQ(testing_support::failure([&] { host::MidiSynth synth(junk); }),
              "MIDI music cannot be played: the soundfont " + junk.string() + " cannot be loaded");
}

} // namespace
