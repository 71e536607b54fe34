// A rendered tune kept losslessly compressed in memory, and decoded again for each play.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct sf_private_tag;

namespace sound {

struct TuneMemory; // a file in memory

// 16-bit stereo frames at the mixer's rate, encoded as FLAC by libsndfile into memory of
// its own, at most `capBytes` of it, then read back from the first frame as often as asked.
// The encoder and the decoder run on the caller's thread, never the audio thread.
class TuneStore {
public:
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
    // What the encoded tune takes.
    std::size_t bytes() const;

private:
    std::unique_ptr<TuneMemory> memory_;
    sf_private_tag* file_ = nullptr;
    bool writing_ = true;
};

} // namespace sound
