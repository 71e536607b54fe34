/*
 * Adds one to a shared atomic counter, then forwards each call unchanged, under the names that the
 * linker's --wrap option expects. Counting comes before the library's answer, so a failed open
 * counts too.
 */
#include "decoder_calls.h"

#include <atomic>
#include <fluidsynth.h>
#include <sndfile.h>

namespace {
std::atomic<std::uint64_t> calls{0};
}

extern "C" {
SNDFILE* __real_sf_open_virtual(SF_VIRTUAL_IO* io, int mode, SF_INFO* info, void* data);
fluid_player_t* __real_new_fluid_player(fluid_synth_t* synth);

SNDFILE* __wrap_sf_open_virtual(SF_VIRTUAL_IO* io, int mode, SF_INFO* info, void* data)
{
    ++calls;
    return __real_sf_open_virtual(io, mode, info, data);
}

fluid_player_t* __wrap_new_fluid_player(fluid_synth_t* synth)
{
    ++calls;
    return __real_new_fluid_player(synth);
}
}

namespace testing_support {

std::uint64_t decoderCalls()
{
    return calls.load();
}

} // namespace testing_support
