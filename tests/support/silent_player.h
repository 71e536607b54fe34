// A sound player with nothing to play: opens succeed, and it keeps the players' rules on
// what needs an open player.
#pragma once

#include "game/error.h"
#include "game/host.h"

namespace testing_support {

class SilentPlayer final : public game::SoundPlayer {
public:
    void setFileName(const std::string& name) override { fileName_ = name; }
    void open() override { open_ = true; }
    void play() override { need(); }
    void stop() override { need(); }
    void back() override { need(); }
    std::int64_t position() override { return 0; }
    std::int64_t length() override
    {
        need();
        return 0;
    }
    bool isOpen() const override { return open_; }

private:
    void need() const
    {
        if (!open_)
            throw game::GameError("No MCI device open");
    }
    std::string fileName_;
    bool open_ = false;
};

} // namespace testing_support
