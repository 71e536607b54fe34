// The aiming rule a player is given, with the marker left at the centre: fire at the ship
// when it shows at Left 40 or 60, at the vessel when it shows at Left 145 to 175. The
// head reaches the ship's band 11 ticks after launch and the vessel's box 7 ticks after,
// wherever in the second the launch falls.
#include "fake_host.h"
#include "game/game.h"
#include "virtual_time.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

using testing_support::FakeHost;
using testing_support::VirtualTime;

constexpr int Phases[] = {1, 500, 999}; // ms into the second at which the player fires

// Depth of the vessel after `ticks` underwater ticks, from a copy of the random source.
int depthAfter(game::Random random, int depth, int ticks)
{
    for (int i = 0; i < ticks; ++i) {
        const bool upper = random.below(2) == 0;
        const bool lower = random.below(2) == 1;
        depth = lower ? 235 : upper ? 210 : depth;
    }
    return depth;
}

TEST(AimRule, ShipIsHitWhenFiredAtLeft40Or60)
{
    for (int phase : Phases)
        for (int left = 0; left <= 600; left += 20) {
            SCOPED_TRACE("phase " + std::to_string(phase) + " ms, ship at " + std::to_string(left));
            FakeHost host;
            game::Game g(host);
            VirtualTime vt(g);
            vt.advance(phase);
            g.scene.main.Image1.Left = left;
            g.scene.main.Image3.Left = -50; // far from the torpedo's column at every tick
            vt.click(g.scene.main.Button3);
            vt.advance(13000);
            EXPECT_EQ(g.scene.main.Edit2.Text, left == 40 || left == 60 ? "10" : "0");
        }
}

TEST(AimRule, VesselIsHitWhenFiredAtLeft145To175AndItCruisesHigh)
{
    const std::set<int> inReach = {145, 160, 175};
    int hits = 0;
    for (int phase : Phases)
        for (int skipped = 0; skipped < 8; ++skipped)
            for (int left = -50; left <= 595; left += 15) {
                SCOPED_TRACE("phase " + std::to_string(phase) + " ms, random source moved on " +
                             std::to_string(skipped) + " ticks, vessel at " + std::to_string(left));
                FakeHost host;
                game::Game g(host);
                VirtualTime vt(g);
                for (int i = 0; i < 2 * skipped; ++i)
                    g.scene.random.below(2);
                vt.advance(phase);
                g.scene.main.Image3.Left = left;
                g.scene.main.Image1.Left = 300; // beyond the torpedo's column when it reaches the band
                const bool high = depthAfter(g.scene.random, g.scene.main.Image3.Top, 8) == 210;
                vt.click(g.scene.main.Button3);
                vt.advance(13000);
                const bool hit = g.scene.main.Edit2.Text == "20";
                EXPECT_EQ(hit, high && inReach.contains(left));
                hits += hit;
            }
    EXPECT_GT(hits, 0);
}

// The marker at `aim`, a flight on its way for 3 s when the launch is to `restart` it, and
// the clock `phase` ms into a second.
void beforeLaunch(game::Game& g, VirtualTime& vt, int aim, bool restart, int phase)
{
    auto& m = g.scene.main;
    m.Bevel1.Left = aim;
    if (restart) {
        vt.click(m.Button3);
        vt.advance(3000);
    }
    vt.advance(phase);
}

// The rule as the game speaks it to a player who cannot see: wherever the marker stands,
// a launch while the ship is said to be in reach hits it, whether it starts a flight or
// restarts one. From the centre rightwards every marker position has such a moment; far
// to the left the head crosses the band left of where the ship comes in.
TEST(AimRule, ShipInReachMeansALaunchNowHits)
{
    for (int aim : {10, 100, 200, 295, 400, 500, 585})
        for (bool restart : {false, true}) {
            int inReach = 0;
            for (int phase : Phases)
                for (int left = 0; left <= 600; left += 20) {
                    SCOPED_TRACE("aim " + std::to_string(aim) + (restart ? ", restart" : ", fresh") + ", phase " +
                                 std::to_string(phase) + " ms, ship at " + std::to_string(left));
                    FakeHost host;
                    game::Game g(host);
                    VirtualTime vt(g);
                    auto& m = g.scene.main;
                    beforeLaunch(g, vt, aim, restart, phase);
                    m.Image1.Left = left;
                    m.Image3.Visible = false;
                    m.Image3.Left = 600; // out of the torpedo's way for the whole flight
                    if (!game::shipInReach(g.scene))
                        continue;
                    ++inReach;
                    vt.click(m.Button3);
                    vt.advance(13000);
                    EXPECT_EQ(m.Edit2.Text, "10");
                }
            if (aim >= 295) {
                EXPECT_GT(inReach, 0) << "aim " << aim;
            }
        }
}

TEST(AimRule, VesselInReachMeansALaunchNowHitsWhenItCruisesHigh)
{
    int hits = 0;
    for (int aim : {100, 295, 500})
        for (bool restart : {false, true})
            for (int phase : Phases)
                for (int left = -50; left <= 595; left += 15) {
                    SCOPED_TRACE("aim " + std::to_string(aim) + (restart ? ", restart" : ", fresh") + ", phase " +
                                 std::to_string(phase) + " ms, vessel at " + std::to_string(left));
                    FakeHost host;
                    game::Game g(host);
                    VirtualTime vt(g);
                    auto& m = g.scene.main;
                    beforeLaunch(g, vt, aim, restart, phase);
                    m.Image3.Left = left;
                    m.Image1.Visible = false;
                    m.Image1.Left = 600; // gone round only after the flight
                    if (!game::vesselInReach(g.scene))
                        continue;
                    const bool high = depthAfter(g.scene.random, m.Image3.Top, 8) == 210;
                    vt.click(m.Button3);
                    vt.advance(13000);
                    const bool hit = m.Edit2.Text == "20";
                    hits += hit;
                    EXPECT_TRUE(hit || !high);
                }
    EXPECT_GT(hits, 0);
}

} // namespace
