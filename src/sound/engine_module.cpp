// The sound module's one entry point: the SDL sound service behind the program's interface.
#include "game/error.h"
#include "sound/engine.h"
#include "sound/outputs.h"

#include <cstring>
#include <new>

namespace sound {
namespace {

class SdlEngine final : public Engine {
public:
    explicit SdlEngine(std::filesystem::path folder) : audio_(std::move(folder)) {}

    void settle() override
    {
        try {
            audio_.need();
        } catch (const game::GameError&) {
            // Every load reports it.
        }
    }
    SoundOutput& effects() override { return effects_; }
    SoundOutput& music() override { return music_; }

private:
    // Released in the reverse order: the outputs leave the mixer, then the device closes.
    SdlAudio audio_;
    SdlEffects effects_{audio_};
    SdlMusic music_{audio_};
};

} // namespace
} // namespace sound

extern "C" __attribute__((visibility("default"))) sound::Engine* kvarnbol_sound_engine(const char* folder, char* why,
                                                                                       unsigned long whySize)
{
    const auto fail = [&](const char* message) {
        std::strncpy(why, message, whySize);
        why[whySize - 1] = '\0';
        return nullptr;
    };
    try {
        return new sound::SdlEngine(folder);
    } catch (const std::bad_alloc&) {
        return fail("The sound could not start: not enough memory");
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
