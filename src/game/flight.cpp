// Launch and torpedo flight.
#include "game/convert.h"
#include "game/game.h"

#include <cmath>

namespace game {
namespace {
constexpr std::int32_t LaunchX = 295;
constexpr std::int32_t LaunchY = 352;
constexpr std::int32_t FirstStep = 20;
constexpr std::int32_t StopLine = 180;
constexpr double DriftDivisor = 163.0;

// Evaluated left to right; the aim is read afresh at every tick so a moved marker bends
// the flight.
double nextHeadX(std::int32_t aim, std::int32_t stepSize, std::int32_t headX)
{
    // The division comes first, in double: aim 345 at step 20 gives 50 / 163 * 20 = 6.13.
    const double drift = static_cast<double>(aim - AimCentre) / DriftDivisor * stepSize;
    // The first tick ignores `headX`, because a launch does not reset TorpedoX and it still holds
    // the previous flight's end. Aim 345 gives 301.
    if (stepSize == FirstStep)
        return std::trunc(drift + LaunchX);
    // Each tick adds its drift to the already truncated head: from 301 at step 19, 5.83 + 301
    // becomes 306.
    return std::trunc(drift + LaunchX + static_cast<double>(headX - LaunchX));
}
} // namespace

Point headAfter(std::int32_t aim, int ticks)
{
    Point head{LaunchX, LaunchY};
    // Twelve ticks use steps 20 down to 9, 174 in all, so the head ends at y = 352 - 174 = 178.
    for (std::int32_t step = FirstStep; step > FirstStep - ticks; --step) {
        head.x = static_cast<std::int32_t>(nextHeadX(aim, step, head.x));
        head.y -= step;
    }
    return head;
}

void Button3Click(Game& g)
{
    auto& m = g.scene.main;
    auto& t = g.scene.torpedo;
    m.Timer1.Enabled = true; // an enabled timer keeps its period
    t.StepSize = FirstStep;
    t.TrailX = LaunchX;
    t.TrailY = LaunchY;
    m.Button3.Enabled = false;
    // The cue comes last, so a sound that fails to open leaves the flight already started.
    playCue(g.host.player(PlayerId::MediaPlayer1), "Fire5c.wav");
}

void Timer1Timer(Game& g)
{
    auto& m = g.scene.main;
    auto& t = g.scene.torpedo;
    g.host.refreshMainWindow();
    // After eleven moves TrailY is 187, so a twelfth follows; at 178 the thirteenth tick only ends
    // the flight and gives the launch button back.
    if (t.TrailY < StopLine) {
        m.Timer1.Enabled = false;
        m.Button3.Enabled = true;
        return;
    }
    t.TorpedoY = t.TrailY - t.StepSize;
    t.TorpedoXReal = nextHeadX(m.Bevel1.Left, t.StepSize, t.TorpedoX);
    m.Edit1.Text = FloatToStr(t.TorpedoXReal);
    // The text is a whole number, as nextHeadX truncates, so StrToInt accepts it.
    t.TorpedoX = StrToInt(m.Edit1.Text);
    g.host.setPenColor(clRed);
    const Point segment[] = {{t.TrailX, t.TrailY}, {t.TorpedoX, t.TorpedoY}};
    g.host.polyline(segment);
    t.TrailX = t.TorpedoX;
    t.TrailY = t.TorpedoY;
    t.StepSize -= 1;
}

} // namespace game
