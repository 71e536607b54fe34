// The surface ship and the underwater vessel: movement, hit tests and scoring. Hit tests
// compare stored parent-relative values with the head's window coordinates as they are.
#include "game/convert.h"
#include "game/game.h"

namespace game {
namespace {
constexpr int SurfaceBand = 5;
constexpr int SurfacePoints = 10;
constexpr int UnderwaterPoints = 20;
constexpr std::int32_t ShipStep = 20;
constexpr std::int32_t VesselStep = 15;
constexpr std::int32_t VesselRestart = -50;
constexpr std::int32_t ShallowDepth = 210;
constexpr std::int32_t DeepDepth = 235;
constexpr std::int32_t BoxTopOffset = 15;
constexpr std::int32_t ExplosionRaise = 20;

void addScore(SceneElement& score, int points)
{
    score.Text = IntToStr(StrToInt(score.Text) + points);
}

// Whether a launch now meets a target whose hit box spans rows top..bottom and which
// moves `step` a tick from `left` on. The target moves 0 or 1 more times before the
// head's tick than the flight has ticks, as a fresh flight's timer starts a full period
// and a restarted one keeps its phase: both places must lie across the head's column.
bool inReach(const Scene& s, std::int32_t left, std::int32_t step, std::int32_t width, std::int32_t top,
             std::int32_t bottom)
{
    for (int ticks = 1; ticks <= FlightTicks; ++ticks) {
        const Point head = headAfter(s.main.Bevel1.Left, ticks);
        if (head.y > bottom || head.y < top)
            continue;
        for (const std::int32_t at : {left + step * (ticks - 1), left + step * ticks})
            if (!(at < head.x && head.x < at + width))
                return false;
        return true;
    }
    return false;
}
} // namespace

bool shipInReach(const Scene& s)
{
    const auto& m = s.main;
    return m.Image1.Visible && inReach(s, m.Image1.Left, ShipStep, m.Image1.Width, m.Panel1.Height - SurfaceBand,
                                       m.Panel1.Height + SurfaceBand);
}

bool vesselAtUpperDepth(const Scene& s)
{
    return s.main.Image3.Top == ShallowDepth;
}

bool vesselInReach(const Scene& s)
{
    const auto& m = s.main;
    return m.Image3.Visible && inReach(s, m.Image3.Left, VesselStep, m.Image3.Width, ShallowDepth + BoxTopOffset,
                                       ShallowDepth + m.Image3.Height);
}

void Timer2Timer(Game& g)
{
    auto& m = g.scene.main;
    const auto& t = g.scene.torpedo;
    const bool hit = m.Image1.Left < t.TorpedoX && t.TorpedoX < m.Image1.Left + m.Image1.Width &&
                     t.TorpedoY <= m.Panel1.Height + SurfaceBand && t.TorpedoY >= m.Panel1.Height - SurfaceBand;
    if (hit) {
        m.Image1.Visible = false;
        m.Image2.Left = m.Image1.Left;
        m.Image2.Visible = true;
        addScore(m.Edit2, SurfacePoints);
        m.Image1.Left = 0;
        playCue(g.host.player(PlayerId::MediaPlayer1), "Hit6a.wav");
    } else {
        m.Image2.Visible = false;
        m.Image1.Visible = true;
        if (m.Image1.Left > m.Panel1.Width)
            m.Image1.Left = 0;
        else
            m.Image1.Left += ShipStep;
    }
    musicLoopCheck(g);
}

void Timer3Timer(Game& g)
{
    auto& m = g.scene.main;
    auto& t = g.scene.torpedo;
    // Both draws happen at every tick.
    if (g.scene.random.below(2) == 0)
        m.Image3.Top = ShallowDepth;
    if (g.scene.random.below(2) == 1)
        m.Image3.Top = DeepDepth;
    const bool hit = m.Image3.Left < t.TorpedoX && t.TorpedoX < m.Image3.Left + m.Image3.Width &&
                     t.TorpedoY <= m.Image3.Top + m.Image3.Height && t.TorpedoY >= m.Image3.Top + BoxTopOffset;
    if (hit) {
        m.Image3.Visible = false;
        m.Image4.Left = m.Image3.Left;
        m.Image4.Top = m.Image3.Top - ExplosionRaise;
        m.Image4.Visible = true;
        addScore(m.Edit2, UnderwaterPoints);
        m.Timer1.Enabled = false;
        m.Button3.Enabled = true;
        g.host.refreshMainWindow();
        m.Image3.Left = VesselRestart;
        playCue(g.host.player(PlayerId::MediaPlayer1), "Hit6a.wav");
        t.TorpedoX = 0;
        t.TorpedoY = 0;
    } else {
        m.Image4.Visible = false;
        m.Image3.Visible = true;
        if (m.Image3.Left > m.Panel1.Width)
            m.Image3.Left = VesselRestart;
        else
            m.Image3.Left += VesselStep;
    }
}

} // namespace game
