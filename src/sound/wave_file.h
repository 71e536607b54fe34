// Wave files decoded by libsndfile from bytes in memory: any format it reads in a RIFF/WAVE
// container (PCM of 8 to 32 bits, float of 32 and 64 bits, the extensible header, µ-law, A-law,
// IMA and MS ADPCM), each at its own level.
#pragma once

#include "sound/format.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace sound {

// What a wave file may hold, judged from its header before anything is decoded. Up to 8
// channels are folded to stereo.
inline constexpr int MaxWaveChannels = 8;
inline constexpr int MinWaveRate = 1000, MaxWaveRate = 384000;

// An effect plays from memory at the mixer's format, 16-bit stereo at 44.1 kHz (176,400 bytes
// a second). While it loads it holds its file and that sound: together they may take this
// much, which is 71 s of CD sound, or 136 s of 8-bit 8 kHz mono.
inline constexpr std::size_t MaxEffectBytes = 24u << 20;

// An open wave file, read a block at a time. Throws game::GameError naming the file and what is
// wrong: no RIFF/WAVE header, what libsndfile cannot read, no sound; or, for a valid file, what
// is over an effect's bounds: more channels or a rate beyond the bounds above, or a file and
// sound that take more than MaxEffectBytes.
class WaveReader {
public:
    // The bytes must outlive the reader.
    WaveReader(std::span<const std::uint8_t> bytes, const std::string& name);
    ~WaveReader();
    WaveReader(const WaveReader&) = delete;
    WaveReader& operator=(const WaveReader&) = delete;

    int rate() const { return rate_; }
    int channels() const { return channels_; }
    std::int64_t frames() const { return frames_; }
    // The frames of the sound at the mixer's rate.
    std::int64_t mixerFrames() const;

    // Reads up to `n` frames of interleaved samples in [-1, 1] into `to`; gives the frames
    // read, 0 at the end.
    std::int64_t read(float* to, std::int64_t n);
    // The same frames folded to stereo (left, right, left…) as common players fold them: front
    // left and right at unity, centres and surrounds at -3 dB, the low-frequency channel left
    // out, mono on both sides. A single channel keeps its level; all of them together may sum
    // past full scale.
    std::int64_t readStereo(float* to, std::int64_t n);
    // Back to the first frame.
    void rewind();

private:
    [[noreturn]] void fail(const std::string& why) const;
    [[noreturn]] void overBound(const std::string& what) const;

    struct Open;
    std::unique_ptr<Open> open_;
    std::string name_;
    int rate_ = 0, channels_ = 0;
    std::int64_t frames_ = 0, read_ = 0;
    std::vector<std::array<float, 2>> toStereo_; // each channel's share of left and right
    std::vector<float> block_;
};

struct Wave {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples; // interleaved
    std::int64_t frames() const { return channels ? std::int64_t(samples.size()) / channels : 0; }
};

// The whole sound of a wave file, as WaveReader reads it.
Wave readWave(std::span<const std::uint8_t> bytes, const std::string& name);

} // namespace sound
