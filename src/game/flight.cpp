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
constexpr std::int32_t AimCentre = 295;
constexpr double DriftDivisor = 163.0;
} // namespace

void Button3Click(Game& g)
{
    auto& m = g.scene.main;
    auto& t = g.scene.torpedo;
    m.Timer1.Enabled = true; // an enabled timer keeps its period
    t.StepSize = FirstStep;
    t.TrailX = LaunchX;
    t.TrailY = LaunchY;
    m.Button3.Enabled = false;
    playCue(g.host.player(PlayerId::MediaPlayer1), "Fire5c.wav");
}

void Timer1Timer(Game& g)
{
    auto& m = g.scene.main;
    auto& t = g.scene.torpedo;
    g.host.refreshMainWindow();
    if (t.TrailY < StopLine) {
        m.Timer1.Enabled = false;
        m.Button3.Enabled = true;
        return;
    }
    t.TorpedoY = t.TrailY - t.StepSize;
    // Evaluated left to right; the aim is read afresh so a moved marker bends the flight.
    const double drift = static_cast<double>(m.Bevel1.Left - AimCentre) / DriftDivisor * t.StepSize;
    if (t.StepSize == FirstStep)
        t.TorpedoXReal = std::trunc(drift + LaunchX);
    else
        t.TorpedoXReal = std::trunc(drift + LaunchX + static_cast<double>(t.TorpedoX - LaunchX));
    m.Edit1.Text = FloatToStr(t.TorpedoXReal);
    t.TorpedoX = StrToInt(m.Edit1.Text);
    g.host.setPenColor(clRed);
    const Point segment[] = {{t.TrailX, t.TrailY}, {t.TorpedoX, t.TorpedoY}};
    g.host.polyline(segment);
    t.TrailX = t.TorpedoX;
    t.TrailY = t.TorpedoY;
    t.StepSize -= 1;
}

} // namespace game
