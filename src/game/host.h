// What the rules need from the program around them: the main window's drawing surface,
// closing the main window, and the two sound players.
#pragma once

#include "game/scene.h"

#include <cstdint>
#include <span>
#include <string>

namespace game {

struct Point {
    std::int32_t x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// A media player. Every operation but setFileName, open, position and isOpen needs an
// open player and otherwise throws GameError "No MCI device open". A failed open leaves
// the player closed and throws with the sound service's description.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void setFileName(const std::string& name) = 0;
    virtual void open() = 0;
    // Rewinds first when the position equals the length; returns at once.
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual void back() = 0;
    virtual std::int64_t position() = 0; // milliseconds; never fails
    virtual std::int64_t length() = 0;   // milliseconds
    virtual bool isOpen() const = 0;
};

enum class PlayerId : std::uint8_t { MediaPlayer1, MediaPlayer2 };

class Host {
public:
    virtual ~Host() = default;
    // Repaints the main window's own surface at once, wiping the lines drawn on it.
    virtual void refreshMainWindow() = 0;
    virtual void setPenColor(Color color) = 0;
    // One-pixel lines through the points; the last point itself is not coloured.
    virtual void polyline(std::span<const Point> points) = 0;
    // Ends the program once the running handler returns.
    virtual void closeMainWindow() = 0;
    virtual SoundPlayer& player(PlayerId id) = 0;
};

} // namespace game
