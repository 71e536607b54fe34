// A sound output whose real one comes later, from the sound module loaded after the main
// window's first paint. Until then it keeps what was asked of it (the sound loaded, a play,
// a pause) and hands that over when the real one comes.
#pragma once

#include "sound/sound_output.h"

#include <functional>
#include <string>

namespace sound {

class LateOutput final : public SoundOutput {
public:
    // What a load can tell before the real output is there: throws game::GameError as the
    // real load would for a file the program's own checks refuse, else gives the length the
    // real load will give.
    using Check = std::function<std::int64_t(const std::string& name)>;
    // `arrive` is called by a load that cannot do without the real output: it waits for it
    // and calls attach or fail. Without `check`, every load does so.
    LateOutput(Check check, std::function<void()> arrive);

    // The real output has come: what was asked of this one goes to it. A load it refuses is
    // reported by the failure handler, once; the sound stays silent.
    void attach(SoundOutput& real);
    // No real output will come: a sound loaded meanwhile reports `why` once, every later load
    // fails with it.
    void fail(const std::string& why);

    void setEndHandler(EndHandler handler) override;
    void setFailureHandler(FailureHandler handler) override;
    std::int64_t load(const std::string& name) override;
    std::int64_t currentLengthMs(std::int64_t loadedMs) const override;
    void unload() override;
    void start(std::uint64_t token) override;
    void pause() override;
    void resume(std::uint64_t token) override;
    std::int64_t playedMs() const override;

private:
    void reportOnce(const std::string& why);

    Check check_;
    std::function<void()> arrive_;
    SoundOutput* real_ = nullptr;
    std::string failure_; // why no real output came
    EndHandler ended_;
    FailureHandler failed_;
    // What was asked before the real output came.
    std::string loaded_;
    std::uint64_t token_ = 0; // of a play asked for; 0 for none
    bool paused_ = false;
};

} // namespace sound
