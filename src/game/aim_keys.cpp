// The aim marker and the key handlers bound to it and to the launch.
#include "game/game.h"

namespace game {
namespace {
constexpr std::int32_t AimStep = 5;

// "6" and "4" are tested separately, as two steps.
void aimByCharacter(Game& g, char32_t key)
{
    if (key == U'6')
        Button2Click(g);
    if (key == U'4')
        Button1Click(g);
}
} // namespace

// The ends are tested for equality: every reachable position lies on the grid of 5
// through 295.
void Button1Click(Game& g)
{
    auto& aim = g.scene.main.Bevel1.Left;
    aim = aim == AimLeftEnd ? AimLeftEnd : aim - AimStep;
}

void Button2Click(Game& g)
{
    auto& aim = g.scene.main.Bevel1.Left;
    aim = aim == AimRightEnd ? AimRightEnd : aim + AimStep;
}

void Button1KeyPress(Game& g, char32_t key)
{
    aimByCharacter(g, key);
}
void Button2KeyPress(Game& g, char32_t key)
{
    aimByCharacter(g, key);
}
void Button3KeyPress(Game& g, char32_t key)
{
    aimByCharacter(g, key);
}
void Edit2KeyPress(Game& g, char32_t key)
{
    aimByCharacter(g, key);
}
void FormKeyPress(Game& g, char32_t key)
{
    aimByCharacter(g, key);
}

void Button1KeyDown(Game& g, std::uint16_t key, ShiftState)
{
    if (key == VK_RETURN)
        Button3Click(g);
}

void Button2KeyDown(Game& g, std::uint16_t key, ShiftState)
{
    if (key == VK_RETURN)
        Button3Click(g);
}

void Edit2KeyDown(Game& g, std::uint16_t key, ShiftState)
{
    if (key == VK_UP)
        Button3Click(g);
}

} // namespace game
