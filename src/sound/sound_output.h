// What a sound player needs from the sound service: one loaded sound at a time, played
// from its beginning, paused and resumed, and how much of it has been heard. The player keeps the rules; a test fake or
// the SDL mixer carries the sound.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace sound {

class SoundOutput {
public:
    // Called on any thread, the audio thread included, with the token of a play that ran
    // to its end: it must not allocate, lock or throw. Never for a sound cut short by start,
    // pause or unload.
    using EndHandler = std::function<void(std::uint64_t token)>;

    virtual ~SoundOutput() = default;
    virtual void setEndHandler(EndHandler handler) = 0;
    // Called on any thread with the description of a failure found after load returned: the
    // music's synthesizer, still being made then, could not be had. The sound is silence.
    using FailureHandler = std::function<void(const std::string& message)>;
    virtual void setFailureHandler(FailureHandler) {}
    // Loads the named sound file (a bare name) and gives its length in milliseconds.
    // Throws game::GameError with a description; nothing is loaded then.
    virtual std::int64_t load(const std::string& name) = 0;
    // The loaded sound's length as the output knows it now. Music learns where its release
    // tail ends as it renders it: until then, the length load gave, the most it can be.
    virtual std::int64_t currentLengthMs(std::int64_t loadedMs) const { return loadedMs; }
    // Stops at once and frees the sound. Harmless when nothing is loaded.
    virtual void unload() = 0;
    // Plays the loaded sound from its beginning, cutting off what it played; returns at once.
    virtual void start(std::uint64_t token) = 0;
    virtual void pause() = 0;
    virtual void resume(std::uint64_t token) = 0;
    // How much of the sound the latest start has played, by the frames the mixer took: the
    // clock of the player's position. Held by pause, 0 after unload.
    virtual std::int64_t playedMs() const = 0;
};

} // namespace sound
