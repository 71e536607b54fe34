// The scene as built from the layout.
#include "fake_host.h"
#include "game/game.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// Checks the scene as a new game leaves it. The tests read the start values, walk each window's
// elements in stored order, and work out the order in which the Tab key reaches the controls of
// Panel2. Each test builds its own game, so nothing carries over from one to the next.
TEST(Scene, StartState)
{
    testing_support::FakeHost host;
    game::Game g(host);
    const auto& m = g.scene.main;
    EXPECT_EQ(g.scene.torpedo, game::TorpedoVariables{});
    EXPECT_EQ(m.Edit1.Text, "Edit1");
    EXPECT_EQ(m.Label2.Caption, "0");
    EXPECT_EQ(m.Edit2.Text, "0");
    EXPECT_FALSE(m.Timer1.Enabled);
    EXPECT_TRUE(m.Timer2.Enabled && m.Timer3.Enabled && m.Timer4.Enabled);
    for (const game::SceneElement* t : {&m.Timer1, &m.Timer2, &m.Timer3, &m.Timer4})
        EXPECT_EQ(t->Interval, 1000u) << t->Name;
    EXPECT_FALSE(m.Image2.Visible);
    EXPECT_FALSE(m.Image4.Visible);
    EXPECT_EQ(m.Image3.Left, -50);
    EXPECT_EQ(m.Bevel1.Left, 295);
    EXPECT_FALSE(m.MainForm.Visible);
    EXPECT_FALSE(g.scene.result.Form1.Visible);
    EXPECT_EQ(g.scene.result.Label1.Caption, game::LostText);
}

TEST(Scene, StoredOrderPutsParentsBeforeChildren)
{
    testing_support::FakeHost host;
    game::Game g(host);
    auto check = [](auto stored) {
        // Each call starts with an empty set, since both windows have a Button1. An element with
        // an empty Parent needs nothing before it; insert reports false for a repeated name.
        std::set<std::string> seen;
        for (const game::SceneElement* e : stored) {
            if (!e->Parent.empty()) {
                EXPECT_TRUE(seen.contains(e->Parent)) << e->Name << " comes before " << e->Parent;
            }
            EXPECT_TRUE(seen.insert(e->Name).second) << e->Name << " twice";
        }
    };
    check(g.scene.main.stored());
    check(g.scene.result.stored());
}

TEST(Scene, FocusOrderOfTheMainWindow)
{
    testing_support::FakeHost host;
    game::Game g(host);
    std::vector<std::pair<int, std::string>> order;
    for (const game::SceneElement* e : g.scene.main.stored())
        if (e->TabStop && e->Visible && e->Parent == "Panel2")
            order.emplace_back(e->TabOrder, e->Name);
    // Pairs sort by TabOrder first, and by name where two are equal.
    std::sort(order.begin(), order.end());
    std::vector<std::string> names;
    for (auto& [tab, name] : order)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Button1", "Button3", "Button2", "Edit2"}));
}

} // namespace
