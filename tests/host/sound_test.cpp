// The real sound players in the real host. With SDL's disk driver the mixed sound lands in
// a file, which shows what was heard and when; with a driver that does not exist, the game
// must run on silently.
#include "failure.h"
#include "game/error.h"
#include "game/game.h"
#include "host/game_windows.h"
#include "host/sound/sdl_players.h"
#include "host/sound_delivery.h"
#include "malformed_sounds.h"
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
    explicit SoundGame(const fs::path& folder) : sound(folder, host::defaultSoundFonts()), delivery(sound)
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

    host::SdlPlayers sound;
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
    EXPECT_LE(length, 1500 + host::MidiStream::TailMs);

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

// Each channel of an effect its own pitch, played through the effects player and recorded: a
// float wave is heard at its level, and every channel of a wider one is folded into the
// stereo output by SDL's downmix, audible and unclipped.
TEST_F(DiskAudio, EffectsAreHeardAtTheirLevel)
{
    const struct {
        const char* label;
        int format;
        int channels;
        double amplitude;
    } rows[] = {
        {"float, mono", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 0.25},
        {"double, stereo", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 2, 0.5},
        {"3 channels", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, 0.8},
        {"6 channels, float", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 6, 0.8},
        {"8 channels, float", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 8, 0.8},
    };
    const auto pitch = [](int channel) { return 500.0 + 250 * channel; }; // whole cycles in a window
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        std::vector<float> samples(std::size_t(22050 * 0.5) * std::size_t(row.channels));
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const auto c = int(i % std::size_t(row.channels));
            samples[i] = float(row.amplitude * std::sin(2 * std::numbers::pi * pitch(c) *
                                                        double(i / std::size_t(row.channels)) / 22050));
        }
        const auto bytes = testing_support::sndfileWave(row.format, row.channels, 22050, samples);
        std::ofstream(folder / "Fire5c.wav", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        {
            host::SdlPlayers sound(folder, std::vector<fs::path>{});
            host::SoundDelivery delivery(sound);
            sound.effects.setFileName("Fire5c.wav");
            sound.effects.open();
            sound.effects.play();
            ASSERT_TRUE(QTest::qWaitFor([&] { return sound.effects.position() >= sound.effects.length(); }, 60'000));
        }
        std::ifstream f(qEnvironmentVariable("SDL_DISKAUDIOFILE").toStdString(), std::ios::binary);
        std::array<std::vector<std::int16_t>, 2> sides;
        std::int16_t frame[2];
        while (f.read(reinterpret_cast<char*>(frame), sizeof frame))
            sides[0].push_back(frame[0]), sides[1].push_back(frame[1]);
        int peak = 0;
        for (const auto& side : sides)
            for (const std::int16_t v : side)
                peak = std::max(peak, std::abs(int(v)));
        EXPECT_LT(peak, 32000) << "clipped";
        const std::size_t n = 44100 * WindowMs / 1000;
        for (int c = 0; c < row.channels; ++c) {
            double heard = 0; // the loudest window of its pitch, on either side
            for (const auto& side : sides)
                for (std::size_t at = 0; at + n <= side.size(); at += n)
                    heard = std::max(heard, Recording::level(side, at, n, pitch(c)));
            if (row.channels <= 2)
                EXPECT_NEAR(heard, row.amplitude, 0.03 * row.amplitude) << "channel " << c;
            else
                EXPECT_GT(heard, row.amplitude / 16) << "channel " << c << " is not heard";
        }
    }
}

TEST_F(DiskAudio, WithoutASoundfontOnlyTheMusicFails)
{
    host::SdlPlayers sound(folder, {"/nonexistent/GM.sf2"});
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
    host::SdlPlayers sound(folder, {broken});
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

// The music is rendered ahead of the mixer on a thread of its own: whole up to a cap, a longer
// tune into a buffer ahead of the play, again at every play. An open during the rendering stops
// it at once. Each is heard: the mixer takes its frames.
TEST_F(DiskAudio, LongTunesPlayAndAReopenCutsTheRenderingShort)
{
    const soundgen::Track organ{0, 19, {{0, 480, 60, 110}, {0, 480, 64, 110}}};
    const auto minutes = [](int m) { return std::uint32_t(m * 60 * 1000 * 480 / 500); }; // ticks
    host::SdlPlayers sound(folder, host::defaultSoundFonts());
    host::SoundDelivery delivery(sound);
    auto& music = sound.music;
    music.setFileName("Long.mid");
    for (const int length : {2, 4}) { // whole, then past the cap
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
