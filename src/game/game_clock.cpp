// The game clock and the result window's two buttons.
#include "game/convert.h"
#include "game/game.h"

namespace game {
namespace {
constexpr int WinningScore = 50;
} // namespace

void Timer4Timer(Game& g)
{
    auto& m = g.scene.main;
    auto& r = g.scene.result;
    // The caption itself is the tick counter. Text that is not an integer throws here, before
    // anything has changed.
    m.Label2.Caption = IntToStr(StrToInt(m.Label2.Caption) + 1);
    // The tick that turns 99 into 100 goes on to end the game.
    if (StrToInt(m.Label2.Caption) < GameLength)
        return;
    r.Form1.Visible = true;
    r.Label1.Caption = StrToInt(m.Edit2.Text) >= WinningScore ? WonText : LostText;
    m.MainForm.Visible = false;
    m.Timer4.Enabled = false;
}

namespace Form1 {

void Button1Click(Game& g)
{
    auto& m = g.scene.main;
    // Zeroing the caption restarts the count, so the new game gets its full 100 ticks once Timer4,
    // stopped at the end of the last one, runs again.
    m.Label2.Caption = IntToStr(0);
    m.Edit2.Text = IntToStr(0);
    m.Timer4.Enabled = true;
    g.scene.result.Form1.Visible = false;
    m.MainForm.Visible = true;
}

void Button2Click(Game& g)
{
    g.scene.result.Form1.Visible = false;
    g.host.closeMainWindow();
}

} // namespace Form1
} // namespace game
