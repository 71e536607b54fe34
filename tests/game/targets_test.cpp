// The surface ship and the underwater vessel: the random depths, the hit boxes, the
// steps of a hit and the targets' cycles, in virtual time.
#include "fake_host.h"
#include "game/error.h"
#include "game/game.h"
#include "virtual_time.h"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using testing_support::FakeHost;
using testing_support::VirtualTime;

// Checks the depths, hits and movement of the ship and the vessel. A flight tick moves the
// torpedo's head, and the target ticks compare that shared head with their own box before they
// step on. Some tests call the tick handlers directly to fix order and positions; others let
// virtual time fire them, with ticks due at the same moment taken in two orders. The vessel's
// depth comes from a random source that starts the same in each new game, so tables can state it.
// A ship hit leaves the flight running, a vessel hit ends it.
constexpr int Heights[12] = {332, 313, 295, 278, 262, 247, 233, 220, 208, 197, 187, 178};

const std::vector<std::string> HitSound = {"MediaPlayer1.FileName Hit6a.wav", "MediaPlayer1.open Hit6a.wav",
                                           "MediaPlayer1.play"};

// Moves the random source on to the draws of the underwater tick after `ticks` ticks.
void skipUnderwaterTicks(game::Random& random, int ticks)
{
    // One underwater tick takes two draws, so skipping 2 ticks takes 4 and leaves the third tick's
    // pair next.
    for (int i = 0; i < 2 * ticks; ++i)
        random.below(2);
}

struct Targets : ::testing::Test {
    FakeHost host;
    game::Game g{host};
    game::TMainForm& m = g.scene.main;
    game::TorpedoVariables& t = g.scene.torpedo;

    // Calls the handlers directly, so no target moves meanwhile. With the aim untouched, the head
    // ends at x 295 and at the height listed for the last segment: 7 segments give 233, 11 give
    // 187.
    void launchAndFly(int segments)
    {
        game::Button3Click(g);
        for (int i = 0; i < segments; ++i)
            game::Timer1Timer(g);
    }
};

TEST(Random, FirstTwelveUnderwaterTicksOfEveryRun)
{
    struct Row {
        std::uint32_t first, second;
        int depth;
    };
    // In these rows a second draw of 1 gives depth 235, the pair 0, 0 gives 210, and the pair 1, 0
    // keeps the depth of the tick before: tick 9 stays at 210 after tick 8, tick 12 at 235 after
    // tick 11.
    const Row rows[] = {{0, 0, 210}, {1, 0, 210}, {0, 1, 235}, {0, 0, 210}, {0, 0, 210}, {0, 0, 210},
                        {0, 1, 235}, {0, 0, 210}, {1, 0, 210}, {1, 0, 210}, {1, 1, 235}, {1, 0, 235}};
    FakeHost host;
    game::Game g(host);
    game::Random draws; // an unseeded source of its own, to read the draws
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("underwater tick " + std::to_string(i + 1));
        EXPECT_EQ(draws.below(2), rows[i].first);
        EXPECT_EQ(draws.below(2), rows[i].second);
        game::Timer3Timer(g);
        EXPECT_EQ(g.scene.main.Image3.Top, rows[i].depth);
    }
    EXPECT_EQ(g.scene.random, draws) << "two draws at every tick";
}

TEST_F(Targets, HitBoxes)
{
    enum class Target { Ship, Vessel };
    struct Case {
        const char* what;
        Target target;
        int depth; // the vessel's depth at the tick
        game::Point head;
        bool hit;
    };
    // Both targets at Left 100.
    const Case cases[] = {
        {"ship: x = Left misses", Target::Ship, 0, {100, 187}, false},
        {"ship: x = Left + 1 hits", Target::Ship, 0, {101, 187}, true},
        {"ship: x = Left + 49 hits", Target::Ship, 0, {149, 187}, true},
        {"ship: x = Left + 50 misses", Target::Ship, 0, {150, 187}, false},
        {"ship: above the band", Target::Ship, 0, {125, 183}, false},
        {"ship: band top", Target::Ship, 0, {125, 184}, true},
        {"ship: band bottom", Target::Ship, 0, {125, 194}, true},
        {"ship: below the band", Target::Ship, 0, {125, 195}, false},
        {"vessel: x = Left misses", Target::Vessel, 210, {100, 233}, false},
        {"vessel: x = Left + 1 hits", Target::Vessel, 210, {101, 233}, true},
        {"vessel: x = Left + 49 hits", Target::Vessel, 210, {149, 233}, true},
        {"vessel: x = Left + 50 misses", Target::Vessel, 210, {150, 233}, false},
        {"vessel 210: above the box", Target::Vessel, 210, {125, 224}, false},
        {"vessel 210: box top", Target::Vessel, 210, {125, 225}, true},
        {"vessel 210: box bottom", Target::Vessel, 210, {125, 235}, true},
        {"vessel 210: below the box", Target::Vessel, 210, {125, 236}, false},
        {"vessel 235: box top", Target::Vessel, 235, {125, 250}, true},
        {"vessel 235: box bottom", Target::Vessel, 235, {125, 260}, true},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Of the flight's head heights only 187 meets the ship and only 233 the vessel at 210.
    for (int y : Heights) {
        // The ship's band runs from 184 to 194: height 197 is still below it, and 178, the one
        // after 187, is already above.
        all.push_back({"ship: flight height", Target::Ship, 0, {125, y}, y == 187});
        all.push_back({"vessel 210: flight height", Target::Vessel, 210, {125, y}, y == 233});
        // At depth 235 the box runs from 250 to 260, and the head passes from 262 straight to 247,
        // so no flight can hit the vessel there.
        all.push_back({"vessel 235: flight height", Target::Vessel, 235, {125, y}, false});
    }
    for (const Case& c : all) {
        SCOPED_TRACE(std::string(c.what) + " at (" + std::to_string(c.head.x) + ", " + std::to_string(c.head.y) + ")");
        FakeHost h;
        // A new game for each case: a hit changes the score, positions and visibility, and each
        // case counts on a score of 0 and on the first random draws.
        game::Game fresh(h);
        auto& fm = fresh.scene.main;
        fresh.scene.torpedo.TorpedoX = c.head.x;
        fresh.scene.torpedo.TorpedoY = c.head.y;
        if (c.target == Target::Ship) {
            fm.Image1.Left = 100;
            // The tick tests the ship at 100 and moves it only afterwards; if it moved first, the
            // box would start at 121 and x = 101 would miss.
            game::Timer2Timer(fresh);
            EXPECT_EQ(fm.Edit2.Text, c.hit ? "10" : "0");
            EXPECT_EQ(fm.Image2.Visible, c.hit);
        } else {
            // The first underwater tick draws 210, the third 235.
            skipUnderwaterTicks(fresh.scene.random, c.depth == 235 ? 2 : 0);
            fm.Image3.Left = 100;
            game::Timer3Timer(fresh);
            ASSERT_EQ(fm.Image3.Top, c.depth);
            EXPECT_EQ(fm.Edit2.Text, c.hit ? "20" : "0");
            EXPECT_EQ(fm.Image4.Visible, c.hit);
        }
    }
}

TEST(TargetsOverTime, HeadsOutsideEveryBoxNeverScore)
{
    struct Case {
        const char* what;
        game::Point head;
    };
    // The target ticks test the head even when no torpedo flies, so the place where a flight
    // leaves it matters. The last height, 178, is above the ship's band, which starts at 184.
    const Case cases[] = {
        {"before any launch", {0, 0}},
        {"left by a flight aimed at 295", {295, 178}},
        {"left by a flight aimed at 10", {-13, 178}},
        {"left by a flight aimed at 585", {599, 178}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeHost host;
        game::Game g(host);
        g.scene.torpedo.TorpedoX = c.head.x;
        g.scene.torpedo.TorpedoY = c.head.y;
        VirtualTime vt(g);
        // The ship repeats after 31 ticks and the vessel after 44, which share no factor, so it
        // takes 31 * 44 = 1364 seconds to see them in each combination. They go on after the clock
        // ends the game at 100 seconds.
        vt.advance(31 * 44 * 1000); // every pairing of the ship's and the vessel's places
        EXPECT_EQ(g.scene.main.Edit2.Text, "0");
        EXPECT_TRUE(vt.errors.empty());
    }
}

TEST_F(Targets, SurfaceHitScoresAndTheTorpedoFliesOn)
{
    // The hit box is then 261 to 309 and holds the head's x of 295.
    m.Image1.Left = 260;
    launchAndFly(11); // head (295, 187)
    host.log.clear();
    game::Timer2Timer(g);

    EXPECT_FALSE(m.Image1.Visible);
    EXPECT_TRUE(m.Image2.Visible);
    EXPECT_EQ(m.Image2.Left, 260) << "the explosion takes the ship's place";
    EXPECT_EQ(m.Image2.Top, 140);
    EXPECT_EQ(m.Edit2.Text, "10");
    EXPECT_EQ(m.Image1.Left, 0);
    EXPECT_EQ(host.log, HitSound) << "the hit sound comes after the scoring, nothing is refreshed";
    // The flight goes on untouched.
    EXPECT_TRUE(m.Timer1.Enabled);
    EXPECT_FALSE(m.Button3.Enabled);
    EXPECT_EQ((game::Point{t.TorpedoX, t.TorpedoY}), (game::Point{295, 187}));
    game::Timer1Timer(g);
    EXPECT_EQ(host.polylines.size(), 12u);

    game::Timer2Timer(g);
    EXPECT_FALSE(m.Image2.Visible);
    EXPECT_TRUE(m.Image1.Visible);
    EXPECT_EQ(m.Image1.Left, 20);
    EXPECT_EQ(m.Edit2.Text, "10");
}

TEST_F(Targets, UnderwaterHitEndsTheFlightInItsOrder)
{
    m.Image3.Left = 250;
    launchAndFly(7); // head (295, 233); the next underwater tick draws depth 210
    // The state in the middle of the handler, copied by value because the handler changes the
    // scene again after the refresh.
    struct AtRefresh {
        bool image3Visible, image4Visible;
        game::Point explosion;
        std::string score;
        bool timer1, button3;
        std::int32_t vesselLeft;
        game::Point head;
    };
    std::vector<AtRefresh> seen;
    host.onRefresh = [&] {
        seen.push_back({m.Image3.Visible,
                        m.Image4.Visible,
                        {m.Image4.Left, m.Image4.Top},
                        m.Edit2.Text,
                        m.Timer1.Enabled,
                        m.Button3.Enabled,
                        m.Image3.Left,
                        {t.TorpedoX, t.TorpedoY}});
    };
    host.log.clear();
    game::Timer3Timer(g);

    // Explosion, score and the end of the flight come before the refresh; the vessel's
    // restart and the head's reset after it.
    ASSERT_EQ(seen.size(), 1u);
    const AtRefresh& r = seen[0];
    EXPECT_FALSE(r.image3Visible);
    EXPECT_TRUE(r.image4Visible);
    EXPECT_EQ(r.explosion, (game::Point{250, 190})) << "20 pixels above the vessel";
    EXPECT_EQ(r.score, "20");
    EXPECT_FALSE(r.timer1);
    EXPECT_TRUE(r.button3);
    EXPECT_EQ(r.vesselLeft, 250);
    EXPECT_EQ(r.head, (game::Point{295, 233}));

    std::vector<std::string> expected{"refresh"};
    expected.insert(expected.end(), HitSound.begin(), HitSound.end());
    EXPECT_EQ(host.log, expected);
    EXPECT_EQ(m.Image3.Left, -50);
    EXPECT_EQ((game::Point{t.TorpedoX, t.TorpedoY}), (game::Point{0, 0}));

    game::Timer3Timer(g);
    EXPECT_FALSE(m.Image4.Visible);
    EXPECT_TRUE(m.Image3.Visible);
    EXPECT_EQ(m.Image3.Left, -35);
}

TEST_F(Targets, AFailingHitSoundLeavesTheHeadAtTheHitPoint)
{
    host.effects.missing.insert("Hit6a.wav");
    m.Image3.Left = 250;
    launchAndFly(7);
    // Called without VirtualTime, the handler's exception reaches the test itself.
    EXPECT_THROW(game::Timer3Timer(g), game::GameError);
    EXPECT_EQ(m.Edit2.Text, "20");
    EXPECT_FALSE(m.Timer1.Enabled);
    EXPECT_EQ(m.Image3.Left, -50) << "set before the sound";
    EXPECT_EQ((game::Point{t.TorpedoX, t.TorpedoY}), (game::Point{295, 233})) << "reset only after the sound";
}

TEST_F(Targets, TheTargetsCycleAcrossTheWindow)
{
    std::vector<int> ship{m.Image1.Left}, vessel{m.Image3.Left};
    // Thirty steps of 20 reach 600 and the 31st tick goes back to 0; the vessel takes 43 steps of
    // 15 from -50 to 595 and returns on the 44th. The head stays at (0, 0), so no hit cuts a cycle
    // short.
    for (int i = 0; i < 31; ++i) {
        game::Timer2Timer(g);
        ship.push_back(m.Image1.Left);
    }
    for (int i = 0; i < 44; ++i) {
        game::Timer3Timer(g);
        vessel.push_back(m.Image3.Left);
    }
    std::vector<int> shipExpected, vesselExpected;
    for (int left = 0; left <= 600; left += 20)
        shipExpected.push_back(left);
    shipExpected.push_back(0);
    for (int left = -50; left <= 595; left += 15)
        vesselExpected.push_back(left);
    vesselExpected.push_back(-50);
    ASSERT_EQ(shipExpected.size(), 32u);
    ASSERT_EQ(vesselExpected.size(), 45u);
    EXPECT_EQ(ship, shipExpected);
    EXPECT_EQ(vessel, vesselExpected);
}

// Ticks due at the same moment come in either order; each script meets its target in both.
struct SameMomentOrder {
    const char* what;
    // The order in which timers due at the same moment fire; 0 is the flight's.
    std::array<int, 4> order;
    // Hit times are milliseconds since the start of the virtual time, not since the launch.
    std::int64_t surfaceHitAt;
    int shipLeft;
    std::int64_t underwaterHitAt;
    int vesselLeft;
};

class HitsInVirtualTime : public Targets, public ::testing::WithParamInterface<SameMomentOrder> {};

TEST_P(HitsInVirtualTime, SegmentElevenMeetsTheShip)
{
    const SameMomentOrder& o = GetParam();
    VirtualTime vt(g);
    vt.order = o.order;
    vt.advance(3000);
    vt.click(m.Button3); // aim 295: every head at x 295
    // Stops one millisecond before the hit tick, for example after 14000 - 3000 - 1 = 10999 ms, so
    // the score is seen to change at that very tick.
    vt.advance(o.surfaceHitAt - vt.now() - 1);
    EXPECT_EQ(m.Edit2.Text, "0");
    vt.advance(1);
    EXPECT_EQ(m.Edit2.Text, "10");
    EXPECT_TRUE(m.Image2.Visible);
    EXPECT_EQ(m.Image2.Left, o.shipLeft);
    // With the targets first, the hit comes at 15 s and segment 12 is drawn later in that same
    // moment, so there can be 12 here already.
    EXPECT_GE(host.polylines.size(), 11u);
    EXPECT_EQ(host.polylines[10][1], (game::Point{295, 187}));
    // The thirteenth flight tick falls at 16 s, 13 s after the launch, and so within these three
    // seconds in both orders. It ends the flight without drawing a segment.
    vt.advance(3000);
    EXPECT_TRUE(m.Button3.Enabled) << "the flight ran its thirteen ticks";
    EXPECT_EQ(host.polylines.size(), 12u);
    EXPECT_EQ(m.Edit2.Text, "10");
    EXPECT_TRUE(vt.errors.empty());
}

TEST_P(HitsInVirtualTime, SegmentSevenMeetsTheVesselAtDepth210)
{
    const SameMomentOrder& o = GetParam();
    VirtualTime vt(g);
    vt.order = o.order;
    vt.advance(14000);
    vt.click(m.Button3);
    vt.advance(o.underwaterHitAt - vt.now() - 1);
    EXPECT_EQ(m.Edit2.Text, "0");
    vt.advance(1);
    EXPECT_EQ(m.Edit2.Text, "20");
    EXPECT_TRUE(m.Image4.Visible);
    EXPECT_EQ((game::Point{m.Image4.Left, m.Image4.Top}), (game::Point{o.vesselLeft, 190}));
    // With the targets first, the flight's eighth tick is due at 22 s too, but the hit has already
    // switched its timer off, so segment 8 is not drawn.
    EXPECT_EQ(host.polylines.size(), 7u);
    EXPECT_EQ((game::Point{t.TorpedoX, t.TorpedoY}), (game::Point{0, 0}));
    EXPECT_FALSE(m.Timer1.Enabled);
    EXPECT_TRUE(m.Button3.Enabled);
    vt.advance(10000);
    EXPECT_EQ(host.polylines.size(), 7u) << "no segment after the hit";
    EXPECT_EQ(m.Edit2.Text, "20");
    EXPECT_TRUE(vt.errors.empty());
}

// Launch at 3 s: segment 11 is drawn at 14 s. Flight first: the ship's 14th tick tests it
// at Left 260. Targets first: the 14th tick still sees segment 10, the 15th tests
// segment 11 at Left 280.
// Launch at 14 s: segment 7 is drawn at 21 s. Flight first: the vessel's 21st tick (depth
// 210) tests it at Left 250. Targets first: the 22nd tick (depth 210) at Left 265.
INSTANTIATE_TEST_SUITE_P(Orders, HitsInVirtualTime,
                         ::testing::Values(SameMomentOrder{"FlightFirst", {0, 1, 2, 3}, 14000, 260, 21000, 250},
                                           SameMomentOrder{"TargetsFirst", {1, 2, 3, 0}, 15000, 280, 22000, 265}),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
