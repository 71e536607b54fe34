/*
 * Stands in for a sound output until attach supplies the real one, after which calls are passed on
 * to it. Before that, load checks the name and remembers it, and start, pause and resume only
 * record the play asked for. attach carries this state over to the real output; fail makes later
 * loads throw.
 */
#include "sound/late_output.h"

#include "game/error.h"

#include <utility>

namespace sound {

LateOutput::LateOutput(Check check, std::function<void()> arrive) : check_(std::move(check)), arrive_(std::move(arrive))
{
}

void LateOutput::setEndHandler(EndHandler handler)
{
    ended_ = std::move(handler);
    if (real_)
        real_->setEndHandler(ended_);
}

void LateOutput::setFailureHandler(FailureHandler handler)
{
    failed_ = std::move(handler);
    if (real_)
        real_->setFailureHandler(failed_);
}

// The once lies in the callers: of attach and fail, only the first call gets past their guards.
void LateOutput::reportOnce(const std::string& why)
{
    if (failed_)
        failed_(why);
}

void LateOutput::attach(SoundOutput& real)
{
    if (real_ || !failure_.empty())
        return;
    real_ = &real;
    // The handlers go first, so they are in place for whatever the load below brings.
    real_->setEndHandler(ended_);
    real_->setFailureHandler(failed_);
    if (loaded_.empty())
        return;
    const std::string name = std::exchange(loaded_, {});
    try {
        real_->load(name);
    } catch (const game::GameError& e) {
        reportOnce(e.what());
        return;
    }
    // A play paused in the meantime is loaded but not started.
    if (token_ && !paused_)
        real_->start(token_);
}

void LateOutput::fail(const std::string& why)
{
    if (real_ || !failure_.empty())
        return;
    failure_ = why;
    if (!std::exchange(loaded_, {}).empty())
        reportOnce(why);
}

std::int64_t LateOutput::load(const std::string& name)
{
    // On return arrive_ must have called attach or fail; with neither, the empty check_ would be
    // called below.
    if (!real_ && failure_.empty() && !check_)
        arrive_();
    if (real_)
        return real_->load(name);
    if (!failure_.empty())
        throw game::GameError(failure_);
    // Done before the check, so a refused name leaves neither the earlier sound nor its play
    // behind.
    unload();
    const std::int64_t length = check_(name);
    loaded_ = name;
    return length;
}

std::int64_t LateOutput::currentLengthMs(std::int64_t loadedMs) const
{
    return real_ ? real_->currentLengthMs(loadedMs) : loadedMs;
}

void LateOutput::unload()
{
    if (real_)
        return real_->unload();
    loaded_.clear();
    token_ = 0;
    paused_ = false;
}

void LateOutput::start(std::uint64_t token)
{
    if (real_)
        return real_->start(token);
    if (!loaded_.empty())
        token_ = token, paused_ = false;
}

void LateOutput::pause()
{
    if (real_)
        return real_->pause();
    paused_ = true;
}

void LateOutput::resume(std::uint64_t token)
{
    if (real_)
        return real_->resume(token);
    if (!loaded_.empty())
        token_ = token, paused_ = false;
}

std::int64_t LateOutput::playedMs() const
{
    return real_ ? real_->playedMs() : 0;
}

} // namespace sound
