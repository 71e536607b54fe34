// Launch and torpedo flight in virtual time.
#include "failure.h"
#include "fake_host.h"
#include "game/convert.h"
#include "game/error.h"
#include "game/game.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using testing_support::FakeHost;

// Head y after each of the twelve drawing ticks, whatever the aim. The climb starts at 352 and
// shrinks by one a tick, from 20 to 9: 352 - 20 = 332, 332 - 19 = 313, down to 187 - 9 = 178.
constexpr int Heights[12] = {332, 313, 295, 278, 262, 247, 233, 220, 208, 197, 187, 178};

// Calls the handlers directly, with no clock, so a test decides exactly how many ticks pass. The
// host must stay declared before the game, which is built on it; m and t refer into that game's
// scene.
struct Flight : ::testing::Test {
    FakeHost host;
    game::Game g{host};
    game::TMainForm& m = g.scene.main;
    game::TorpedoVariables& t = g.scene.torpedo;

    // Heads of the segments drawn by n flight ticks.
    std::vector<game::Point> fly(int n)
    {
        std::vector<game::Point> heads;
        for (int i = 0; i < n; ++i) {
            // A tick counts only if it adds a polyline, so the result can be shorter than n. Point
            // 0 of a segment is its tail, point 1 its head.
            const auto drawn = host.polylines.size();
            game::Timer1Timer(g);
            if (host.polylines.size() > drawn)
                heads.push_back(host.polylines.back()[1]);
        }
        return heads;
    }
};

TEST_F(Flight, WorkedFlights)
{
    struct Case {
        int aim;
        std::vector<int> xs;
    };
    // x moves by (aim - 295) / 163 * step and is cut to a whole number each tick. At aim 290 the
    // first drift is -0.61: 294.39 becomes 294, and a pixel goes every tick. At aim 300 it is
    // +0.61: 295.61 falls back to 295, so the torpedo never drifts.
    const Case cases[] = {
        {10, {260, 226, 194, 164, 136, 109, 84, 61, 40, 20, 2, -13}},
        {290, {294, 293, 292, 291, 290, 289, 288, 287, 286, 285, 284, 283}},
        {295, std::vector<int>(12, 295)},
        {300, std::vector<int>(12, 295)},
        {585, {330, 363, 395, 425, 453, 479, 503, 526, 547, 566, 583, 599}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("aim " + std::to_string(c.aim));
        // A new host for each case, so that its polylines count from zero.
        FakeHost h;
        game::Game fresh(h);
        fresh.scene.main.Bevel1.Left = c.aim;
        game::Button3Click(fresh);
        game::Point from{295, 352};
        for (int i = 0; i < 12; ++i) {
            game::Timer1Timer(fresh);
            // An assertion that stops the test, because back() below needs a segment to exist.
            ASSERT_EQ(h.polylines.size(), static_cast<std::size_t>(i + 1));
            const game::Point head{c.xs[static_cast<std::size_t>(i)], Heights[i]};
            EXPECT_EQ(h.polylines.back(), (std::vector<game::Point>{from, head})) << "segment " << i + 1;
            EXPECT_EQ(fresh.scene.torpedo.StepSize, 19 - i);
            from = head;
        }
        EXPECT_EQ(h.pen, game::clRed);
    }
}

TEST_F(Flight, LaunchSetsTheFlightStateAndTheThirteenthTickEndsIt)
{
    // The head of an earlier flight, kept until the first tick of the next.
    t.TorpedoX = 120;
    t.TorpedoY = 233;
    t.TorpedoXReal = 120.0;
    game::Button3Click(g);
    EXPECT_TRUE(m.Timer1.Enabled);
    EXPECT_FALSE(m.Button3.Enabled);
    EXPECT_EQ(t.StepSize, 20);
    EXPECT_EQ(t.TrailX, 295);
    EXPECT_EQ(t.TrailY, 352);
    EXPECT_EQ((game::Point{t.TorpedoX, t.TorpedoY}), (game::Point{120, 233})) << "the head waits for the first tick";
    EXPECT_DOUBLE_EQ(t.TorpedoXReal, 120.0);

    // The twelfth tick leaves the step at 8 with the timer still running; it takes one more tick
    // to end the flight.
    fly(12);
    EXPECT_TRUE(m.Timer1.Enabled);
    const int refreshes = host.refreshes;
    EXPECT_TRUE(fly(1).empty()) << "the thirteenth tick draws nothing";
    EXPECT_EQ(host.refreshes, refreshes + 1) << "but still wipes the twelfth segment";
    EXPECT_FALSE(m.Timer1.Enabled);
    EXPECT_TRUE(m.Button3.Enabled);
    // The head stays where the flight ended.
    EXPECT_EQ(t.TorpedoX, 295);
    EXPECT_EQ(t.TorpedoY, 178);
    EXPECT_EQ(m.Edit1.Text, "295");
}

TEST_F(Flight, EveryTickRefreshesBeforeItDraws)
{
    game::Button3Click(g);
    // Drops what was logged before the ticks, so the comparison covers these two alone.
    host.log.clear();
    fly(2);
    EXPECT_EQ(host.log, (std::vector<std::string>{"refresh", "polyline", "refresh", "polyline"}));
}

TEST_F(Flight, RelaunchMidFlightStartsAgainFromTheLaunchPoint)
{
    game::Button3Click(g);
    fly(5);
    // The step returns to 20 and the trail to (295, 352), so the next head is at 352 - 20 = 332
    // again.
    game::Button3Click(g);
    EXPECT_EQ(fly(1), (std::vector<game::Point>{{295, 332}}));
    EXPECT_EQ(host.polylines.back().front(), (game::Point{295, 352}));
}

TEST_F(Flight, MovingTheAimMidFlightBendsTheRest)
{
    game::Button3Click(g);
    auto heads = fly(6);
    // Six ticks have used steps 20 to 15, so the next is 14: 290 / 163 * 14 = 24.9, which adds 24.
    m.Bevel1.Left = 585;
    const auto rest = fly(6);
    heads.insert(heads.end(), rest.begin(), rest.end());
    ASSERT_EQ(heads.size(), 12u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(heads[static_cast<std::size_t>(i)].x, 295);
    // Drift (585 - 295) / 163 * step, cut toward zero on top of the last head.
    EXPECT_EQ(heads[6].x, 295 + 24);
    for (std::size_t i = 7; i < 12; ++i)
        EXPECT_GT(heads[i].x, heads[i - 1].x);
}

TEST_F(Flight, NegativeHeadsAreCutTowardZero)
{
    m.Bevel1.Left = 10;
    game::Button3Click(g);
    fly(12);
    // The last tick gives 2 - 285 / 163 * 9 = -13.74. Rounding down would make it -14. The real
    // coordinate holds the cut value as well, so no fraction carries over.
    EXPECT_EQ(t.TorpedoX, -13);
    EXPECT_DOUBLE_EQ(t.TorpedoXReal, -13.0);
    EXPECT_EQ(m.Edit1.Text, "-13");
}

TEST_F(Flight, AFailingConversionEndsItsHandlerWithItsMessage)
{
    m.Label2.Caption = "Edit1";
    EXPECT_EQ(testing_support::failure([&] { game::Timer4Timer(g); }), "'Edit1' is not a valid integer value");
}

TEST(Convert, DecimalText)
{
    struct Case {
        const char* text;
        bool valid;
        std::int32_t value;
    };
    // The value of an invalid row is not looked at. 2147483648 is one past the largest 32-bit
    // integer, and spaces on either side are refused rather than trimmed.
    const Case cases[] = {
        {"0", true, 0},    {"-13", true, -13}, {"+7", true, 7},     {"2147483647", true, 2147483647},
        {"", false, 0},    {" 1", false, 0},   {"1 ", false, 0},    {"2147483648", false, 0},
        {"+-1", false, 0}, {"1.5", false, 0},  {"Edit1", false, 0}, {"-", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.valid) {
            EXPECT_EQ(game::StrToInt(c.text), c.value);
        } else {
            EXPECT_THROW(game::StrToInt(c.text), game::GameError);
        }
    }
    EXPECT_EQ(game::FloatToStr(331.0), "331");
    EXPECT_EQ(game::FloatToStr(-13.0), "-13");
    // Negative zero must lose its sign.
    EXPECT_EQ(game::FloatToStr(-0.0), "0");
}

} // namespace
