// The layout of both windows: every stored value, and the defaults of each kind where
// the layout stores none.
#include "game/convert.h"
#include "game/game.h"
#include "game/scene.h"

namespace game {
namespace {

// Starts from the SceneElement member defaults and changes only what the kind needs, so the
// constructors below state just the differences. Parent is a name, not a pointer: it must match
// the Name of a record in the same window.
SceneElement element(Kind kind, const char* name, const char* parent, std::int32_t left, std::int32_t top,
                     std::int32_t width, std::int32_t height)
{
    SceneElement e;
    e.Name = name;
    e.kind = kind;
    e.Parent = parent;
    e.Left = left;
    e.Top = top;
    e.Width = width;
    e.Height = height;
    switch (kind) {
    case Kind::Window:
        e.Visible = false; // shown by the program, never by being built
        break;
    case Kind::EditField:
    case Kind::Button:
        // Sound players get a TabOrder below but keep TabStop false.
        e.TabStop = true;
        break;
    case Kind::Timer:
        e.Interval = 1000;
        break;
    default:
        break;
    }
    return e;
}

// Enabled keeps its default of true, so a timer that must wait is switched off after this call, as
// Timer1 is.
SceneElement timer(const char* name, std::int32_t designLeft, std::int32_t designTop, Handler onTimer)
{
    SceneElement e = element(Kind::Timer, name, "", designLeft, designTop, 0, 0);
    e.on.OnTimer = onTimer;
    return e;
}

// Face and height stay at the Font defaults. ParentFont is true by default, so each user of this
// font clears it as well.
Font redFont(bool bold)
{
    Font f;
    f.Bold = bold;
    f.color = clRed;
    return f;
}

} // namespace

TMainForm::TMainForm()
{
    MainForm = element(Kind::Window, "MainForm", "", 32, 8, 605, 455);
    MainForm.Caption = "Кварнбол";
    MainForm.color = clNavy;
    MainForm.ScrollBarsVisible = false;
    MainForm.on.OnCreate = FormCreate;
    MainForm.on.OnKeyPress = FormKeyPress;

    // Left -50 with width 50 puts the right edge at 0, just outside the window, and equals
    // VesselRestart in targets.cpp. Top 210 is the upper depth there, so vesselAtUpperDepth is
    // true before the first tick.
    Image3 = element(Kind::Picture, "Image3", "MainForm", -50, 210, 50, 25);
    Image3.Bitmap = 3;
    Image4 = element(Kind::Picture, "Image4", "MainForm", 92, 208, 50, 50);
    Image4.Bitmap = 4;
    Image4.Visible = false;

    // The size is part of the rules: Timer2Timer tests hits within 5 of Height (184 to 194) and
    // sends Image1 back to 0 once its Left exceeds Width, at 600 with steps of 20.
    Panel1 = element(Kind::Panel, "Panel1", "MainForm", -14, -8, 593, 189);
    Panel1.color = clBlue;
    Panel1.TabOrder = 0;
    // Left is the aim: the reach tests start the torpedo's path from it, and aimWords measures it
    // against AimCentre.
    Bevel1 = element(Kind::BevelLine, "Bevel1", "Panel1", 295, 144, 2, 46);
    Image1 = element(Kind::Picture, "Image1", "Panel1", 0, 164, 50, 25);
    Image1.Bitmap = 1;
    // On a hit Timer2Timer sets Left from Image1 before showing this picture; Top stays as stored
    // here.
    Image2 = element(Kind::Picture, "Image2", "Panel1", 272, 140, 50, 50);
    Image2.Bitmap = 2;
    Image2.Visible = false;
    Label2 = element(Kind::Label, "Label2", "Panel1", 16, 8, 6, 13);
    Label2.Caption = IntToStr(0);
    Label2.font = redFont(false);
    Label2.ParentFont = false;
    Edit1 = element(Kind::EditField, "Edit1", "Panel1", 64, 120, 121, 21);
    Edit1.Text = "Edit1";
    Edit1.Visible = false;
    Edit1.TabOrder = 0;
    MediaPlayer2 = element(Kind::SoundPlayer, "MediaPlayer2", "Panel1", 304, 24, 253, 30);
    MediaPlayer2.Visible = false;
    MediaPlayer2.TabOrder = 1;

    Panel2 = element(Kind::Panel, "Panel2", "MainForm", 0, 388, 597, 41);
    Panel2.TabOrder = 1;
    Label1 = element(Kind::Label, "Label1", "Panel2", 4, 24, 25, 13);
    Label1.Caption = "Очки";
    Edit2 = element(Kind::EditField, "Edit2", "Panel2", 32, 16, 61, 21);
    // The text is the score itself: addScore parses it and writes it back, "0" becoming "10", so
    // it must hold a number from the start.
    Edit2.Text = IntToStr(0);
    Edit2.ReadOnly = true;
    Edit2.TabOrder = 3;
    Edit2.on.OnKeyDown = Edit2KeyDown;
    Edit2.on.OnKeyPress = Edit2KeyPress;
    Button3 = element(Kind::Button, "Button3", "Panel2", 344, 8, 53, 25);
    Button3.Caption = "ПУСК";
    Button3.font = redFont(true);
    Button3.ParentFont = false;
    Button3.TabOrder = 1;
    Button3.on.OnClick = Button3Click;
    Button3.on.OnKeyPress = Button3KeyPress;
    Button2 = element(Kind::Button, "Button2", "Panel2", 292, 8, 53, 25);
    Button2.Caption = "Вправо";
    Button2.TabOrder = 2;
    Button2.on.OnClick = Button2Click;
    Button2.on.OnKeyDown = Button2KeyDown;
    Button2.on.OnKeyPress = Button2KeyPress;
    // Spans 244 to 297 and so overlaps Button2, which starts at 292. stored() lists Button1 later,
    // which puts it on top.
    Button1 = element(Kind::Button, "Button1", "Panel2", 244, 8, 53, 25);
    Button1.Caption = "Влево";
    Button1.TabOrder = 0;
    Button1.on.OnClick = Button1Click;
    Button1.on.OnKeyDown = Button1KeyDown;
    Button1.on.OnKeyPress = Button1KeyPress;

    MediaPlayer1 = element(Kind::SoundPlayer, "MediaPlayer1", "MainForm", 396, 356, 197, 30);
    MediaPlayer1.Visible = false;
    MediaPlayer1.TabOrder = 2;
    MediaPlayer1.deviceType = DeviceType::WaveAudio;
    MediaPlayer1.on.OnNotify = MediaPlayer1Notify;

    Timer1 = timer("Timer1", 4, 332, Timer1Timer);
    // Enabled doubles as the sign of a torpedo in flight, which Commentary reads, so it must be
    // off until a launch.
    Timer1.Enabled = false;
    Timer2 = timer("Timer2", 36, 332, Timer2Timer);
    Timer3 = timer("Timer3", 66, 336, Timer3Timer);
    Timer4 = timer("Timer4", 96, 328, Timer4Timer);
}

// Reuses the other overload so that the layout order is written once. Without the cast the call
// would pick this const version and recurse forever. Nothing is written through the cast.
std::array<const SceneElement*, 21> TMainForm::stored() const
{
    auto all = const_cast<TMainForm*>(this)->stored();
    std::array<const SceneElement*, 21> out{};
    for (std::size_t i = 0; i < all.size(); ++i)
        out[i] = all[i];
    return out;
}

// Label1, Button1 and Button2 are also names in the main window, so a name identifies an element
// only together with its window.
TForm1::TForm1()
{
    Form1 = element(Kind::Window, "Form1", "", 224, 119, 226, 102);
    Form1.Caption = "Итог";
    Form1.HasMinimizeMaximize = false;
    Label1 = element(Kind::Label, "Label1", "Form1", 16, 8, 182, 13);
    Label1.Caption = LostText;
    Button1 = element(Kind::Button, "Button1", "Form1", 16, 32, 75, 25);
    Button1.Caption = "Да";
    Button1.TabOrder = 0;
    // Lookup before :: skips data members, so Form1 here is not the element assigned above. The
    // qualifier keeps these handlers apart from the main window's Button1Click and Button2Click.
    Button1.on.OnClick = Form1::Button1Click;
    Button2 = element(Kind::Button, "Button2", "Form1", 120, 32, 75, 25);
    Button2.Caption = "Нет";
    Button2.TabOrder = 1;
    Button2.on.OnClick = Form1::Button2Click;
}

std::array<const SceneElement*, 4> TForm1::stored() const
{
    auto all = const_cast<TForm1*>(this)->stored();
    return {all[0], all[1], all[2], all[3]};
}

} // namespace game
