// A sound player of the game over a sound output: open, play with the rewind rule, stop,
// step back, position and length, and end notices delivered on the host's loop.
#pragma once

#include "game/host.h"
#include "sound/sound_output.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace sound {

// Asks the host's loop to call deliver() soon; called on the sound's threads, the audio
// thread included, so it must not allocate, lock or throw.
using Wake = std::function<void()>;

class MediaPlayer final : public game::SoundPlayer {
public:
    // The output must outlive the player.
    MediaPlayer(SoundOutput& output, Wake wake);
    ~MediaPlayer() override;
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    // Runs in deliver() once for each sound that played to its end. Sounds cut short by stop
    // or open bring none, and neither does a sound whose notice was still waiting when the
    // next open, stop or play came: that notice would stop the newer sound.
    void setNoticeHandler(std::function<void()> handler) { notice_ = std::move(handler); }
    // Runs in deliver() with a failure the output found after the open had succeeded; the
    // player stays open, its sound silent.
    void setFailureHandler(std::function<void(const std::string&)> handler) { failure_ = std::move(handler); }

    void setFileName(const std::string& name) override { fileName_ = name; }
    void open() override;
    void play() override;
    void stop() override;
    void back() override;
    std::int64_t position() override;
    std::int64_t length() override;
    bool isOpen() const override { return open_; }

    // On the host's loop, once woken: the notice and the failure that came meanwhile.
    void deliver();

private:
    void need() const;
    void close();
    void ended(std::uint64_t token);

    SoundOutput& output_;
    Wake wake_;
    std::atomic<std::uint64_t> ended_{0}; // the token of the latest play that ran out
    std::mutex lateLock_;                 // never taken by the audio thread
    std::string late_;                    // a failure found after the open, not yet delivered
    std::function<void()> notice_;
    std::function<void(const std::string&)> failure_;
    std::string fileName_;
    bool open_ = false;
    bool playing_ = false;
    bool paused_ = false;     // the output holds a paused play that resume continues
    std::int64_t length_ = 0; // as the open found it
    std::int64_t held_ = 0;   // the position while not playing
    std::uint64_t token_ = 0; // of the play whose end would bring a notice; 0 for none
    std::uint64_t lastToken_ = 0;
};

} // namespace sound
