/*
 * Loads the sound engine from a shared library on a worker thread and connects its two outputs to
 * the effects and music players. loadEngine() starts the worker, which leaves an engine or a
 * failure text in a future and then rings the doorbell. settle() collects that result: deliver()
 * polls for it, while the outputs' callbacks wait for it. These methods share loading_, engine_
 * and worker_ without a lock, so they must be called from one thread.
 */
#include "sound/module_players.h"

#include "sound/midi_reader.h"

#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <system_error>

namespace sound {
namespace {

std::string cannotStart(const std::string& why)
{
    return "The sound could not start: " + why;
}

// Never closed: the module's threads and SDL's state last as long as the program.
ModulePlayers::Loaded loadModule(const std::filesystem::path& module, const std::filesystem::path& folder)
{
    ModulePlayers::Loaded loaded;
    if (void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL); !handle) {
        loaded.failure = cannotStart(std::string("the sound module cannot be loaded (") + ::dlerror() + ")");
    } else if (auto make = reinterpret_cast<MakeEngine>(::dlsym(handle, MakeEngineName)); !make) {
        loaded.failure = cannotStart(module.string() + " is not the game's sound module");
    } else {
        char why[512] = "";
        loaded.engine.reset(make(folder.c_str(), why, sizeof why));
        if (!loaded.engine)
            loaded.failure = why;
        else
            loaded.engine->settle();
    }
    return loaded;
}

} // namespace

ModulePlayers::ModulePlayers(std::filesystem::path module, std::filesystem::path folder)
    : module_(std::move(module)), folder_(std::move(folder)), effectsOutput_({}, [this] { settle(true); }),
      musicOutput_([this](const std::string& name) { return checkMusic(folder_, name); }, [this] { settle(true); })
{
}

ModulePlayers::~ModulePlayers()
{
    // The worker reads module_ and folder_ and rings the doorbell, so it must end before the
    // members are destroyed.
    if (worker_.joinable())
        worker_.join();
}

void ModulePlayers::loadEngine()
{
    // worker_ stays joinable after its thread has ended, so a failed load is not tried again; only
    // a failed thread creation leaves the way open.
    if (loading_.valid() || engine_ || worker_.joinable())
        return;
    try {
        std::promise<Loaded> loaded;
        auto loading = loaded.get_future();
        worker_ = std::thread([this, loaded = std::move(loaded)]() mutable {
            loaded.set_value(loadModule(module_, folder_));
            doorbell.ring(); // after the value: the loop that answers finds it there
        });
        // Set only once the thread exists: if its creation throws, loading_ stays invalid and
        // settle() returns without waiting.
        loading_ = std::move(loading);
    } catch (const std::system_error& e) {
        const std::string why =
            cannotStart(std::string("no thread could be created (") + std::strerror(e.code().value()) + ")");
        effectsOutput_.fail(why);
        musicOutput_.fail(why);
    }
}

void ModulePlayers::settle(bool wait)
{
    if (!loading_.valid()) {
        if (!wait || engine_)
            return;
        loadEngine();
        if (!loading_.valid())
            return;
    }
    if (!wait && loading_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    // get() leaves loading_ invalid, so each result is handled once.
    Loaded loaded = loading_.get();
    if (!loaded.failure.empty()) {
        effectsOutput_.fail(loaded.failure);
        musicOutput_.fail(loaded.failure);
        return;
    }
    engine_ = std::move(loaded.engine);
    effectsOutput_.attach(engine_->effects());
    musicOutput_.attach(engine_->music());
}

void ModulePlayers::deliver()
{
    doorbell.answer();
    settle(false);
    effects.deliver();
    music.deliver();
}

void ModulePlayers::notifyTo(const std::function<void(game::PlayerId)>& notify)
{
    // The handler keeps its own copy of notify, since the reference may not outlive this call.
    effects.setNoticeHandler([notify] { notify(game::PlayerId::MediaPlayer1); });
    music.setNoticeHandler([notify] { notify(game::PlayerId::MediaPlayer2); });
}

} // namespace sound
