// Every MIDI file the reader accepts is heard: FluidSynth renders the reader's plain form of
// it, also of the forms its own reader refuses or plays as silence (a header longer than 6
// bytes, unknown chunks, escape and split system exclusive events, SMPTE time, format 2).
#include "failure.h"
#include "game/error.h"
#include "malformed_sounds.h"
#include "sound/limiter.h"
#include "sound/midi_reader.h"
#include "sound/midi_stream.h"
#include "sound/outputs.h"
#include "sound/soundfont_cut.h"
#include "within.h"

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fluidsynth.h>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <numbers>

namespace {

namespace fs = std::filesystem;

const fs::path Font = sound::defaultSoundFonts().front();

using testing_support::afterTicks;
using testing_support::Bytes;
using testing_support::cat;
using Stereo = std::vector<std::int16_t>;

// The game's rendering of a file the reader accepts, whole, with its tail.
Stereo rendered(const Bytes& file)
{
    const sound::MidiFile midi = sound::readMidi(file, "m.mid");
    sound::MidiStream tune(sound::readySynth(std::make_unique<sound::MidiSynth>(Font)), midi.bytes,
                           midi.lengthMs * sound::MixerRate / 1000, std::int64_t(1) << 40);
    if (!tune.waitUntilRendered(std::chrono::minutes(1))) {
        ADD_FAILURE() << "not rendered in a minute";
        return {};
    }
    Stereo stereo(std::size_t(2 * tune.frames()));
    EXPECT_EQ(tune.read(0, stereo.data(), int(tune.frames())), tune.frames());
    return stereo;
}

// Mean loudness of the rendered tune, 0 to 32767.
double loudness(const Bytes& file)
{
    const Stereo stereo = rendered(file);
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
        EXPECT_GT(loudness(c.bytes), 100) << "silence";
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

    sound::SoundFontLoad none({junk});
    EXPECT_EQ(testing_support::failure([&] { none.need(); }), refusal(junk));
    EXPECT_EQ(testing_support::failure([&] { sound::MidiSynth synth(broken); }), refusal(broken));

    sound::SoundFontLoad load({broken});
    const std::string found = testing_support::failure([&] {
        sound::PendingSynth synth = load.take(); // throws when the worker has failed already
        sound::waitFor(synth);
    });
    EXPECT_EQ(found, refusal(broken));
}

TEST(MidiRender, ARenderingWithoutASynthesizerReportsItAndIsSilent)
{
    const auto cases = testing_support::malformedMidis();
    const auto accepted = std::find_if(cases.begin(), cases.end(), [](const auto& c) { return c.why.empty(); });
    const sound::MidiFile midi = sound::readMidi(accepted->bytes, "m.mid");
    const std::int64_t frames = midi.lengthMs * sound::MixerRate / 1000;
    std::promise<std::unique_ptr<sound::MidiSynth>> none;
    none.set_exception(std::make_exception_ptr(game::GameError("no synthesizer")));
    std::vector<std::string> reports;
    sound::MidiStream tune(none.get_future(), midi.bytes, frames, frames * 2,
                           [&](const std::string& m) { reports.push_back(m); });
    tune.waitUntilRendered();
    EXPECT_EQ(tune.frames(), frames) << "no tail to silence";
    EXPECT_EQ(reports, std::vector<std::string>{"no synthesizer"});
    std::vector<std::int16_t> stereo(std::size_t(2 * frames), 1);
    EXPECT_EQ(tune.read(0, stereo.data(), int(frames)), frames);
    EXPECT_EQ(std::count(stereo.begin(), stereo.end(), 0), std::ptrdiff_t(stereo.size()));
}

// `keys` struck together on `channel`, released `ticks` later.
Bytes chord(std::uint8_t channel, std::vector<std::uint8_t> keys, std::uint8_t velocity, std::uint32_t ticks)
{
    Bytes b;
    for (const auto k : keys)
        b = cat({b, afterTicks(0, {std::uint8_t(0x90 | channel), k, velocity})});
    for (std::size_t i = 0; i < keys.size(); ++i)
        b = cat({b, afterTicks(i ? 0 : ticks, {std::uint8_t(0x80 | channel), keys[i], 0})});
    return b;
}
Bytes tempo(std::uint32_t us)
{
    return afterTicks(0, {0xff, 0x51, 0x03, std::uint8_t(us >> 16), std::uint8_t(us >> 8), std::uint8_t(us)});
}
Bytes program(std::uint8_t channel, std::uint8_t number)
{
    return afterTicks(0, {std::uint8_t(0xc0 | channel), number});
}

// `channels` channels of `keys` keys at full velocity, `after` ticks in, held for `ticks`.
// Sixteen of six are more than 64 voices.
Bytes fullChords(std::uint32_t after, std::uint8_t channels = 16, std::size_t keys = 6, std::uint32_t ticks = 1920)
{
    const std::uint8_t all[] = {36, 43, 48, 55, 60, 64};
    Bytes full;
    for (std::uint8_t ch = 0; ch < channels; ++ch)
        full = cat(
            {full, afterTicks(ch ? 0 : after, {std::uint8_t(0xb0 | ch), 7, 127}), program(ch, std::uint8_t(ch * 8))});
    for (std::uint8_t ch = 0; ch < channels; ++ch)
        for (std::size_t k = 0; k < keys; ++k)
            full = cat({full, afterTicks(0, {std::uint8_t(0x90 | ch), std::uint8_t(all[k] + ch % 5), 127})});
    for (std::uint8_t ch = 0; ch < channels; ++ch) // all notes off, released as the game releases them
        full = cat({full, afterTicks(ch ? 0 : ticks, {std::uint8_t(0xb0 | ch), 123, 0})});
    return full;
}

// FluidSynth's own player on the file's own bytes, FluidSynth at its own defaults throughout.
std::vector<float> reference(const Bytes& file, std::size_t frames)
{
    fluid_settings_t* settings = new_fluid_settings();
    fluid_synth_t* synth = new_fluid_synth(settings);
    EXPECT_NE(fluid_synth_sfload(synth, Font.c_str(), 1), FLUID_FAILED);
    fluid_player_t* player = new_fluid_player(synth);
    EXPECT_EQ(fluid_player_add_mem(player, file.data(), file.size()), FLUID_OK);
    fluid_player_play(player);
    std::vector<float> left(frames), right(frames), stereo(2 * frames);
    fluid_synth_write_float(synth, int(frames), left.data(), 0, 1, right.data(), 0, 1);
    delete_fluid_player(player);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    for (std::size_t i = 0; i < frames; ++i)
        stereo[2 * i] = left[i], stereo[2 * i + 1] = right[i];
    return stereo;
}

// Pearson's correlation of one channel (0 left, 1 right) of two recordings, over the shorter.
template <class A, class B> double correlation(const A& a, const B& b, std::size_t channel)
{
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    const std::size_t n = std::min(a.size(), b.size()) / 2;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = a[2 * i + channel], y = b[2 * i + channel];
        sa += x, sb += y, saa += x * x, sbb += y * y, sab += x * y;
    }
    return (sab - sa * sb / n) / std::sqrt((saa - sa * sa / n) * (sbb - sb * sb / n));
}

template <class T> double peakOf(const std::vector<T>& v)
{
    double peak = 0;
    for (const T s : v)
        peak = std::max(peak, std::abs(double(s)));
    return peak;
}
template <class T> double rmsOf(const std::vector<T>& v)
{
    double sum = 0;
    for (const T s : v)
        sum += double(s) * double(s);
    return std::sqrt(sum / double(v.size()));
}

// The game's rendering against FluidSynth's own player on the original file, FluidSynth at its
// own defaults: the same stereo sound, the release tail included, for every kind of file the
// reader rewrites. Its level is FluidSynth's times 6 (as loud as at a gain of 1.2), or less for
// a tune whose peak would be above -1 dBFS: then its peak is just below that, to 0.25 dB.
TEST(MidiRender, SoundsAsFluidSynthPlaysTheFile)
{
    const Bytes piece = cat({program(0, 0), chord(0, {60, 64}, 100, 480), chord(0, {67}, 90, 480)});
    const Bytes organ = cat({program(1, 19), chord(1, {48}, 100, 2880)});
    std::vector<std::uint8_t> dense; // 45 keys, each a voice or two
    for (std::uint8_t k = 36; k < 81; ++k)
        dense.push_back(k);
    const Bytes full = fullChords(0);
    Bytes bend = cat({program(0, 40), afterTicks(0, {0x90, 69, 100})});
    for (std::uint8_t v = 0; v < 0x7f; v += 8)
        bend = cat({bend, afterTicks(30, {0xe0, 0, v})});
    bend = cat({bend, afterTicks(30, {0x80, 69, 0})});
    const Bytes running = cat({afterTicks(0, {0x90, 60, 100}), afterTicks(240, {64, 100}), afterTicks(240, {67, 100}),
                               afterTicks(480, {60, 0}), afterTicks(0, {64, 0}), afterTicks(0, {67, 0})});
    // FluidSynth's player plays SMPTE time and RMID files as silence and format 2 patterns all
    // at once: for these its reference is the same music in the form it plays.
    const Bytes smpteAsQuarters = testing_support::midiFile(0, 1000, {cat({tempo(1000000), piece})});
    const Bytes patternsInTurn = testing_support::midiFile(0, 480, {cat({piece, organ})});
    const struct {
        std::string label;
        Bytes file;
        Bytes theirs = {}; // the file FluidSynth's player is given, when not the same
    } rows[] = {
        {"format 0", testing_support::midiFile(0, 480, {piece})},
        {"format 1, a tempo track and two note tracks",
         testing_support::midiFile(1, 480, {tempo(400000), piece, organ})},
        {"format 2, two patterns", testing_support::midiFile(2, 480, {piece, organ}), patternsInTurn},
        {"tempo changes", testing_support::midiFile(0, 480, {cat({tempo(250000), piece, tempo(800000), piece})})},
        {"SMPTE division, 25 frames of 40 ticks", testing_support::midiFile(0, 0xe728, {piece}), smpteAsQuarters},
        {"running status", testing_support::midiFile(0, 96, {running})},
        {"system exclusive",
         testing_support::midiFile(0, 480, {cat({afterTicks(0, {0xf0, 0x05, 0x7e, 0x7f, 0x09, 0x01, 0xf7}), piece})})},
        {"panned hard left and hard right",
         testing_support::midiFile(
             0, 480, {cat({afterTicks(0, {0xb0, 10, 0}), afterTicks(0, {0xb1, 10, 127}), organ, piece})})},
        {"pitch bend", testing_support::midiFile(0, 480, {bend})},
        {"a chord of 45 notes", testing_support::midiFile(0, 480, {chord(0, dense, 40, 960)})},
        {"96 notes at full velocity on 16 channels", testing_support::midiFile(0, 480, {full})},
        // Rendered with 64 voices up to the 96, and again from its start with FluidSynth's own.
        {"a tune, a louder passage, then 96 notes at once",
         testing_support::midiFile(0, 480, {cat({piece, fullChords(0, 6, 4, 480), fullChords(0)})})},
        {"a held note", testing_support::midiFile(0, 480, {organ})},
        {"RMID", testing_support::rmidFile(testing_support::midiFile(0, 480, {piece})),
         testing_support::midiFile(0, 480, {piece})},
    };
    for (const auto& [label, file, plain] : rows) {
        SCOPED_TRACE(label);
        const Stereo game = rendered(file);
        const std::vector<float> theirs = reference(plain.empty() ? file : plain, game.size() / 2);
        EXPECT_GE(correlation(game, theirs, 0), 0.999) << "left";
        EXPECT_GE(correlation(game, theirs, 1), 0.999) << "right";
        const double gain = std::min(6.0, 0.891 / peakOf(theirs));
        const double db = 20 * std::log10(rmsOf(game) / 32768 / (gain * rmsOf(theirs)));
        EXPECT_GT(db, -0.35) << "quieter than FluidSynth's own times " << gain;
        EXPECT_LT(db, 0.1) << "louder than FluidSynth's own times " << gain;
        EXPECT_LE(peakOf(game), 0.891 * 32768) << "above -1 dBFS";
    }
}

// The game's synthesizer loads only the presets a tune can select: a tune that changes programs
// and banks as it plays, with drums whose kit changes too, sounds as FluidSynth's own player
// plays it with the whole soundfont at its defaults, and to the frame as the game with it.
TEST(MidiRender, ATuneOfChangingProgramsSoundsAsWithTheWholeSoundFont)
{
    const auto bank = [](std::uint8_t ch, std::uint8_t msb) {
        return afterTicks(0, {std::uint8_t(0xb0 | ch), 0, msb});
    };
    const Bytes lead = cat({program(0, 19), chord(0, {60, 64}, 100, 480), bank(0, 8), program(0, 4),
                            chord(0, {67}, 90, 480), bank(0, 0), program(0, 73), chord(0, {72}, 90, 960)});
    const Bytes bass = cat({chord(1, {36}, 100, 480), program(1, 33), chord(1, {40}, 100, 960)});
    const Bytes drums = cat({chord(9, {36, 42}, 70, 240), program(9, 25), chord(9, {38, 42}, 70, 240), bank(9, 1),
                             program(9, 3), chord(9, {36}, 70, 240), program(9, 40), chord(9, {38}, 70, 480)});
    const Bytes file = testing_support::midiFile(1, 480, {tempo(500000), lead, bass, drums});
    const sound::MidiFile midi = sound::readMidi(file, "m.mid");
    sound::SoundFontLoad load({Font});
    sound::MidiStream tune(load.take(sound::tunePresets(midi.bytes)), midi.bytes,
                           midi.lengthMs * sound::MixerRate / 1000, std::int64_t(1) << 40);
    ASSERT_TRUE(tune.waitUntilRendered(std::chrono::minutes(1))) << "not rendered in a minute";
    Stereo game(std::size_t(2 * tune.frames()));
    ASSERT_EQ(tune.read(0, game.data(), int(tune.frames())), tune.frames());
    const std::vector<float> theirs = reference(file, game.size() / 2);
    EXPECT_GE(correlation(game, theirs, 0), 0.999) << "left";
    EXPECT_GE(correlation(game, theirs, 1), 0.999) << "right";
    EXPECT_TRUE(rendered(file) == game) << "not the very frames of the game's rendering with the whole soundfont";
    const double gain = std::min(6.0, 0.891 / peakOf(theirs));
    const double db = 20 * std::log10(rmsOf(game) / 32768 / (gain * rmsOf(theirs)));
    EXPECT_GT(db, -0.35) << "quieter than FluidSynth's own times " << gain;
    EXPECT_LT(db, 0.1) << "louder than FluidSynth's own times " << gain;
}

// Reads the tune three times, as the audio thread plays it, rewound before each play, the
// first once its buffer is full. The first play is `exact`ly the whole rendering, and each play
// after it when the tune is `stored`.
void playAgainAndAgain(sound::MidiStream& tune, std::int64_t capacity, const Stereo& whole, bool stored, bool exact)
{
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
         tune.rendered() + 1024 <= capacity;) { // full to a block
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the buffer was not filled in a minute";
        tune.waitUntilRendered(std::chrono::milliseconds(10));
    }
    for (int play = 0; play < 3; ++play) {
        SCOPED_TRACE(play);
        tune.rewind();
        Stereo heard;
        std::int16_t buffer[2 * 1024];
        auto lastFrame = std::chrono::steady_clock::now();
        for (std::int64_t at = 0; at < tune.frames();) {
            const int n = tune.read(at, buffer, 1024);
            heard.insert(heard.end(), buffer, buffer + 2 * n);
            at += n;
            if (n > 0)
                lastFrame = std::chrono::steady_clock::now();
            else if (std::chrono::steady_clock::now() - lastFrame > std::chrono::seconds(30))
                FAIL() << "no frame after frame " << at << " for 30 s: the rendering does not go on";
            else
                tune.waitUntilRendered(std::chrono::milliseconds(10)); // as the audio thread plays silence
        }
        EXPECT_EQ(tune.stored(), stored);
        if (play == 0 ? exact : stored) {
            ASSERT_EQ(heard.size(), whole.size());
            EXPECT_TRUE(heard == whole) << "not the frames of the whole rendering";
        } else {
            // FluidSynth's reset keeps its effects' state, which runs on: each rendering after one
            // drifts a little further from the first. The same sound, near enough, with a tail
            // that may fall below -60 dB a block later.
            ASSERT_LE(std::max(heard.size(), whole.size()) - std::min(heard.size(), whole.size()), 2u * 1024);
            EXPECT_GE(correlation(heard, whole, 0), 0.995);
            EXPECT_GE(correlation(heard, whole, 1), 0.995);
        }
    }
}

// A tune longer than its buffer is rendered ahead into the store once the buffer is full, and
// each later play is decoded from there. Without a store the tune is rendered as it is read, and
// again from its beginning after a rewind; a store that runs full has it rendered again from
// where the buffer ends. The
// reader, which never waits, gets the sound of a whole rendering at each play, the tail
// included: from the store, the very frames of the first.
TEST(MidiRender, ATuneLongerThanItsBufferPlaysWholeAgainAndAgain)
{
    const Bytes notes =
        cat({program(0, 0), chord(0, {60, 64}, 100, 480), chord(0, {67}, 90, 480), chord(0, {72}, 90, 960)});
    const Bytes file = testing_support::midiFile(0, 480, {cat({notes, notes})});
    const Stereo whole = rendered(file);
    const sound::MidiFile midi = sound::readMidi(file, "m.mid");
    const struct {
        std::size_t storeBytes;
        bool stored, exact;
    } rows[] = {
        {0, false, true},          // no store
        {4u << 20, true, true},    // room for the whole tune (some 200 KiB)
        {128 * 1024, false, false} // full after the buffer is
    };
    const std::int64_t capacity = sound::MixerRate / 2;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.storeBytes);
        sound::MidiStream tune(sound::readySynth(std::make_unique<sound::MidiSynth>(Font)), midi.bytes,
                               midi.lengthMs * sound::MixerRate / 1000, capacity, {}, row.storeBytes);
        ASSERT_FALSE(tune.whole());
        playAgainAndAgain(tune, capacity, whole, row.stored, row.exact);
    }
}

// A tune that runs out of the synthesizer's first voices is rendered again from its start with
// FluidSynth's own, leaving out what the buffer has, and at the gains it was rendered at: a
// louder passage before it lowers the gain from where it was met. It runs out in the buffer,
// and once it renders into the store. It is stored whole, and every play from the store is
// the sound of a whole rendering, which sounds as FluidSynth plays it (above). Played once it
// is stored: the first play of one still rendering meets the louder passage as it comes.
TEST(MidiRender, ATuneThatRunsOutOfVoicesIsRenderedAgainWithMore)
{
    const Bytes file = testing_support::midiFile(
        0, 480, {cat({program(0, 0), chord(0, {60}, 40, 480), fullChords(0, 6, 4, 480), fullChords(0)})});
    const Stereo whole = rendered(file);
    const sound::MidiFile midi = sound::readMidi(file, "m.mid");
    for (const std::int64_t capacity : {sound::MixerRate / 4, 2 * sound::MixerRate}) {
        SCOPED_TRACE(capacity);
        sound::MidiStream tune(sound::readySynth(std::make_unique<sound::MidiSynth>(Font)), midi.bytes,
                               midi.lengthMs * sound::MixerRate / 1000, capacity, {}, 4u << 20);
        ASSERT_TRUE(testing_support::within([&] { return tune.stored(); })) << "not stored in a minute";
        playAgainAndAgain(tune, capacity, whole, true, true);
    }
}

// The limiter takes the mix in blocks of any size: each test runs at these, frame by frame, a
// block of 100 (not whole chunks of the limiter's window) and the device's 1024.
constexpr int LimiterBlocks[] = {1, 100, 1024};

// Stereo frames through the limiter, `block` frames at a time; the output in their place.
std::vector<float> limited(sound::Limiter& limiter, std::vector<float> frames, int block)
{
    const int n = int(frames.size() / 2);
    for (int at = 0; at < n; at += block)
        limiter.process(frames.data() + 2 * at, std::min(block, n - at));
    return frames;
}

// Below its ceiling the limiter passes the sound as it is, Lag frames later, silence before;
// a passage 20 dB over it leaves no frame above -1 dBFS, and once the gain is back the sound
// passes unchanged.
TEST(Limiter, TakesDownOnlyWhatWouldClip)
{
    const auto wave = [](int i) { return float(std::sin(i * 0.05)); };
    const auto level = [](int i) { return i >= 10000 && i < 20000 ? 10.0f : 0.5f; };
    std::vector<float> in(2 * (100000 + sound::Limiter::Lag));
    for (int i = 0; i < 100000; ++i)
        in[std::size_t(2 * i)] = level(i) * wave(i), in[std::size_t(2 * i + 1)] = -level(i) * wave(i);
    for (const int block : LimiterBlocks) {
        SCOPED_TRACE(block);
        sound::Limiter limiter(44100);
        const std::vector<float> out = limited(limiter, in, block);
        float worst = 0, changed = 0, early = 0;
        for (int i = 0; i < 100000 + sound::Limiter::Lag; ++i) {
            const float l = out[std::size_t(2 * i)], r = out[std::size_t(2 * i + 1)];
            const int at = i - sound::Limiter::Lag;
            if (at < 0) {
                early = std::max({early, std::abs(l), std::abs(r)});
                continue;
            }
            worst = std::max(worst, std::abs(l));
            EXPECT_EQ(l, -r);
            if (at < 10000 - sound::Limiter::Window || at >= 90000) // 1.6 s after the loud passage
                changed = std::max(changed, std::abs(l - level(at) * wave(at)));
        }
        EXPECT_EQ(early, 0) << "sound before the limiter's lag";
        EXPECT_LE(worst, 0.8913f) << "above -1 dBFS";
        EXPECT_GT(worst, 0.85f) << "taken down further than the ceiling";
        EXPECT_EQ(changed, 0) << "the quiet passages changed";
    }
}

// A peak a hair over the ceiling is taken down too, not let through as close enough.
TEST(Limiter, APeakJustOverTheCeilingIsTakenDown)
{
    std::vector<float> in(2 * 2000, 0.5f);
    in[2 * 1000] = in[2 * 1000 + 1] = 0.8915f;
    for (const int block : LimiterBlocks) {
        SCOPED_TRACE(block);
        sound::Limiter limiter(44100);
        const std::vector<float> out = limited(limiter, in, block);
        EXPECT_LE(*std::max_element(out.begin(), out.end()), sound::Limiter::Ceiling);
    }
}

// The gain comes back over 100 ms at any rate: after a passage 20 dB over the ceiling, a steady
// level of 0.5 is heard at 1 - 0.911 / e of itself 100 ms later (worked by hand from the time
// constant, the mean over the window lagging by half of it).
// Where the limiter only delays, its 16-bit path gives the very samples its float path gives,
// rounded as the mix rounds them; elsewhere it refuses and leaves its state alone. Parts of the
// device's size and others, each a tone with one peak; whether each is only delayed is worked
// by hand: 29196 is the largest sample at the ceiling, and a peak at full scale takes the gain
// down to 0.891, from where it comes back over some 20,000 frames (to within 0.1 %).
TEST(Limiter, DelaysSixteenBitFramesAsItsFloatPathWould)
{
    sound::Limiter floats(44100), sixteen(44100);
    const struct {
        int frames, peak;
        bool delayed;
    } parts[] = {
        {1024, 29196, true},  {1024, 20000, true},  {1024, 32767, false},  // over the ceiling
        {1024, 20000, false}, {4096, 20000, false}, {20480, 20000, false}, // the gain coming back
        {1024, 20000, true},  {1000, 20000, false},                        // no whole window
        {64, 29196, true},    {1024, 0, true},      {1024, -32768, false},
    };
    int t = 0;
    for (const auto& part : parts) {
        SCOPED_TRACE(testing::Message() << part.frames << " frames to " << part.peak);
        std::vector<std::int16_t> in(std::size_t(2 * part.frames));
        for (int i = 0; i < part.frames; ++i, ++t) {
            const double wave = std::sin(2 * std::numbers::pi * 440 * t / 44100.0);
            const auto left = i == part.frames / 2 ? part.peak : std::lround(0.9 * part.peak * wave);
            in[std::size_t(2 * i)] = std::int16_t(left);
            in[std::size_t(2 * i + 1)] = std::int16_t(-left / 2);
        }
        const auto viaFloats = [&](sound::Limiter& limiter) {
            std::vector<float> f(in.size());
            for (std::size_t i = 0; i < in.size(); ++i)
                f[i] = float(in[i]) / 32768;
            limiter.process(f.data(), part.frames);
            std::vector<std::int16_t> out(in.size());
            for (std::size_t i = 0; i < f.size(); ++i)
                out[i] = sound::toSample(f[i]);
            return out;
        };
        const std::vector<std::int16_t> want = viaFloats(floats);
        std::vector<std::int16_t> got = in;
        const bool delayed = sixteen.delayOnly(got.data(), part.frames);
        EXPECT_EQ(delayed, part.delayed);
        if (!delayed) {
            EXPECT_EQ(got, in) << "refused, yet changed";
            got = viaFloats(sixteen);
        }
        EXPECT_EQ(got, want);
    }
}

TEST(Limiter, ReleasesOverOneHundredMillisecondsAtAnyRate)
{
    for (const int rate : {22050, 44100, 48000, 96000})
        for (const int block : LimiterBlocks) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, blocks of " << block);
            sound::Limiter limiter(rate);
            const int loudEnd = rate / 5, probe = loudEnd + rate / 10 + sound::Limiter::Lag;
            std::vector<float> in(2 * std::size_t(probe + 1));
            for (int i = 0; i <= probe; ++i)
                in[2 * std::size_t(i)] = i < loudEnd ? 10.0f : 0.5f;
            const float l = limited(limiter, in, block)[2 * std::size_t(probe)];
            const double expected = 1 - (1 - 0.0891) * std::exp(-1.0 + 0.5 * sound::Limiter::Window / (0.1 * rate));
            EXPECT_NEAR(l / 0.5, expected, 0.02);
        }
}

} // namespace
