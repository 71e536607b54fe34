// The real sound players in the real host. With SDL's disk driver the mixed sound lands in
// a file, which shows what was heard and when; with a driver that does not exist, the game
// must run on silently.
#include "failure.h"
#include "game/error.h"
#include "game/game.h"
#include "host/game_windows.h"
#include "host/sound_delivery.h"
#include "malformed_sounds.h"
#include "sound/players.h"
#include "sound_writers.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <SDL_mixer.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <new>
#include <numbers>
#include <sndfile.h>
#include <thread>

// Every allocation the audio thread asks of operator new fails while `audioHeapFull` is set:
// a heap that is full mid-game, as the audio thread meets it.
namespace {
std::atomic<bool> audioHeapFull{false};
std::atomic<std::thread::id> audioThread{};
} // namespace

void* operator new(std::size_t n)
{
    if (audioHeapFull.load(std::memory_order_relaxed) && std::this_thread::get_id() == audioThread.load())
        throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

namespace fs = std::filesystem;

constexpr double LaunchHz = 1000, HitHz = 2500;
constexpr int WindowMs = 20;

std::vector<double> tone(double hz, double seconds)
{
    std::vector<double> s(std::size_t(seconds * 22050));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = 0.5 * std::sin(2 * std::numbers::pi * hz * double(i) / 22050);
    return s;
}

// Sound files told apart by their pitch, and a music of 1.2 s: an organ chord for half a
// second, then silence, so that a restart stands out whenever the surface tick comes.
void writeFixtures(const fs::path& dir)
{
    soundgen::writeWave(dir / "Fire5c.wav", 22050, tone(LaunchHz, 2.0));
    soundgen::writeWave(dir / "Hit6a.wav", 22050, tone(HitHz, 0.8));
    soundgen::Track organ{0, 19, {{0, 480, 60, 110}, {0, 480, 64, 110}}};
    soundgen::writeMidi(dir / "Passport.mid", 480, 500000, {organ}, 1152);
}

// The game as the program composes it, over a sound folder.
struct SoundGame {
    explicit SoundGame(const fs::path& folder) : sound(folder, sound::defaultSoundFonts()), delivery(sound)
    {
        sound.notifyTo([this](game::PlayerId id) {
            effectNotices += id == game::PlayerId::MediaPlayer1;
            host.notify(id);
        });
    }
    void showMain()
    {
        game.scene.main.MainForm.Visible = true;
        host.sync();
    }
    void click(const game::SceneElement& button) { QTest::mouseClick(host.mainView().widget(button), Qt::LeftButton); }
    // Milliseconds of sound the device has taken so far: the disk driver's file, written as
    // the device plays it, is the clock.
    static qint64 recordedMs()
    {
        std::error_code ec;
        return qint64(fs::file_size(qEnvironmentVariable("SDL_DISKAUDIOFILE").toStdString(), ec) / 4 * 1000 / 44100);
    }

    sound::SdlPlayers sound;
    host::SoundDelivery delivery;
    host::GameWindows windows{"Kvarnbol", sound.effects, sound.music};
    host::QtHost& host = windows.host;
    game::Game& game = windows.game;
    int effectNotices = 0;
};

// Loudness of the disk driver's output (44.1 kHz, 16 bits, stereo) in windows of 20 ms.
struct Recording {
    std::vector<double> rms, launch, hit; // overall, and at the two test pitches

    static Recording read()
    {
        std::ifstream f(qEnvironmentVariable("SDL_DISKAUDIOFILE").toStdString(), std::ios::binary);
        std::vector<std::int16_t> pcm;
        std::int16_t frame[2];
        while (f.read(reinterpret_cast<char*>(frame), sizeof frame))
            pcm.push_back(frame[0]);
        Recording r;
        const std::size_t n = 44100 * WindowMs / 1000;
        for (std::size_t at = 0; at + n <= pcm.size(); at += n) {
            double sum = 0;
            for (std::size_t i = 0; i < n; ++i)
                sum += double(pcm[at + i]) * pcm[at + i];
            r.rms.push_back(std::sqrt(sum / n) / 32768);
            r.launch.push_back(level(pcm, at, n, LaunchHz));
            r.hit.push_back(level(pcm, at, n, HitHz));
        }
        return r;
    }
    // Amplitude of one pitch in a window (Goertzel).
    static double level(const std::vector<std::int16_t>& pcm, std::size_t at, std::size_t n, double hz)
    {
        const double k = 2 * std::cos(2 * std::numbers::pi * hz / 44100);
        double s1 = 0, s2 = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double s = pcm[at + i] / 32768.0 + k * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        return 2 * std::sqrt(std::max(s1 * s1 + s2 * s2 - k * s1 * s2, 0.0)) / double(n);
    }
    // Milliseconds of the windows in [fromMs, toMs) where `v` is above `threshold`.
    static std::vector<int> above(const std::vector<double>& v, double threshold, int fromMs = 0, int toMs = 1 << 30)
    {
        std::vector<int> at;
        for (std::size_t i = 0; i < v.size(); ++i) {
            const int ms = int(i) * WindowMs;
            if (ms >= fromMs && ms < toMs && v[i] > threshold)
                at.push_back(ms);
        }
        return at;
    }
};

struct DiskAudio : ::testing::Test {
    QTemporaryDir tmp;
    fs::path folder{tmp.path().toStdString()};
    DiskAudio() { writeFixtures(folder); }
};

// The recording is the clock: its frames are the ones the mixer played.
TEST_F(DiskAudio, MusicIsHeardAtStartUpAndAgainAfterTheLoopCheck)
{
    {
        SoundGame g(folder);
        g.host.run([&] { g.game.scene.main.MainForm.on.OnCreate(g.game); }); // as start-up does
        ASSERT_FALSE(g.host.reporter().isOpen()) << g.host.reporter().openMessage().toStdString();
        g.showMain();
        auto& music = g.host.player(game::PlayerId::MediaPlayer2);
        EXPECT_GE(music.length(), 1152 * 500 / 480) << "with its tail";
        ASSERT_TRUE(QTest::qWaitFor([&] { return music.position() >= music.length(); }, 60'000)) << "played out";
        // The next surface tick restarts it; then the chord plays.
        ASSERT_TRUE(QTest::qWaitFor([&] { return music.position() < music.length(); }, 60'000)) << "restarted";
        ASSERT_TRUE(QTest::qWaitFor([&] { return music.position() > 700; }, 60'000)) << "plays on";
    }
    const Recording r = Recording::read();
    const auto heard = Recording::above(r.rms, 0.01);
    ASSERT_FALSE(heard.empty()) << "no music at all";
    // The chord again after the silence that ends the first play.
    int restart = -1;
    for (std::size_t i = 1; i < heard.size(); ++i)
        if (heard[i] - heard[i - 1] >= 300)
            restart = heard[i];
    ASSERT_GE(restart, 0) << "the music was not heard again";
    EXPECT_GE(restart - heard.front(), 1200 - WindowMs) << "restarted only after its last sample";
    EXPECT_GE(heard.back() - restart, 300) << "the restart plays on";
}

// Music in stereo and without clipping, its loop without a click: an organ note panned hard
// left, then all sixteen channels at full volume, then a note that sounds until the last event.
// The recording shows the left note on the left only, no sample at full scale, and the tune's
// release tail faded below -60 dB before the loop check restarts it.
TEST_F(DiskAudio, MusicIsStereoUnclippedAndLoopsWithoutAClick)
{
    using testing_support::Bytes;
    Bytes left{0x00, 0xb0, 10, 0, 0x00, 0xc0, 19, 0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0};
    Bytes loud, end{0x00, 0x90, 67, 100, 0x83, 0x60, 0xff, 0x01, 0x00}; // still sounding at the last event
    for (std::uint8_t ch = 0; ch < 16; ++ch)
        loud.insert(loud.end(), {0x00, std::uint8_t(0xb0 | ch), 7, 127, 0x00, std::uint8_t(0xb0 | ch), 11, 127});
    for (std::uint8_t ch = 0; ch < 16; ++ch)
        for (std::uint8_t key : {36, 38, 48, 52, 55, 60})
            loud.insert(loud.end(), {0x00, std::uint8_t(0x90 | ch), std::uint8_t(key + ch % 5), 127});
    loud.insert(loud.end(), {0x83, 0x60, 0xb0, 123, 0}); // notes off on channel 1 only
    Bytes tune = left;
    tune.insert(tune.end(), loud.begin(), loud.end());
    tune.insert(tune.end(), end.begin(), end.end());
    const Bytes file = testing_support::midiFile(0, 480, {tune});
    std::ofstream(folder / "Passport.mid", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    std::int64_t length = 0;
    {
        SoundGame g(folder);
        g.host.run([&] { g.game.scene.main.MainForm.on.OnCreate(g.game); });
        ASSERT_FALSE(g.host.reporter().isOpen()) << g.host.reporter().openMessage().toStdString();
        g.showMain();
        auto& music = g.host.player(game::PlayerId::MediaPlayer2);
        ASSERT_TRUE(QTest::qWaitFor([&] { return music.position() >= music.length(); }, 60'000)) << "played out";
        length = music.length();
        ASSERT_TRUE(QTest::qWaitFor([&] { return music.position() < music.length(); }, 60'000)) << "restarted";
        ASSERT_TRUE(QTest::qWaitFor([&] { return music.position() > 300; }, 60'000)) << "plays on";
    }
    EXPECT_GT(length, 1500) << "the tail counts";
    EXPECT_LE(length, 1500 + sound::MidiStream::TailMs);

    std::ifstream f(qEnvironmentVariable("SDL_DISKAUDIOFILE").toStdString(), std::ios::binary);
    std::vector<std::int16_t> pcm; // left, right, left…
    for (std::int16_t s; f.read(reinterpret_cast<char*>(&s), sizeof s);)
        pcm.push_back(s);
    const auto first = std::find_if(pcm.begin(), pcm.end(), [](std::int16_t s) { return s != 0; });
    ASSERT_NE(first, pcm.end()) << "no music at all";
    const auto start = std::size_t(first - pcm.begin()) / 2 * 2;
    const auto energy = [&](std::size_t from, std::size_t frames, std::size_t channel) {
        double sum = 0;
        for (std::size_t i = from; i < from + 2 * frames && i < pcm.size(); i += 2)
            sum += double(pcm[i + channel]) * pcm[i + channel];
        return sum;
    };
    const double l = energy(start, 44100 * 4 / 10, 0), r = energy(start, 44100 * 4 / 10, 1);
    EXPECT_GT(l, 100 * r) << "the note panned hard left is heard on the left only";
    const auto peak =
        std::max_element(pcm.begin(), pcm.end(), [](auto a, auto b) { return std::abs(a) < std::abs(b); });
    EXPECT_LT(std::abs(*peak), 32767) << "clipped";
    EXPECT_GT(std::abs(*peak), 16000) << "at full volume, loud";
    // The first play ends where the loop check's silence begins: its last frames are below -60 dB.
    // Counted from the start, that end is where the tune's frames would all have been played at
    // once; on a loaded machine the mixer may have got some late, with silence between, and the
    // end comes later: the first silence at or after that count whose frames before are quiet.
    const auto quietBefore = [&](std::size_t end) {
        for (std::size_t i = end - std::min<std::size_t>(end - start, 2 * 512); i <= end + 1; ++i)
            if (std::abs(pcm[i]) > 33)
                return false;
        return true;
    };
    const std::size_t played = start + std::size_t(length) * 44100 / 1000 * 2;
    ASSERT_LT(played, pcm.size());
    std::size_t last = played;
    while (last > start && pcm[last] == 0 && pcm[last + 1] == 0)
        last -= 2;
    for (std::size_t end = last, zeros = 0, i = last + 2;
         !quietBefore(last) && i + 1 < pcm.size() && i < played + 2 * 44100; i += 2) {
        if (pcm[i] != 0 || pcm[i + 1] != 0)
            end = i, zeros = 0;
        else if (++zeros == 64) // a mixer's buffer left short, or the loop check's silence
            last = end;
    }
    EXPECT_TRUE(quietBefore(last)) << "a click where the tune ends, at frame " << (last - start) / 2 << " of the play";
}

TEST_F(DiskAudio, LaunchIsHeardAtTheClickAndAHitCutsIt)
{
    qint64 clickMs = 0, clickedMs = 0; // recorded before the click, and once its handler had run
    std::int64_t launchPlayed = 0;     // of the launch sound, when the hit cut it
    int notices = 0;
    {
        SoundGame g(folder); // no FormCreate: only the effects are heard
        g.showMain();
        QTest::qWait(300);
        clickMs = g.recordedMs();
        g.click(g.game.scene.main.Button3);
        clickedMs = g.recordedMs();
        EXPECT_FALSE(g.game.scene.main.Button3.Enabled);
        QTest::qWait(500);
        // A head inside the ship's hit box: the next surface tick is a hit.
        g.game.scene.torpedo.TorpedoX = g.game.scene.main.Image1.Left + 25;
        g.game.scene.torpedo.TorpedoY = 187;
        launchPlayed = g.host.player(game::PlayerId::MediaPlayer1).position();
        g.host.run([&] { game::Timer2Timer(g.game); });
        ASSERT_EQ(g.game.scene.main.Edit2.Text, "10");
        g.game.scene.torpedo.TorpedoY = 0; // out of the box: the timer's own next tick is no second hit
        // The hit sound plays to its end: then its notice comes.
        EXPECT_TRUE(QTest::qWaitFor([&] { return g.effectNotices > 0; }, 60'000));
        notices = g.effectNotices;
        EXPECT_FALSE(g.host.reporter().isOpen()) << g.host.reporter().openMessage().toStdString();
    }
    const Recording r = Recording::read();
    const auto launch = Recording::above(r.launch, 0.1), hit = Recording::above(r.hit, 0.1);
    ASSERT_FALSE(launch.empty()) << "no launch sound";
    ASSERT_FALSE(hit.empty()) << "no hit sound";
    EXPECT_GE(launch.front(), clickMs - WindowMs) << "nothing before the click";
    // Measured from the handler's end: on a busy machine the handler itself may take longer.
    EXPECT_LE(launch.front(), clickedMs + 250) << "the launch sound starts at the click";
    EXPECT_LT(launchPlayed, 2000);
    // The mixer may take a buffer or two between the position's read and the cut.
    EXPECT_NEAR(launch.back() - launch.front(), launchPlayed, 3 * WindowMs) << "cut at the hit, as much as was heard";
    EXPECT_LE(hit.front() - launch.back(), 2 * WindowMs) << "the hit sound starts where the launch sound stops";
    EXPECT_NEAR(hit.back() - hit.front(), 800, 3 * WindowMs) << "the hit sound plays whole";
    EXPECT_TRUE(Recording::above(r.launch, 0.1, hit.front() + WindowMs).empty()) << "the launch sound stays cut";
    EXPECT_EQ(notices, 1) << "only the sound that ran out brings a notice";
}

// The effect in `bytes` as "Fire5c.wav", played to its end through the effects player: the
// recording's left and right sides.
std::array<std::vector<std::int16_t>, 2> recordEffect(const fs::path& folder, const testing_support::Bytes& bytes)
{
    std::ofstream(folder / "Fire5c.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    {
        sound::SdlPlayers sound(folder, std::vector<fs::path>{});
        host::SoundDelivery delivery(sound);
        sound.effects.setFileName("Fire5c.wav");
        sound.effects.open();
        sound.effects.play();
        EXPECT_TRUE(QTest::qWaitFor([&] { return sound.effects.position() >= sound.effects.length(); }, 60'000))
            << "not played to its end";
        // What the mixer has taken is in the file two buffers later.
        const qint64 mixed = SoundGame::recordedMs();
        EXPECT_TRUE(QTest::qWaitFor([&] { return SoundGame::recordedMs() >= mixed + 100; }, 60'000))
            << "the device stopped";
    }
    std::ifstream f(qEnvironmentVariable("SDL_DISKAUDIOFILE").toStdString(), std::ios::binary);
    std::array<std::vector<std::int16_t>, 2> sides;
    std::int16_t frame[2];
    while (f.read(reinterpret_cast<char*>(frame), sizeof frame))
        sides[0].push_back(frame[0]), sides[1].push_back(frame[1]);
    return sides;
}

// Each channel of an effect its own pitch, played through the effects player and recorded: a
// float wave is heard at its level, and a wider one is folded to stereo by the coefficients
// common players use (front left and right at unity, centre and surrounds at -3 dB, the
// low-frequency channel left out), so that each channel keeps its level. Channels that sum
// past full scale are scaled down together, never clipped.
TEST_F(DiskAudio, EffectsAreHeardAtTheirLevel)
{
    constexpr double H = 0.70710678, O = 0; // -3 dB, and not heard
    using Gains = std::vector<std::array<double, 2>>;
    const Gains fiveOne{{1, O}, {O, 1}, {H, H}, {O, O}, {H, O}, {O, H}}; // L R C LFE BL BR
    Gains sevenOne = fiveOne; // libsndfile's mask for 8 channels: the front left and right of centre
    sevenOne.insert(sevenOne.end(), {{H, O}, {O, H}});
    const struct {
        const char* label;
        int format;
        double amplitude;
        Gains gains; // of each channel on the left and the right side
        bool fullScale = false;
    } rows[] = {
        {"float, mono", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.25, {{1, 1}}},
        {"double, stereo", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 0.5, {{1, O}, {O, 1}}},
        {"3 channels: front left, right and centre", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.3, {{1, O}, {O, 1}, {H, H}}},
        {"6 channels without a mask: 5.1", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.3, fiveOne},
        {"6 channels, float, the 5.1 mask", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 0.3, fiveOne},
        {"8 channels, float, the 7.1 mask", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 0.2, sevenOne},
        {"6 channels at full scale", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 1.0, fiveOne, true},
    };
    const auto pitch = [](int channel) { return 500.0 + 250 * channel; }; // whole cycles in a window
    const auto dB = [](double ratio) { return 20 * std::log10(ratio); };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const auto channels = row.gains.size();
        std::vector<float> samples(std::size_t(22050 * 0.5) * channels);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(row.amplitude * std::sin(2 * std::numbers::pi * pitch(int(i % channels)) *
                                                        double(i / channels) / 22050));
        const auto sides =
            recordEffect(folder, testing_support::sndfileWave(row.format, int(channels), 22050, samples));
        // A clipped wave stays at full scale: two samples in a row there. An unclipped one
        // at most touches it.
        for (const auto& side : sides)
            EXPECT_EQ(std::adjacent_find(
                          side.begin(), side.end(),
                          [](auto a, auto b) { return std::min(std::abs(int(a)), std::abs(int(b))) >= 32767; }),
                      side.end())
                << "clipped";
        // Each pitch over the whole sound, its first and last window left out: whole cycles of
        // every pitch, so the others leave nothing in it.
        const std::size_t n = 44100 * WindowMs / 1000;
        const auto sounding = [](std::int16_t v) { return v != 0; };
        std::size_t first = sides[0].size(), last = 0;
        for (const auto& side : sides) {
            first = std::min(first, std::size_t(std::find_if(side.begin(), side.end(), sounding) - side.begin()));
            last = std::max(last, side.size() -
                                      std::size_t(std::find_if(side.rbegin(), side.rend(), sounding) - side.rbegin()));
        }
        ASSERT_GT(last, first + 3 * n) << "not heard";
        const std::size_t from = first + n, length = (last - first - 2 * n) / n * n;
        const auto heard = [&](int channel, int side) {
            return Recording::level(sides[std::size_t(side)], from, length, pitch(channel));
        };
        // Past full scale, all are scaled by one factor: the front left channel's.
        const double scale = row.fullScale ? heard(0, 0) / row.amplitude : 1;
        if (row.fullScale) {
            EXPECT_GT(scale, 0.25) << "scaled down too far";
            EXPECT_LT(scale, 1) << "not scaled down";
        }
        for (int c = 0; c < int(channels); ++c)
            for (int side = 0; side < 2; ++side) {
                const double want = row.amplitude * scale * row.gains[std::size_t(c)][std::size_t(side)];
                if (want == 0) {
                    EXPECT_LT(heard(c, side), row.amplitude / 1000) << "channel " << c << " heard on side " << side;
                } else {
                    EXPECT_NEAR(dB(heard(c, side) / want), 0, 1) << "channel " << c << " on side " << side;
                }
            }
    }
}

// Effects at other rates, resampled to the mixer's 44.1 kHz: on the left a tone above what
// 44.1 kHz can hold, which must not fold back into the audible band; on the right a 1 kHz
// tone, which must keep its length to a frame and come out clean. Tones that fade in and out
// over 20 ms have no edges that a correct resampler would pass.
TEST_F(DiskAudio, EffectsAtOtherRatesAreResampledCleanly)
{
    const struct {
        int rate;
        double ultrasonic; // Hz on the left; 0: silence
    } rows[] = {{96000, 30000}, {48000, 23000}, {22050, 0}, {8000, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rate);
        const int frames = row.rate; // a second
        std::vector<float> samples(std::size_t(frames) * 2);
        const int fade = row.rate / 50;
        for (int i = 0; i < frames; ++i) {
            const double t = double(i) / row.rate, edge = std::min({i, frames - 1 - i, fade});
            const double ramp = 0.5 - 0.5 * std::cos(std::numbers::pi * edge / fade);
            samples[std::size_t(i) * 2] = float(0.9 * ramp * std::sin(2 * std::numbers::pi * row.ultrasonic * t));
            samples[std::size_t(i) * 2 + 1] = float(0.5 * std::cos(2 * std::numbers::pi * 1000 * t));
        }
        const auto sides =
            recordEffect(folder, testing_support::sndfileWave(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, row.rate, samples));
        const auto& left = sides[0];
        const auto& right = sides[1];

        // dBFS of the loudest 20-ms window on the left: RMS against a full-scale sine's.
        const std::size_t n = 44100 * WindowMs / 1000;
        double loudest = 0;
        for (std::size_t at = 0; at + n <= left.size(); at += n) {
            double sum = 0;
            for (std::size_t i = at; i < at + n; ++i)
                sum += double(left[i]) * left[i];
            loudest = std::max(loudest, std::sqrt(2 * sum / double(n)) / 32768);
        }
        EXPECT_LT(20 * std::log10(std::max(loudest, 1e-9)), -60) << "folded back into the audible band";

        // The 1 kHz tone starts and ends at half scale: its first and last frames are loud.
        const auto loud = [](std::int16_t v) { return std::abs(int(v)) > 2048; };
        const auto first = std::size_t(std::find_if(right.begin(), right.end(), loud) - right.begin());
        const auto last =
            right.size() - 1 - std::size_t(std::find_if(right.rbegin(), right.rend(), loud) - right.rbegin());
        ASSERT_LT(first, last) << "the tone is not heard";
        EXPECT_NEAR(double(last - first + 1), 44100, 1) << "a second at the mixer's rate";
        // THD+N: what is left once the best-fitting 1 kHz sine (and offset) is taken away, away
        // from the edges.
        const double w = 2 * std::numbers::pi * 1000 / 44100;
        const std::size_t from = first + 2205, to = last - 2205;
        double cc = 0, ss = 0, cs = 0, c1 = 0, s1 = 0, xc = 0, xs = 0, x1 = 0;
        for (std::size_t i = from; i < to; ++i) {
            const double c = std::cos(w * double(i)), s = std::sin(w * double(i)), x = right[i] / 32768.0;
            cc += c * c, ss += s * s, cs += c * s, c1 += c, s1 += s, xc += x * c, xs += x * s, x1 += x;
        }
        // The normal equations of x ~ a cos + b sin + d, solved by Cramer's rule.
        const double m = double(to - from);
        const auto det3 = [](double a, double b, double c, double d, double e, double f, double g, double h, double k) {
            return a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
        };
        const double det = det3(cc, cs, c1, cs, ss, s1, c1, s1, m);
        const double a = det3(xc, cs, c1, xs, ss, s1, x1, s1, m) / det;
        const double b = det3(cc, xc, c1, cs, xs, s1, c1, x1, m) / det;
        const double d = det3(cc, cs, xc, cs, ss, xs, c1, s1, x1) / det;
        double tone = 0, rest = 0;
        for (std::size_t i = from; i < to; ++i) {
            const double fit = a * std::cos(w * double(i)) + b * std::sin(w * double(i));
            tone += fit * fit;
            rest += std::pow(right[i] / 32768.0 - fit - d, 2);
        }
        EXPECT_NEAR(std::sqrt(tone / m) * std::sqrt(2.0), 0.5, 0.5 * 0.06) << "at its level";
        EXPECT_LT(10 * std::log10(rest / tone), -60) << "THD+N";
    }
}

TEST_F(DiskAudio, WithoutASoundfontOnlyTheMusicFails)
{
    sound::SdlPlayers sound(folder, {"/nonexistent/GM.sf2"});
    host::SoundDelivery delivery(sound);
    sound.music.setFileName("Passport.mid");
    EXPECT_EQ(testing_support::failure([&] { sound.music.open(); }),
              "No General MIDI soundfont is installed (/nonexistent/GM.sf2 is missing)");
    EXPECT_FALSE(sound.music.isOpen());
    sound.effects.setFileName("Fire5c.wav");
    sound.effects.open();
    EXPECT_EQ(sound.effects.length(), 2000);
}

// A soundfont whose header passes and whose body is broken fails on the worker: the music's
// open reports it if the worker is done by then, else the rendering does, once, as an event.
TEST_F(DiskAudio, ABrokenSoundfontIsReportedOnce)
{
    const fs::path broken = folder / "broken.sf2";
    testing_support::writeBrokenSoundFont(broken);
    sound::SdlPlayers sound(folder, {broken});
    host::SoundDelivery delivery(sound);
    std::vector<std::string> reports;
    sound.reportTo([&](const std::string& m) { reports.push_back(m); });
    sound.music.setFileName("Passport.mid");
    try {
        sound.music.open();
        sound.musicOutput.tune()->waitUntilRendered();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !reports.empty(); }, 60'000));
    } catch (const game::GameError& e) {
        reports.push_back(e.what());
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, std::vector<std::string>{"MIDI music cannot be played: the soundfont " + broken.string() +
                                                " cannot be loaded"});
}

// The music is rendered ahead of the mixer on a thread of its own, into a buffer ahead of the
// play: tunes of minutes, kept compressed or rendered again at every play. An open during the
// rendering stops it at once. Each is heard: the mixer takes its frames.
TEST_F(DiskAudio, LongTunesPlayAndAReopenCutsTheRenderingShort)
{
    const soundgen::Track organ{0, 19, {{0, 480, 60, 110}, {0, 480, 64, 110}}};
    const auto minutes = [](int m) { return std::uint32_t(m * 60 * 1000 * 480 / 500); }; // ticks
    sound::SdlPlayers sound(folder, sound::defaultSoundFonts());
    host::SoundDelivery delivery(sound);
    auto& music = sound.music;
    music.setFileName("Long.mid");
    for (const int length : {2, 4}) {
        SCOPED_TRACE(length);
        soundgen::writeMidi(folder / "Long.mid", 480, 500000, {organ}, minutes(length));
        music.open();
        EXPECT_GE(music.length(), length * 60 * 1000);
        music.play();
        EXPECT_TRUE(QTest::qWaitFor([&] { return music.position() >= 200; }, 60'000)) << "not heard";
    }
}

TEST(NoDevice, TheGameRunsOnSilentlyAndEachLaunchReports)
{
    QTemporaryDir tmp;
    writeFixtures(tmp.path().toStdString());
    SoundGame g(tmp.path().toStdString());
    auto& m = g.game.scene.main;
    auto& reporter = g.host.reporter();
    const auto answer = [&] {
        ASSERT_TRUE(reporter.isOpen());
        reporter.openBox()->button(QMessageBox::Ok)->click();
        QCoreApplication::processEvents();
    };

    g.host.run([&] { m.MainForm.on.OnCreate(g.game); });
    ASSERT_TRUE(reporter.isOpen()) << "the music's failure is reported at start-up";
    EXPECT_TRUE(reporter.openMessage().startsWith("No audio device can be opened: "))
        << reporter.openMessage().toStdString();
    answer();
    for (int i = 0; i < 3; ++i)
        g.host.run([&] { game::Timer2Timer(g.game); });
    EXPECT_FALSE(reporter.isOpen()) << "reported once, not at every loop check";

    g.showMain();
    for (int launch = 0; launch < 2; ++launch) {
        SCOPED_TRACE(launch);
        g.click(m.Button3);
        EXPECT_TRUE(reporter.isOpen()) << "each launch reports";
        answer();
        EXPECT_TRUE(m.Timer1.Enabled);
        g.host.run([&] { game::Timer1Timer(g.game); });
        EXPECT_FALSE(g.host.surface().strokes.empty()) << "the torpedo flies in silence";
        for (int tick = 1; tick < 13; ++tick)
            g.host.run([&] { game::Timer1Timer(g.game); });
        EXPECT_TRUE(m.Button3.Enabled) << "the flight ended";
    }
    EXPECT_FALSE(reporter.isOpen());
}

// The launch sound's end reaches the loop with the audio thread's heap full: its way there is
// made in advance, and the game goes on.
TEST_F(DiskAudio, AnEndNoticeNeedsNoMemoryOnTheAudioThread)
{
    SoundGame g(folder);
    g.showMain();
    g.sound.audio.need();
    const auto noteThread = [](int, void*, int, void*) { audioThread = std::this_thread::get_id(); };
    Mix_RegisterEffect(MIX_CHANNEL_POST, noteThread, nullptr, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([] { return audioThread.load() != std::thread::id(); }, 60'000));
    audioHeapFull = true;
    g.click(g.game.scene.main.Button3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return g.effectNotices == 1; }, 60'000)) << "no end notice";
    audioHeapFull = false;
    Mix_UnregisterEffect(MIX_CHANNEL_POST, noteThread);
    EXPECT_EQ(g.host.reporter().openBox(), nullptr) << "a report instead of the sound";
}

} // namespace
