// The three places that start a sound, the music loop check and the effects notice, with
// the players of the fake host.
#include "fake_host.h"
#include "game/game.h"
#include "virtual_time.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

using testing_support::FakeHost;
using testing_support::VirtualTime;

// Checks which steps reach the music and effects players, in which order, and what a handler
// leaves behind when its sound file cannot be opened. The fake host logs the steps, and its
// missing sets make an open fail. The failure ends the handler at that point and VirtualTime's run
// collects the message, so the state afterwards shows which work comes before the sound and which
// after it. Restarting music that has ended and stopping the effects player are tested separately.
bool logged(const FakeHost& h, const std::string& entry)
{
    return std::find(h.log.begin(), h.log.end(), entry) != h.log.end();
}

TEST(SoundCues, EachPlaceNamesOpensAndPlays)
{
    struct Case {
        const char* place;
        std::function<void(game::Game&)> run;
        std::vector<std::string> sound; // the sound steps of the log, in order
    };
    const Case cases[] = {
        {"FormCreate",
         game::FormCreate,
         {"MediaPlayer2.FileName Passport.mid", "MediaPlayer2.open Passport.mid", "MediaPlayer2.play"}},
        {"launch",
         game::Button3Click,
         {"MediaPlayer1.FileName Fire5c.wav", "MediaPlayer1.open Fire5c.wav", "MediaPlayer1.play"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        FakeHost h;
        game::Game g(h);
        c.run(g);
        // The whole log is compared, so a handler that also refreshed or touched the other player
        // would fail here.
        EXPECT_EQ(h.log, c.sound);
    }
}

TEST(SoundCues, AMissingFileEndsItsHandlerAtTheOpen)
{
    struct Case {
        const char* place;
        const char* file;
        std::function<void(game::Game&)> setUp;
        std::function<void(game::Game&)> handler;
        std::function<void(game::Game&, FakeHost&)> check; // what was done and what was skipped
    };
    const auto headAt = [](std::int32_t x, std::int32_t y) {
        return [x, y](game::Game& g) {
            g.scene.torpedo.TorpedoX = x;
            g.scene.torpedo.TorpedoY = y;
        };
    };
    const Case cases[] = {
        {"FormCreate", "Passport.mid", [](game::Game&) {}, game::FormCreate,
         [](game::Game& g, FakeHost& h) {
             // The player was opened before the handler ran, so it is the failed open that leaves
             // it closed.
             EXPECT_FALSE(h.music.isOpen());
             EXPECT_FALSE(logged(h, "MediaPlayer2.play"));
             h.log.clear();
             game::Timer2Timer(g); // the loop check leaves the closed player alone: no report every second
             EXPECT_FALSE(logged(h, "MediaPlayer2.play"));
         }},
        {"launch", "Fire5c.wav", [](game::Game&) {}, game::Button3Click,
         [](game::Game& g, FakeHost& h) {
             EXPECT_TRUE(g.scene.main.Timer1.Enabled);
             EXPECT_FALSE(g.scene.main.Button3.Enabled);
             // The launch sets up the flight before it turns to the sound, so the failure still
             // leaves a torpedo that flies.
             EXPECT_EQ(g.scene.torpedo.StepSize, 20);
             game::Timer1Timer(g); // the torpedo flies in silence
             ASSERT_EQ(h.polylines.size(), 1u);
             EXPECT_EQ(h.polylines[0][1], (game::Point{295, 332}));
         }},
        {"surface hit", "Hit6a.wav", headAt(120, 187), game::Timer2Timer,
         [](game::Game& g, FakeHost& h) {
             // With the ship at 100, the head at (120, 187) is a hit. The score, the explosion and
             // the ship's return to 0 come before the sound, the loop check after it.
             const auto& m = g.scene.main;
             EXPECT_EQ(m.Edit2.Text, "10");
             EXPECT_TRUE(m.Image2.Visible);
             EXPECT_FALSE(m.Image1.Visible);
             EXPECT_EQ(m.Image2.Left, 100);
             EXPECT_EQ(m.Image1.Left, 0);
             EXPECT_FALSE(logged(h, "MediaPlayer2.play")) << "that tick's loop check is skipped";
         }},
        {"underwater hit", "Hit6a.wav",
         [&](game::Game& g) {
             // At depth 210 the vessel's box covers 225 to 235, so 233 hits. The flight is marked
             // as running so that the hit can be seen to end it.
             headAt(120, 233)(g);
             g.scene.main.Timer1.Enabled = true; // in flight
             g.scene.main.Button3.Enabled = false;
         },
         game::Timer3Timer,
         [](game::Game& g, FakeHost&) {
             const auto& m = g.scene.main;
             EXPECT_EQ(m.Edit2.Text, "20");
             EXPECT_TRUE(m.Image4.Visible);
             EXPECT_FALSE(m.Timer1.Enabled);
             EXPECT_TRUE(m.Button3.Enabled);
             EXPECT_EQ(m.Image3.Left, -50);
             EXPECT_EQ(g.scene.torpedo.TorpedoX, 120) << "the head keeps the hit point";
             EXPECT_EQ(g.scene.torpedo.TorpedoY, 233);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        FakeHost h;
        game::Game g(h);
        VirtualTime time(g);
        // The music has run out: a loop check would start it again.
        g.host.player(game::PlayerId::MediaPlayer2).open();
        // Without music that has ended, the missing play entry in the surface case would not prove
        // that the loop check was skipped.
        h.music.finish();
        // The name goes to both players, so the table need not say which of them opens it.
        h.effects.missing.insert(c.file);
        h.music.missing.insert(c.file);
        g.scene.main.Image1.Left = 100;
        g.scene.main.Image3.Left = 100; // the first depth of every run is 210
        c.setUp(g);
        h.log.clear();
        time.run([&] { c.handler(g); });
        EXPECT_EQ(time.errors, (std::vector<std::string>{std::string("Cannot open ") + c.file}));
        c.check(g, h);
    }
}

TEST(SoundCues, TheLoopCheckRestartsMusicThatRanOut)
{
    FakeHost h;
    game::Game g(h);
    game::FormCreate(g);
    h.log.clear();
    game::Timer2Timer(g);
    EXPECT_TRUE(h.log.empty()) << "music still playing is left alone";
    h.music.finish();
    game::Timer2Timer(g);
    EXPECT_EQ(h.log, (std::vector<std::string>{"MediaPlayer2.back", "MediaPlayer2.play"}));
    EXPECT_EQ(h.music.position(), 0);
}

TEST(SoundCues, TheEffectsNoticeStopsTheEffectsPlayer)
{
    FakeHost h;
    game::Game g(h);
    VirtualTime time(g);
    // No file has been opened yet, so the stop fails; the launch below opens the effects player,
    // and the same notice then succeeds.
    time.run([&] { game::MediaPlayer1Notify(g); });
    EXPECT_EQ(time.errors, (std::vector<std::string>{"No MCI device open"}));
    game::Button3Click(g);
    h.log.clear();
    // Goes through the element's event this time, which also shows that the notice is wired to its
    // handler.
    time.run([&] { g.scene.main.MediaPlayer1.on.OnNotify(g); });
    EXPECT_EQ(h.log, (std::vector<std::string>{"MediaPlayer1.stop"}));
}

} // namespace
