// The scene: both windows as typed element records, the torpedo variables and the
// random source. Most of the game state lives in element properties.
#pragma once

#include "game/random.h"

#include <array>
#include <cstdint>
#include <string>

namespace game {

struct Game;

enum class Kind : std::uint8_t { Window, Panel, Picture, BevelLine, Label, EditField, Button, Timer, SoundPlayer };

enum class SystemColor : std::uint8_t { None, BtnFace, BtnShadow, BtnHighlight, Window, WindowText };

struct Color {
    std::uint8_t r = 0, g = 0, b = 0;
    SystemColor system = SystemColor::None; // when set, the desktop decides the colour

    friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color clNavy{0, 0, 128};
inline constexpr Color clBlue{0, 0, 255};
inline constexpr Color clRed{255, 0, 0};
inline constexpr Color clBtnFace{0, 0, 0, SystemColor::BtnFace};
inline constexpr Color clWindowText{0, 0, 0, SystemColor::WindowText};

struct Font {
    std::string Name = "MS Sans Serif";
    int Height = -11; // character height without internal leading, in pixels
    bool Bold = false;
    Color color = clWindowText;

    friend bool operator==(const Font&, const Font&) = default;
};

struct ShiftState {
    bool shift = false, ctrl = false, alt = false;
};

// Virtual-key codes the handlers compare.
inline constexpr std::uint16_t VK_RETURN = 13;
inline constexpr std::uint16_t VK_UP = 38;

using Handler = void (*)(Game&);
using KeyDownHandler = void (*)(Game&, std::uint16_t key, ShiftState);
using KeyPressHandler = void (*)(Game&, char32_t key);

struct Handlers {
    Handler OnClick = nullptr;
    Handler OnTimer = nullptr;
    Handler OnNotify = nullptr;
    Handler OnCreate = nullptr;
    KeyDownHandler OnKeyDown = nullptr;
    KeyPressHandler OnKeyPress = nullptr;

    friend bool operator==(const Handlers&, const Handlers&) = default;
};

enum class DeviceType : std::uint8_t { AutoSelect, WaveAudio };

struct SceneElement {
    std::string Name;
    Kind kind = Kind::Window;
    std::string Parent; // window or panel; empty for windows and timers
    // For windows: screen position and outer size. For timers: the editor's place only.
    std::int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    bool Visible = true;
    bool Enabled = true;
    std::string Caption; // UTF-8
    std::string Text;    // UTF-8
    Color color = clBtnFace;
    Font font;
    bool ParentFont = true;
    int TabOrder = -1; // -1: not in any focus order
    bool TabStop = false;
    bool ReadOnly = false;
    int Bitmap = 0;             // pictures: 1 to 4
    std::uint32_t Interval = 0; // timers, milliseconds
    DeviceType deviceType = DeviceType::AutoSelect;
    bool HasMinimizeMaximize = true; // windows' title-bar buttons besides the system menu
    bool ScrollBarsVisible = true;   // windows
    Handlers on;

    friend bool operator==(const SceneElement&, const SceneElement&) = default;
};

class TMainForm {
public:
    TMainForm();

    SceneElement MainForm;
    SceneElement Panel1, Bevel1, Timer1, Timer2, Image1, Image2, Panel2, Edit2, Label1, Button3, Button2, Button1,
        MediaPlayer1, Image3, Timer3, Image4, Edit1, MediaPlayer2, Label2, Timer4;

    // Layout order: parents before children, later elements on top within a parent.
    std::array<SceneElement*, 21> stored()
    {
        return {&MainForm, &Image3,  &Image4,       &Panel1, &Bevel1, &Image1, &Image2,
                &Label2,   &Edit1,   &MediaPlayer2, &Panel2, &Label1, &Edit2,  &Button3,
                &Button2,  &Button1, &MediaPlayer1, &Timer1, &Timer2, &Timer3, &Timer4};
    }
    std::array<const SceneElement*, 21> stored() const;
};

class TForm1 {
public:
    TForm1();

    SceneElement Form1;
    SceneElement Button1, Button2, Label1;

    std::array<SceneElement*, 4> stored() { return {&Form1, &Label1, &Button1, &Button2}; }
    std::array<const SceneElement*, 4> stored() const;
};

inline constexpr const char* WonText = "Вы выиграли, будете продолжать?";
inline constexpr const char* LostText = "Вы проиграли, начнете новую игру?";

// Zero at start; never reset as a group.
struct TorpedoVariables {
    std::int32_t StepSize = 0;
    std::int32_t TrailX = 0;
    std::int32_t TrailY = 0;
    std::int32_t TorpedoX = 0;
    std::int32_t TorpedoY = 0;
    double TorpedoXReal = 0.0;

    friend bool operator==(const TorpedoVariables&, const TorpedoVariables&) = default;
};

struct Scene {
    TMainForm main;
    TForm1 result;
    TorpedoVariables torpedo;
    Random random;
};

} // namespace game
