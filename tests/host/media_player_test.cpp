// The sound player's rules over a fake sound output whose played time is moved by hand, and
// a hand-run event loop.
#include "failure.h"
#include "game/error.h"
#include "sound/media_player.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <thread>
#include <vector>

namespace {

using testing_support::failure;

class FakeOutput final : public sound::SoundOutput {
public:
    std::vector<std::string> calls;
    std::map<std::string, std::int64_t> lengths{{"a.wav", 1000}, {"b.wav", 400}};
    std::uint64_t armed = 0;     // the play whose end would be reported
    std::uint64_t lastToken = 0; // of the latest start or resume
    std::int64_t played = 0;     // of the latest start, as a mixer would count it
    bool running = false;

    void setEndHandler(EndHandler h) override { handler_ = std::move(h); }
    void setFailureHandler(FailureHandler h) override { failed = std::move(h); }
    std::int64_t load(const std::string& name) override
    {
        calls.push_back("load " + name);
        const auto it = lengths.find(name);
        if (it == lengths.end())
            throw game::GameError("Cannot open the sound file \"" + name + "\"");
        return it->second;
    }
    void unload() override
    {
        cut("unload");
        played = 0;
    }
    void start(std::uint64_t token) override
    {
        arm("start", token);
        played = 0;
    }
    void pause() override { cut("pause"); }
    void resume(std::uint64_t token) override { arm("resume", token); }
    std::int64_t playedMs() const override { return played; }
    // The sound runs out, as the audio thread reports it.
    void finish()
    {
        if (const auto token = std::exchange(armed, 0))
            handler_(token);
    }
    // An end report that raced a cut on the audio thread.
    void report(std::uint64_t token) { handler_(token); }

private:
    void cut(const char* what)
    {
        calls.push_back(what);
        armed = 0;
        running = false;
    }
    void arm(const char* what, std::uint64_t token)
    {
        calls.push_back(what);
        armed = lastToken = token;
        running = true;
    }
    EndHandler handler_;

public:
    FailureHandler failed;
};

struct Player : ::testing::Test {
    FakeOutput output;
    std::atomic<int> wakes{0};
    sound::MediaPlayer player{output, [this] { ++wakes; }};
    int notices = 0;

    Player()
    {
        player.setNoticeHandler([this] { ++notices; });
    }
    void openPlay(const char* name)
    {
        player.setFileName(name);
        player.open();
        player.play();
    }
    // Time passes for the output: what it plays, it counts.
    void pass(std::int64_t ms)
    {
        if (output.running)
            output.played += ms;
    }
    // The host's loop, woken.
    void serve()
    {
        if (wakes.exchange(0))
            player.deliver();
    }
};

TEST_F(Player, AClosedPlayerRefusesAllButOpenAndPosition)
{
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"play", [&] { player.play(); }},
        {"stop", [&] { player.stop(); }},
        {"step back", [&] { player.back(); }},
        {"length", [&] { player.length(); }},
    };
    for (const char* state : {"never opened", "open failed"}) {
        if (std::string(state) == "open failed") {
            openPlay("a.wav");
            player.setFileName("missing.wav");
            EXPECT_EQ(failure([&] { player.open(); }), "Cannot open the sound file \"missing.wav\"");
        }
        output.calls.clear();
        for (const auto& [name, operation] : operations)
            EXPECT_EQ(failure(operation), "No MCI device open") << state << ": " << name;
        EXPECT_EQ(player.position(), 0) << state;
        EXPECT_FALSE(player.isOpen()) << state;
        EXPECT_TRUE(output.calls.empty()) << state << ": the output was touched";
    }
}

TEST_F(Player, OpenClosesFirstAndStartsAtTheBeginning)
{
    openPlay("a.wav");
    pass(300);
    player.setFileName("b.wav");
    player.open();
    EXPECT_EQ(output.calls, (std::vector<std::string>{"unload", "load a.wav", "start", "unload", "load b.wav"}));
    EXPECT_EQ(player.position(), 0);
    EXPECT_EQ(player.length(), 400);
    output.finish(); // the cut-off sound cannot report an end
    serve();
    EXPECT_EQ(notices, 0);
}

TEST_F(Player, PositionFollowsThePlayAndStopHoldsIt)
{
    struct Case {
        const char* what;
        std::function<void()> steps;
        std::int64_t position;
        std::vector<std::string> calls; // after the open
    };
    const Case cases[] = {
        {"play returns at once", [&] { player.play(); }, 0, {"start"}},
        {"playing", [&] { player.play(), pass(250); }, 250, {"start"}},
        {"never past the length", [&] { player.play(), pass(5000); }, 1000, {"start"}},
        {"stop holds the place", [&] { player.play(), pass(250), player.stop(), pass(400); }, 250, {"start", "pause"}},
        {"play after stop goes on",
         [&] { player.play(), pass(250), player.stop(), pass(400), player.play(), pass(100); },
         350,
         {"start", "pause", "resume"}},
        {"play while playing goes on", [&] { player.play(), pass(250), player.play(), pass(100); }, 350, {"start"}},
        {"step back changes nothing",
         [&] { player.play(), pass(250), player.stop(), player.back(); },
         250,
         {"start", "pause"}},
        {"the rewind rule: play at the end starts again",
         [&] { player.play(), pass(1000), player.play(), pass(100); },
         100,
         {"start", "start"}},
        {"and after an end and a stop",
         [&] { player.play(), output.finish(), serve(), player.stop(), player.play(); },
         0,
         {"start", "start"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player.setFileName("a.wav");
        player.open();
        output.calls.clear();
        c.steps();
        EXPECT_EQ(player.position(), c.position);
        EXPECT_EQ(player.length(), 1000) << "the media stays loaded";
        EXPECT_EQ(output.calls, c.calls);
    }
}

TEST_F(Player, ASoundThatRanOutBringsOneNoticeAsAnEvent)
{
    openPlay("a.wav");
    std::thread audio([&] { output.finish(); }); // from another thread, as the mixer does
    audio.join();
    EXPECT_EQ(notices, 0) << "delivered by the event loop, not by the audio thread";
    serve();
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(player.position(), 1000);
    player.stop(); // what the game's notice handler does: no further notice
    output.finish();
    serve();
    EXPECT_EQ(notices, 1);

    player.play(); // at its end: starts again, and asks for a new notice
    EXPECT_EQ(player.position(), 0);
    output.finish();
    serve();
    EXPECT_EQ(notices, 2);
}

TEST_F(Player, SoundsCutShortBringNoNotice)
{
    struct Case {
        const char* what;
        std::function<void()> cut;
    };
    const Case cases[] = {
        {"stopped", [&] { player.stop(); }},
        {"opened anew", [&] { player.open(); }},
        {"played anew at its end", [&] { pass(1000), player.play(); }},
        {"opened and played anew", [&] { openPlay("a.wav"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        notices = 0;
        openPlay("a.wav");
        pass(200);
        const auto token = output.lastToken;
        c.cut();
        output.report(token); // an end that the audio thread reported just before the cut
        serve();
        EXPECT_EQ(notices, 0);
    }
}

TEST_F(Player, NoNoticeInsidePlayEvenForAnEmptySound)
{
    output.lengths["empty.wav"] = 0;
    player.setFileName("empty.wav");
    player.open();
    EXPECT_EQ(player.position(), player.length());
    player.play();
    output.finish();
    EXPECT_EQ(notices, 0);
    serve();
    EXPECT_EQ(notices, 1);
}

// The music's synthesizer may fail after the open returned: the failure waits for the loop,
// the player stays open (and silent), and a player that is gone is no longer called.
TEST_F(Player, AFailureAfterTheOpenIsReportedAsAnEvent)
{
    std::vector<std::string> reports;
    player.setFailureHandler([&](const std::string& m) { reports.push_back(m); });
    openPlay("a.wav");
    std::thread rendering([&] { output.failed("the soundfont cannot be loaded"); });
    rendering.join();
    EXPECT_TRUE(reports.empty()) << "reported inside the output's call";
    serve();
    EXPECT_EQ(reports, std::vector<std::string>{"the soundfont cannot be loaded"});
    EXPECT_TRUE(player.isOpen());
    serve();
    EXPECT_EQ(reports.size(), 1u) << "delivered once";

    auto gone = std::make_unique<sound::MediaPlayer>(output, [] {});
    gone.reset();
    EXPECT_FALSE(output.failed) << "the output still reports to a player that is gone";
}

} // namespace
