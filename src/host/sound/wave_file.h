// Wave files decoded by libsndfile from bytes in memory: any format it reads in a RIFF/WAVE
// container (PCM of 8 to 32 bits, float, the extensible header, µ-law, A-law, IMA and MS ADPCM).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace host {

// What a wave file may hold, judged from its header before anything is decoded.
inline constexpr int MaxWaveChannels = 8;
inline constexpr int MinWaveRate = 1000, MaxWaveRate = 384000;
inline constexpr int MaxWaveSeconds = 10 * 60;

struct Wave {
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples; // interleaved
    std::int64_t frames() const { return channels ? std::int64_t(samples.size()) / channels : 0; }
};

// Decodes the bytes of a wave file. Throws game::GameError naming the file and what is
// wrong: no RIFF/WAVE header, what libsndfile cannot read, no sound, or more channels, a
// rate or a length beyond the bounds above.
Wave readWave(std::span<const std::uint8_t> bytes, const std::string& name);

} // namespace host
