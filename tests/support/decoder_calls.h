// How many files this process has handed to the decoding libraries: libsndfile's opens and
// FluidSynth's MIDI players, counted by wrapping the two at link time (the target links
// `kvarnbol_decoder_calls`), so that the game itself keeps no count for its tests.
#pragma once

#include <cstdint>

namespace testing_support {

std::uint64_t decoderCalls();

} // namespace testing_support
