// Long play in virtual time: thousands of games of random clicks in one run of the
// program, with the rules' invariants checked after every handler.
#include "fake_host.h"
#include "game/convert.h"
#include "game/game.h"
#include "virtual_time.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

// The first invariant of the rules that the scene breaks, or "" when it keeps them all.
// A shown ship or explosion of it stands on the ship's 20-pixel steps from the left edge; a
// shown vessel or explosion of it on the vessel's 15-pixel steps from -50, at its depths.
std::string brokenInvariant(const game::TMainForm& m)
{
    if (m.Button3.Enabled == m.Timer1.Enabled)
        return "\"ПУСК\" is enabled while a torpedo flies, or disabled while none does";
    const int score = game::StrToInt(m.Edit2.Text), clock = game::StrToInt(m.Label2.Caption);
    if (score < 0 || score % 10 != 0)
        return "score " + m.Edit2.Text;
    if (clock < 0 || clock > 100)
        return "clock " + m.Label2.Caption;
    for (const game::SceneElement* ship : {&m.Image1, &m.Image2})
        if (ship->Visible && (ship->Left % 20 != 0 || ship->Left < 0 || ship->Left > m.Panel1.Width + 20))
            return ship->Name + " off its track at " + std::to_string(ship->Left);
    for (const game::SceneElement* vessel : {&m.Image3, &m.Image4})
        if (vessel->Visible &&
            ((vessel->Left + 50) % 15 != 0 || vessel->Left < -50 || vessel->Left > m.Panel1.Width + 15))
            return vessel->Name + " off its track at " + std::to_string(vessel->Left);
    if (m.Image1.Top != 164 || (m.Image2.Visible && m.Image2.Top != 140) ||
        (m.Image3.Top != 210 && m.Image3.Top != 235) ||
        (m.Image4.Visible && m.Image4.Top != 190 && m.Image4.Top != 215))
        return "a picture off its depth";
    return "";
}

TEST(Soak, TenThousandGamesKeepTheRulesInvariants)
{
    testing_support::FakeHost host;
    game::Game g(host);
    testing_support::VirtualTime time(g);
    std::mt19937 inputs(12345);
    auto& m = g.scene.main;
    std::string broken;
    time.afterEach = [&] {
        if (broken.empty())
            broken = brokenInvariant(m);
    };
    m.MainForm.Visible = true; // as start-up shows it
    for (int gameNo = 1; gameNo <= 10'000 && broken.empty(); ++gameNo) {
        while (m.MainForm.Visible) {
            switch (inputs() % 8) {
            case 0:
                time.click(m.Button3);
                break;
            case 1:
                time.click(m.Button1);
                break;
            case 2:
                time.click(m.Button2);
                break;
            default:
                break;
            }
            time.advance(1000);
            host.log.clear();
            host.polylines.clear();
        }
        ASSERT_EQ(m.Label2.Caption, "100");
        ASSERT_TRUE(g.scene.result.Form1.Visible);
        time.click(g.scene.result.Button1); // "Да"
        ASSERT_EQ(m.Label2.Caption, "0");
        ASSERT_EQ(m.Edit2.Text, "0");
    }
    EXPECT_EQ(broken, "");
    EXPECT_TRUE(time.errors.empty());
}

} // namespace
