// The music rendered into wave data with a soundfont cut down to the tune's presets: the
// presets a tune can select, and a rendering that matches FluidSynth's own with the whole
// soundfont, sample for sample.
#include "game/error.h"
#include "host/sound/midi_render.h"
#include "host/sound/sdl_sound.h"
#include "host/sound/sound_file.h"
#include "host/sound/sound_font_subset.h"
#include "sound_writers.h"

#include <QTemporaryDir>
#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <fluidsynth.h>
#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

const fs::path Font = host::defaultSoundFonts().front();

TEST(MidiPresets, ProgramChangesWithTheirBanksTheDefaultsAndTheFallbacks)
{
    // One track: delta times of 0, a note with running status, a bank select, the drums.
    const std::vector<std::uint8_t> track{
        0, 0xff, 0x51, 3,    0x07, 0xa1, 0x20, // tempo (meta event)
        0, 0xc0, 56,                           // channel 0: program 56
        0, 0x90, 60,   100,  0,    64,   100,  // note on, twice, the second in running status
        0, 60,   0,    0,    64,   0,            // both ended: note on at velocity 0
        0, 0xb1, 0,    8,                      // channel 1: bank 8
        0, 0xc1, 60,                           // program 60 in bank 8
        0, 0xf0, 2,    0x7e, 0xf7,             // a system exclusive message
        0, 0xc9, 25,                           // the drum channel: kit 25
        0, 0xff, 0x2f, 0};                     // end of track
    std::vector<std::uint8_t> midi{'M', 'T', 'h',  'd', 0,   0,   0,   6, 0, 0, 0,
                                   1,   1,   0xe0, 'M', 'T', 'r', 'k', 0, 0, 0, std::uint8_t(track.size())};
    midi.insert(midi.end(), track.begin(), track.end());
    ASSERT_GE(host::midiLengthMs(midi, "t.mid"), 0);
    EXPECT_EQ(host::midiPresets(midi), (host::Presets{{0, 0}, {128, 0}, {0, 56}, {8, 60}, {0, 60}, {128, 25}}));
}

// The samples of a tune, as the mixer reads them from the rendered wave image.
std::vector<std::int16_t> render(const host::Bytes& midi)
{
    auto synth = std::make_unique<host::MidiSynth>(Font);
    synth->loadFor(midi);
    host::RenderedMidi rendered(std::move(synth), midi, host::midiLengthMs(midi, "t.mid"));
    rendered.waitUntilRendered();
    std::vector<std::int16_t> samples((rendered.size() - 44) / 2);
    SDL_RWops* reader = rendered.reader();
    SDL_RWseek(reader, 44, RW_SEEK_SET);
    EXPECT_EQ(SDL_RWread(reader, samples.data(), 2, samples.size()), samples.size());
    SDL_RWclose(reader);
    return samples;
}

// The same tune through FluidSynth as its manual shows it: the whole soundfont loaded and
// reset, the same settings, the two channels mixed down as the rendering does.
std::vector<std::int16_t> reference(const host::Bytes& midi, std::size_t frames)
{
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", host::MidiSynth::Rate);
    fluid_settings_setnum(settings, "synth.gain", 1.2);
    fluid_settings_setint(settings, "synth.polyphony", 64);
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
    fluid_synth_t* synth = new_fluid_synth(settings);
    EXPECT_NE(fluid_synth_sfload(synth, Font.c_str(), 1), FLUID_FAILED);
    fluid_player_t* player = new_fluid_player(synth);
    fluid_player_add_mem(player, midi.data(), midi.size());
    fluid_player_play(player);
    std::vector<std::int16_t> samples(frames);
    std::vector<float> left(frames), right(frames);
    for (std::size_t at = 0; at < frames; at += 1024) {
        const int n = int(std::min<std::size_t>(1024, frames - at));
        fluid_synth_write_float(synth, n, left.data() + at, 0, 1, right.data() + at, 0, 1);
    }
    for (std::size_t i = 0; i < frames; ++i)
        samples[i] = std::int16_t(std::lround(std::clamp((left[i] + right[i]) * 0.5f * 32767.0f, -32768.0f, 32767.0f)));
    fluid_player_stop(player);
    delete_fluid_player(player);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return samples;
}

TEST(CutDownSoundFont, RendersATuneExactlyAsTheWholeOne)
{
    QTemporaryDir tmp;
    const fs::path file = tmp.path().toStdString() + "/t.mid";
    soundgen::writeMidi(file, 480, 500000,
                        {{0, 56, {{0, 480, 67, 100}, {480, 480, 72, 90}}},
                         {1, 33, {{0, 960, 40, 110}}},
                         {9, -1, {{0, 120, 36, 120}, {240, 120, 38, 100}, {480, 120, 42, 90}}},
                         {2, -1, {{0, 480, 60, 80}}}}, // no program change: the piano
                        1200);
    const host::Bytes midi = host::readSoundFile(file.parent_path(), "t.mid", 1 << 20);
    const auto cut = render(midi);
    const auto whole = reference(midi, cut.size());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < cut.size(); ++i)
        differ += cut[i] != whole[i];
    EXPECT_EQ(differ, 0u) << "of " << cut.size() << " samples";
    double energy = 0;
    for (const auto s : cut)
        energy += std::abs(s);
    EXPECT_GT(energy / double(cut.size()), 100) << "nothing was heard";
}

TEST(CutDownSoundFont, AFileThatIsNoSoundFontFailsAtTheOpen)
{
    QTemporaryDir tmp;
    const fs::path junk = tmp.path().toStdString() + "/GM.sf2";
    std::ofstream(junk) << "RIFF this is not a soundfont";
    const host::Bytes midi{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 0, 1, 0xe0};
    host::MidiSynth synth(junk);
    try {
        synth.loadFor(midi);
        ADD_FAILURE() << "the junk loaded";
    } catch (const game::GameError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "MIDI music cannot be played: the soundfont " + junk.string() + " cannot be loaded");
    }
}

} // namespace
