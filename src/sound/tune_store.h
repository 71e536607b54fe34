// A rendered tune kept losslessly compressed in memory, and decoded again for each play, or
// once into frames where there is room for them.
#pragma once

#include "sound/format.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace sound {

// 16-bit stereo frames at the mixer's rate, kept in chunks of `ChunkFrames`, each on its own:
// every channel's difference from a prediction, split into low and high bytes, each plane
// compressed by zstd. Decoding costs a fraction of what FLAC's does, for some 10 % more bytes.
// At most `capBytes` are kept; the tune is then read back from any frame as often as asked.
// The encoder and the decoder run on the caller's thread, never the audio thread.
class TuneStore {
public:
    static constexpr int ChunkFrames = 8192;

    explicit TuneStore(std::size_t capBytes);
    ~TuneStore();
    TuneStore(const TuneStore&) = delete;
    TuneStore& operator=(const TuneStore&) = delete;

    // Encodes `n` frames more; false once the encoding has failed or passed the cap.
    bool append(const std::int16_t* frames, int n);
    // Ends the encoding; false when the tune could not be kept whole.
    bool finish();
    // After finish(): the next read starts at frame `at`. False when it cannot be decoded.
    bool seek(std::int64_t at);
    // Decodes up to `n` frames into `to`; gives how many, 0 at the end or on a failure.
    int read(std::int16_t* to, int n);
    // After finish(): decodes the whole tune into frames, giving each chunk's room back as it
    // goes, so that reads copy rather than decode. False when there is no memory for it; the
    // store is then as it was, unless its data could not be decoded.
    bool expand();
    // What the tune takes: encoded, or as frames once expanded.
    std::size_t bytes() const { return bytes_; }
    // What it takes as frames.
    std::size_t frameBytes() const { return std::size_t(frames_) * MixerFrameBytes; }
    // Frames encoded so far.
    std::int64_t frames() const { return frames_; }
    // Whether a tune of `frames`, whose first `soFar` took `bytes`, can be expected to keep
    // within `cap`: judged once enough of it is in, with room for a rest denser than its start.
    static bool mayFit(std::size_t bytes, std::int64_t soFar, std::int64_t frames, std::size_t cap);

private:
    using Planes = std::array<std::uint32_t, 4>; // compressed bytes of each plane of a chunk
    struct Chunk {
        std::unique_ptr<std::uint8_t[]> data;
        Planes sizes;
    };
    struct Coder;

    bool encodeChunk();
    bool decodeChunk(std::size_t k);
    int chunkFrames(std::size_t k) const;
    bool fail()
    {
        failed_ = true;
        return false;
    }

    std::size_t cap_, bytes_ = 0;
    std::int64_t frames_ = 0;
    std::vector<Chunk> chunks_;
    std::unique_ptr<Coder> coder_;
    std::unique_ptr<std::int16_t[]> expanded_;
    bool writing_ = true, failed_ = false;
    std::size_t decoded_ = SIZE_MAX; // which chunk the coder's frames hold
    int held_ = 0;                   // frames of the chunk being filled
    std::int64_t at_ = 0;            // the next frame read
};

} // namespace sound
