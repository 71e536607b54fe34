// The game: the scene, its host, and every handler of both windows, named as the
// layout binds them.
#pragma once

#include "game/host.h"
#include "game/scene.h"

namespace game {

// A game lasts this many clock ticks.
inline constexpr int GameLength = 100;
// The aim marker: where it flies straight up, and its ends.
inline constexpr std::int32_t AimCentre = 295;
inline constexpr std::int32_t AimLeftEnd = 10;
inline constexpr std::int32_t AimRightEnd = 585;

struct Game {
    explicit Game(Host& h) : host(h) {}
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    Scene scene;
    Host& host;
};

// Main window (TMainForm).
void FormCreate(Game& g);
void Button1Click(Game& g); // aim-left step
void Button2Click(Game& g); // aim-right step
void Button3Click(Game& g); // launch
void Button1KeyPress(Game& g, char32_t key);
void Button2KeyPress(Game& g, char32_t key);
void Button3KeyPress(Game& g, char32_t key); // "ПУСК" aims like every other focus holder
void Edit2KeyPress(Game& g, char32_t key);
void FormKeyPress(Game& g, char32_t key);
void Button1KeyDown(Game& g, std::uint16_t key, ShiftState shift);
void Button2KeyDown(Game& g, std::uint16_t key, ShiftState shift);
void Edit2KeyDown(Game& g, std::uint16_t key, ShiftState shift);
void Timer1Timer(Game& g); // torpedo flight
void Timer2Timer(Game& g); // surface ship, then the music loop check
void Timer3Timer(Game& g); // underwater vessel
void Timer4Timer(Game& g); // game clock
void MediaPlayer1Notify(Game& g);

// Result window (TForm1).
namespace Form1 {
void Button1Click(Game& g); // "Да": a new game
void Button2Click(Game& g); // "Нет": quit
} // namespace Form1

// A flight's ticks: the head passes above the surface band at the last.
inline constexpr int FlightTicks = 12;
// Where the head is after `ticks` flight ticks with the marker held at `aim`.
Point headAfter(std::int32_t aim, int ticks);
// The aiming rule: a launch now, or a restart of the flight now, hits the ship (or the
// vessel, if it then cruises at its upper depth) with the marker where it is.
bool shipInReach(const Scene& s);
bool vesselInReach(const Scene& s);
// Only at its upper depth can the vessel be hit.
bool vesselAtUpperDepth(const Scene& s);

// Sound cues shared by several handlers.
void playCue(SoundPlayer& player, const char* fileName);
void musicLoopCheck(Game& g);

} // namespace game
