// The game clock, the verdict and the result window's buttons, in virtual time.
#include "fake_host.h"
#include "game/game.h"
#include "virtual_time.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

using testing_support::FakeHost;
using testing_support::VirtualTime;

// Checks how a game ends and how the next one starts. Virtual time fires the timer handlers, one
// clock tick per 1000 ms; the hundredth tick hides the main window, shows the result window and
// writes the verdict from the score. "Да" then resets the clock and the score in the same scene,
// while the targets and a torpedo in flight carry on. For that restart, copies of the scene from
// before and after the click are compared element by element.
struct Clock : ::testing::Test {
    // The members are built in this order: g takes host, m and r refer into g.scene, and vt takes
    // g, so none may move above what it uses.
    FakeHost host;
    game::Game g{host};
    game::TMainForm& m = g.scene.main;
    game::TForm1& r = g.scene.result;
    VirtualTime vt{g};

    Clock() { m.MainForm.Visible = true; } // as start-up shows it

    void expectPlaying()
    {
        EXPECT_TRUE(m.MainForm.Visible);
        EXPECT_FALSE(r.Form1.Visible);
        EXPECT_TRUE(m.Timer4.Enabled);
    }
    void expectGameOver()
    {
        EXPECT_FALSE(m.MainForm.Visible);
        EXPECT_TRUE(r.Form1.Visible);
        EXPECT_FALSE(m.Timer4.Enabled);
    }
};

TEST_F(Clock, TheHundredthTickEndsTheGame)
{
    vt.advance(99000);
    EXPECT_EQ(m.Label2.Caption, "99");
    expectPlaying();
    vt.advance(1000);
    EXPECT_EQ(m.Label2.Caption, "100");
    expectGameOver();
    EXPECT_EQ(r.Label1.Caption, game::LostText);

    // A hundred ticks are three full ship cycles of 31 plus 7 steps of 20, so the ship stands at
    // 140 here and at 240 five seconds later.
    const int ship = m.Image1.Left;
    vt.advance(5000);
    EXPECT_EQ(m.Label2.Caption, "100") << "the clock stops";
    EXPECT_NE(m.Image1.Left, ship) << "the targets move on";
    EXPECT_TRUE(vt.errors.empty());
}

TEST(ClockVerdict, FiftyPointsWin)
{
    // Hits add 10 or 20, so 49 cannot come up in play; it is set by hand to pin the limit between
    // 49 and 50.
    const std::pair<const char*, const char*> cases[] = {{"50", game::WonText}, {"49", game::LostText}};
    for (const auto& [score, text] : cases) {
        SCOPED_TRACE(score);
        FakeHost host;
        game::Game g(host);
        VirtualTime vt(g);
        g.scene.main.Edit2.Text = score;
        vt.advance(100000);
        EXPECT_EQ(g.scene.result.Label1.Caption, text);
    }
}

TEST_F(Clock, ALostGameAfterAWonGameSaysLostAgain)
{
    // The result label already reads LostText when the scene is built, so only a win first can
    // show that a loss writes its text.
    m.Edit2.Text = "50";
    vt.advance(100000);
    EXPECT_EQ(r.Label1.Caption, game::WonText);
    vt.click(r.Button1);
    vt.advance(100000);
    expectGameOver();
    EXPECT_EQ(r.Label1.Caption, game::LostText);
}

// Every element of both windows, the torpedo variables and the random source.
struct Snapshot {
    std::vector<game::SceneElement> elements;
    game::TorpedoVariables torpedo;
    game::Random random;

    explicit Snapshot(const game::Scene& s) : torpedo(s.torpedo), random(s.random)
    {
        // Copied by value, because stored() points to live elements that the click changes. The
        // main window's come first, and the comparison by index relies on that.
        for (const game::SceneElement* e : s.main.stored())
            elements.push_back(*e);
        for (const game::SceneElement* e : s.result.stored())
            elements.push_back(*e);
    }
};

TEST_F(Clock, YesChangesOnlyTheClockTheScoreTheClockTimerAndTheWindows)
{
    // A game with some history: a moved aim, a score, a torpedo in flight at the end.
    for (int i = 0; i < 7; ++i)
        vt.click(m.Button2);
    m.Edit2.Text = "30";
    vt.advance(95000);
    vt.click(m.Button3);
    vt.advance(5000);
    expectGameOver();
    ASSERT_TRUE(m.Timer1.Enabled) << "the flight goes on after the game";
    // Puts the click 400 ms after the hundredth tick, so a clock that kept its old rhythm would
    // tick 600 ms later and not after a full second.
    vt.advance(400);

    const Snapshot before(g.scene);
    vt.click(r.Button1);
    const Snapshot after(g.scene);

    EXPECT_EQ(after.torpedo, before.torpedo);
    EXPECT_EQ(after.random, before.random);
    ASSERT_EQ(after.elements.size(), before.elements.size());
    std::set<std::string> changed;
    for (std::size_t i = 0; i < before.elements.size(); ++i) {
        game::SceneElement expected = before.elements[i];
        const std::string& name = expected.Name;
        // Both windows have a Button1 and a Button2, so the index, not the name, tells which
        // window an element belongs to.
        if (i < m.stored().size()) {
            if (name == "Label2")
                expected.Caption = "0";
            else if (name == "Edit2")
                expected.Text = "0";
            else if (name == "Timer4")
                expected.Enabled = true;
            else if (name == "MainForm")
                expected.Visible = true;
        } else if (name == "Form1") {
            expected.Visible = false;
        }
        EXPECT_EQ(after.elements[i], expected) << name;
        if (!(expected == before.elements[i]))
            changed.insert(name);
    }
    EXPECT_EQ(changed, (std::set<std::string>{"Label2", "Edit2", "Timer4", "MainForm", "Form1"}));

    // The clock's first tick comes one full period after "Да", the hundredth ends the game.
    vt.advance(999);
    EXPECT_EQ(m.Label2.Caption, "0");
    vt.advance(1);
    EXPECT_EQ(m.Label2.Caption, "1");
    vt.advance(98000);
    EXPECT_EQ(m.Label2.Caption, "99");
    expectPlaying();
    vt.advance(1000);
    expectGameOver();
    EXPECT_TRUE(vt.errors.empty());
}

TEST_F(Clock, AHitWhileTheResultWindowIsShownStillScores)
{
    // Launched at 96 s with the aim at 295: segment 11 meets the ship at 107 s, where
    // the ship's 107th tick tests it at Left 260.
    vt.advance(96000);
    vt.click(m.Button3);
    vt.advance(4000);
    expectGameOver();
    EXPECT_EQ(r.Label1.Caption, game::LostText);
    // 107 is three ship cycles of 31 ticks plus 14, and the 14th tick tests the ship after 13
    // steps of 20, at 260. The hit box then runs from 261 to 309 and holds 295.
    vt.advance(7000);
    EXPECT_EQ(m.Edit2.Text, "10");
    EXPECT_TRUE(m.Image2.Visible);
    EXPECT_EQ(r.Label1.Caption, game::LostText) << "the verdict is the clock tick's";
    EXPECT_TRUE(r.Form1.Visible);
}

TEST_F(Clock, NoClosesTheResultWindowAndThenTheProgram)
{
    vt.advance(100000);
    host.log.clear();
    vt.click(r.Button2);
    EXPECT_FALSE(r.Form1.Visible);
    EXPECT_EQ(host.log, (std::vector<std::string>{"close MainForm"}));
}

} // namespace
