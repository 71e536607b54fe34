#include "sound/media_player.h"

#include "game/error.h"

#include <algorithm>

namespace sound {

MediaPlayer::MediaPlayer(SoundOutput& output, Wake wake) : output_(output), wake_(std::move(wake))
{
    // From the rendering thread, which may allocate.
    output_.setFailureHandler([this](const std::string& message) {
        {
            std::lock_guard lock(lateLock_);
            late_ = message;
        }
        wake_();
    });
    // From the audio thread: a store and a wake-up, nothing that allocates or waits. Only the
    // latest end can match the play in hand, so one slot holds all that matters.
    output_.setEndHandler([this](std::uint64_t token) {
        ended_ = token;
        wake_();
    });
}

MediaPlayer::~MediaPlayer()
{
    output_.unload(); // no end can be reported after this
    output_.setEndHandler(nullptr);
    output_.setFailureHandler(nullptr);
}

void MediaPlayer::deliver()
{
    if (const auto token = ended_.exchange(0))
        ended(token);
    std::string late;
    {
        std::lock_guard lock(lateLock_);
        late.swap(late_);
    }
    if (!late.empty() && failure_)
        failure_(late);
}

void MediaPlayer::need() const
{
    if (!open_)
        throw game::GameError("No MCI device open");
}

void MediaPlayer::close()
{
    output_.unload();
    open_ = playing_ = paused_ = false;
    token_ = 0;
    held_ = length_ = 0;
}

void MediaPlayer::open()
{
    close();
    length_ = output_.load(fileName_); // a failure leaves the player closed
    open_ = true;
}

void MediaPlayer::play()
{
    need();
    const std::int64_t at = position(), end = length();
    if (playing_ && at < end)
        return; // plays on to the end, with the notice already asked for
    token_ = ++lastToken_;
    if (at >= end) {
        held_ = 0; // the rewind rule: a sound at its end starts again from its beginning
        output_.start(token_);
    } else if (paused_) {
        output_.resume(token_);
    } else {
        output_.start(token_);
    }
    playing_ = true;
    paused_ = false;
}

void MediaPlayer::stop()
{
    need();
    token_ = 0;
    if (!playing_)
        return;
    held_ = position();
    playing_ = false;
    output_.pause();
    paused_ = true;
}

void MediaPlayer::back()
{
    need();
} // media without pictures have no frames to step

std::int64_t MediaPlayer::position()
{
    if (!open_)
        return 0;
    if (!playing_)
        return held_;
    return std::min(output_.playedMs(), length()); // what has been heard, never a clock
}

std::int64_t MediaPlayer::length()
{
    need();
    return output_.currentLengthMs(length_);
}

void MediaPlayer::ended(std::uint64_t token)
{
    if (token == 0 || token != token_)
        return; // a later open, stop or play has taken over
    token_ = 0;
    playing_ = paused_ = false;
    held_ = length();
    if (notice_)
        notice_();
}

} // namespace sound
