// A host that records what the rules ask of it, with sound players that keep the
// players' rules and fail on demand.
#pragma once

#include "game/error.h"
#include "game/game.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace testing_support {

// Imitates a media player without sound: a failed open leaves it closed, and commands that need a
// device throw until an open succeeds. Accepted calls go to a log that the owner supplies and that
// must outlive the player.
class FakePlayer final : public game::SoundPlayer {
public:
    FakePlayer(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}

    // Files whose open fails with the given description.
    std::set<std::string> missing;
    std::int64_t mediaLength = 1000;
    std::int64_t pos = 0;
    bool playing = false;

    void setFileName(const std::string& name) override
    {
        fileName_ = name;
        log_.push_back(name_ + ".FileName " + name);
    }
    void open() override
    {
        log_.push_back(name_ + ".open " + fileName_);
        // Closed before the check, so a failed reopening does not leave the former sound open. The
        // attempt is already logged by then.
        open_ = false;
        playing = false;
        if (missing.contains(fileName_))
            throw game::GameError("Cannot open " + fileName_);
        open_ = true;
        pos = 0;
    }
    void play() override
    {
        // Checked before logging: a refused command leaves no entry.
        need();
        log_.push_back(name_ + ".play");
        // Play at the end starts over: with the default length, position 1000 becomes 0. Elsewhere
        // it goes on from where it was.
        if (pos == mediaLength)
            pos = 0;
        playing = true;
    }
    void stop() override
    {
        need();
        log_.push_back(name_ + ".stop");
        playing = false;
    }
    void back() override
    {
        need();
        log_.push_back(name_ + ".back");
    }
    // Never throws, unlike length(): a closed player is at 0, whatever pos still holds.
    std::int64_t position() override { return open_ ? pos : 0; }
    std::int64_t length() override
    {
        need();
        return mediaLength;
    }
    bool isOpen() const override { return open_; }
    // The sound played to its end.
    void finish()
    {
        // Not logged, since no caller asked for it; the player stays open, so play() can restart
        // it.
        pos = mediaLength;
        playing = false;
    }

private:
    void need() const
    {
        if (!open_)
            throw game::GameError("No MCI device open");
    }
    std::string name_;
    std::vector<std::string>& log_;
    std::string fileName_;
    bool open_ = false;
};

class FakeHost final : public game::Host {
public:
    // Declared before the players, which keep a reference to it, so it is destroyed after them.
    // Sharing it shows the order of calls across both players and the window.
    std::vector<std::string> log;
    FakePlayer effects{"MediaPlayer1", log};
    FakePlayer music{"MediaPlayer2", log};
    std::vector<std::vector<game::Point>> polylines;
    game::Color pen;
    int refreshes = 0;
    bool closed = false;
    // Called at each refresh, to look at the scene at that moment.
    std::function<void()> onRefresh;

    void refreshMainWindow() override
    {
        ++refreshes;
        log.push_back("refresh");
        // Called after the entry is logged, so the callback already finds this refresh in the log
        // and the count.
        if (onRefresh)
            onRefresh();
    }
    void setPenColor(game::Color color) override { pen = color; }
    void polyline(std::span<const game::Point> points) override
    {
        // Copied, because a span does not own its points.
        polylines.emplace_back(points.begin(), points.end());
        log.push_back("polyline");
    }
    void closeMainWindow() override
    {
        closed = true;
        log.push_back("close MainForm");
    }
    game::SoundPlayer& player(game::PlayerId id) override
    {
        return id == game::PlayerId::MediaPlayer1 ? static_cast<game::SoundPlayer&>(effects) : music;
    }
};

} // namespace testing_support
