// Long play in virtual time: thousands of games in one run of the program, with the heap
// flat once warmed up.
#include "fake_host.h"
#include "game/game.h"
#include "heap.h"
#include "virtual_time.h"

#include <gtest/gtest.h>
#include <random>

namespace {

using testing_support::heapInUse;

TEST(Soak, TenThousandGamesKeepTheHeapFlat)
{
    testing_support::FakeHost host;
    game::Game g(host);
    testing_support::VirtualTime time(g);
    std::mt19937 inputs(12345);
    auto& m = g.scene.main;
    std::size_t warm = 0;
    m.MainForm.Visible = true; // as start-up shows it
    for (int gameNo = 1; gameNo <= 10'000; ++gameNo) {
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
        ASSERT_GE(m.Bevel1.Left, 10);
        ASSERT_LE(m.Bevel1.Left, 585);
        if (gameNo == 1'000)
            warm = heapInUse();
    }
    EXPECT_TRUE(time.errors.empty());
    const std::size_t end = heapInUse();
    EXPECT_LT(end > warm ? end - warm : 0, std::size_t{1} << 20) << "heap grew from " << warm << " to " << end;
}

} // namespace
