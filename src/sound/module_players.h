// Both sound players of the game over the sound module, which is loaded at run time on a
// worker: the program links none of the sound libraries, and its start pays for none of them.
#pragma once

#include "game/host.h"
#include "sound/doorbell.h"
#include "sound/engine.h"
#include "sound/late_output.h"
#include "sound/media_player.h"

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace sound {

class ModulePlayers {
public:
    // The host's loop watches `doorbell.fd()` and calls deliver() when it is readable.
    // `module` is the module's file; `folder` the sound files'.
    ModulePlayers(std::filesystem::path module, std::filesystem::path folder);
    ~ModulePlayers();
    ModulePlayers(const ModulePlayers&) = delete;
    ModulePlayers& operator=(const ModulePlayers&) = delete;

    // Starts loading the module on a worker; the doorbell rings when it is there or is not.
    void loadEngine();
    // On the host's loop: the module once it is there, the notices and failures.
    void deliver();
    // As SdlPlayers's.
    void notifyTo(const std::function<void(game::PlayerId)>& notify);
    void reportTo(const std::function<void(const std::string&)>& report) { music.setFailureHandler(report); }

    struct Loaded {
        std::unique_ptr<Engine> engine;
        std::string failure;
    };

private:
    // Takes the module's engine to the outputs if it is there; `wait` waits for it.
    void settle(bool wait);

    std::filesystem::path module_, folder_;

public:
    Doorbell doorbell;

private:
    std::unique_ptr<Engine> engine_;
    std::future<Loaded> loading_;
    std::thread worker_;
    LateOutput effectsOutput_;
    LateOutput musicOutput_;

public:
    MediaPlayer effects{effectsOutput_, [this] { doorbell.ring(); }};
    MediaPlayer music{musicOutput_, [this] { doorbell.ring(); }};
};

} // namespace sound
