#include "sound/tune_store.h"

#include <algorithm>
#include <cstring>
#include <malloc.h>
#include <new>
#include <utility>
#include <zstd.h>

namespace sound {

namespace {

// Higher levels find repeats that rendered music hardly has: a few per cent for several
// times the encoding.
constexpr int Level = 1;

// A channel's next value guessed from its last three, in 16-bit wrapping arithmetic so that
// every step is undone exactly.
struct Predictor {
    std::uint16_t a = 0, b = 0, c = 0; // newest first

    std::uint16_t next() const { return std::uint16_t(3 * (a - b) + c); }
    void push(std::uint16_t v)
    {
        c = b;
        b = a;
        a = v;
    }
};

// Small differences of either sign, small numbers: their high bytes compress to little.
std::uint16_t zigzag(std::uint16_t d)
{
    return std::uint16_t((d << 1) ^ -(d >> 15));
}
std::uint16_t unzigzag(std::uint16_t z)
{
    return std::uint16_t((z >> 1) ^ -(z & 1));
}

// The left channel (c 0) or the side, right less left (c 1), of frame i.
std::uint16_t channel(const std::int16_t* frames, int i, int c)
{
    const auto left = std::uint16_t(frames[2 * i]);
    return c == 0 ? left : std::uint16_t(std::uint16_t(frames[2 * i + 1]) - left);
}

// `n` frames into four planes, each at its place of a whole chunk: the low bytes of the left
// channel's differences and of the side's, then their high bytes.
void split(const std::int16_t* frames, int n, std::uint8_t* planes)
{
    constexpr int Plane = TuneStore::ChunkFrames;
    for (int c = 0; c < 2; ++c) {
        std::uint8_t *low = planes + c * Plane, *high = planes + (2 + c) * Plane;
        Predictor p;
        for (int i = 0; i < n; ++i) {
            const std::uint16_t v = channel(frames, i, c), z = zigzag(std::uint16_t(v - p.next()));
            p.push(v);
            low[i] = std::uint8_t(z);
            high[i] = std::uint8_t(z >> 8);
        }
    }
}

// Undoes split() in two loops. The first, over whole planes, the compiler vectorises; the
// second works in 32 bits, whose low 16 are those of the 16-bit sums.
void join(const std::uint8_t* __restrict planes, int n, std::uint16_t* __restrict differences, std::int16_t* frames)
{
    constexpr int Plane = TuneStore::ChunkFrames;
    const std::uint8_t *low = planes, *high = planes + 2 * Plane;
    for (int i = 0; i < 2 * Plane; ++i)
        differences[i] = unzigzag(std::uint16_t(low[i] | high[i] << 8));
    std::uint32_t l1 = 0, l2 = 0, l3 = 0, s1 = 0, s2 = 0, s3 = 0; // the last three, newest first
    for (int i = 0; i < n; ++i) {
        const std::uint32_t left = differences[i] + 3 * (l1 - l2) + l3;
        const std::uint32_t side = differences[Plane + i] + 3 * (s1 - s2) + s3;
        l3 = l2, l2 = l1, l1 = left;
        s3 = s2, s2 = s1, s1 = side;
        frames[2 * i] = std::int16_t(std::uint16_t(left));
        frames[2 * i + 1] = std::int16_t(std::uint16_t(left + side));
    }
}

} // namespace

// One chunk's frames and planes; the compressor while writing, the decompressor after.
struct TuneStore::Coder {
    std::vector<std::int16_t> frames = std::vector<std::int16_t>(2 * ChunkFrames);
    std::vector<std::uint8_t> planes = std::vector<std::uint8_t>(4 * ChunkFrames);
    std::vector<std::uint16_t> differences = std::vector<std::uint16_t>(2 * ChunkFrames);
    std::vector<std::uint8_t> packed = std::vector<std::uint8_t>(4 * ZSTD_compressBound(ChunkFrames));
    ZSTD_CCtx* compressor = ZSTD_createCCtx();
    ZSTD_DCtx* decompressor = nullptr;

    ~Coder()
    {
        ZSTD_freeCCtx(compressor);
        ZSTD_freeDCtx(decompressor);
    }
};

TuneStore::TuneStore(std::size_t capBytes) : cap_(capBytes), coder_(std::make_unique<Coder>())
{
    failed_ = coder_->compressor == nullptr;
}

TuneStore::~TuneStore() = default;

bool TuneStore::mayFit(std::size_t bytes, std::int64_t soFar, std::int64_t frames, std::size_t cap)
{
    constexpr std::int64_t Judged = 10 * MixerRate; // of the tune, to judge it by
    if (bytes > cap)
        return false;
    if (soFar < Judged || soFar >= frames)
        return true;
    return double(bytes) / double(soFar) * double(frames) <= 1.5 * double(cap);
}

bool TuneStore::append(const std::int16_t* frames, int n)
{
    if (!writing_ || failed_)
        return false;
    while (n > 0) {
        const int k = std::min(n, ChunkFrames - held_);
        std::memcpy(coder_->frames.data() + 2 * held_, frames, std::size_t(k) * MixerFrameBytes);
        held_ += k;
        frames_ += k;
        frames += 2 * k;
        n -= k;
        if (held_ == ChunkFrames && !encodeChunk())
            return false;
    }
    return true;
}

bool TuneStore::encodeChunk()
{
    const int n = std::exchange(held_, 0);
    split(coder_->frames.data(), n, coder_->planes.data());
    Chunk chunk{};
    std::size_t size = 0;
    for (int p = 0; p < 4; ++p) {
        const std::size_t k =
            ZSTD_compressCCtx(coder_->compressor, coder_->packed.data() + size, coder_->packed.size() - size,
                              coder_->planes.data() + p * ChunkFrames, std::size_t(n), Level);
        if (ZSTD_isError(k))
            return fail();
        chunk.sizes[std::size_t(p)] = std::uint32_t(k);
        size += k;
    }
    if (bytes_ + size > cap_ || !(chunk.data = std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size])))
        return fail(); // past the cap: the tune cannot be kept whole
    std::memcpy(chunk.data.get(), coder_->packed.data(), size);
    chunks_.push_back(std::move(chunk));
    bytes_ += size;
    return true;
}

bool TuneStore::finish()
{
    if (!writing_)
        return false;
    writing_ = false;
    if (failed_ || (held_ > 0 && !encodeChunk()))
        return false;
    // Reading needs neither the compressor nor its room.
    ZSTD_freeCCtx(std::exchange(coder_->compressor, nullptr));
    coder_->packed = {};
    coder_->decompressor = ZSTD_createDCtx();
    failed_ = coder_->decompressor == nullptr;
    return !failed_ && seek(0);
}

bool TuneStore::seek(std::int64_t at)
{
    if (writing_ || failed_ || at < 0 || at > frames_)
        return false;
    at_ = at;
    return true;
}

int TuneStore::read(std::int16_t* to, int n)
{
    if (writing_ || failed_)
        return 0;
    if (expanded_) {
        const auto m = int(std::clamp<std::int64_t>(frames_ - at_, 0, n));
        std::memcpy(to, expanded_.get() + 2 * at_, std::size_t(m) * MixerFrameBytes);
        at_ += m;
        return m;
    }
    int done = 0;
    while (done < n && at_ < frames_) {
        const auto k = std::size_t(at_ / ChunkFrames);
        if (k != decoded_ && !decodeChunk(k))
            break;
        const auto in = int(at_ % ChunkFrames);
        const int m = int(std::min<std::int64_t>(n - done, chunkFrames(k) - in));
        std::memcpy(to + 2 * done, coder_->frames.data() + 2 * in, std::size_t(m) * MixerFrameBytes);
        done += m;
        at_ += m;
    }
    return done;
}

bool TuneStore::expand()
{
    // Chunks freed are given back every so often: the frames grow as the store shrinks.
    constexpr std::size_t TrimEvery = 16;
    if (writing_ || failed_ || expanded_)
        return false;
    std::unique_ptr<std::int16_t[]> frames(new (std::nothrow) std::int16_t[std::size_t(2 * frames_)]);
    if (!frames)
        return false;
    for (std::size_t k = 0; k < chunks_.size(); ++k) {
        if (!decodeChunk(k))
            return false;
        std::memcpy(frames.get() + 2 * std::int64_t(k) * ChunkFrames, coder_->frames.data(),
                    std::size_t(chunkFrames(k)) * MixerFrameBytes);
        chunks_[k].data.reset();
        if (k % TrimEvery == TrimEvery - 1)
            malloc_trim(0);
    }
    std::vector<Chunk>().swap(chunks_);
    coder_.reset();
    malloc_trim(0);
    expanded_ = std::move(frames);
    bytes_ = frameBytes();
    return true;
}

int TuneStore::chunkFrames(std::size_t k) const
{
    return int(std::min<std::int64_t>(ChunkFrames, frames_ - std::int64_t(k) * ChunkFrames));
}

bool TuneStore::decodeChunk(std::size_t k)
{
    const int n = chunkFrames(k);
    const std::uint8_t* from = chunks_[k].data.get();
    for (int p = 0; p < 4; ++p) {
        const std::size_t size = chunks_[k].sizes[std::size_t(p)];
        if (ZSTD_decompressDCtx(coder_->decompressor, coder_->planes.data() + p * ChunkFrames, std::size_t(n), from,
                                size) != std::size_t(n))
            return fail();
        from += size;
    }
    join(coder_->planes.data(), n, coder_->differences.data(), coder_->frames.data());
    decoded_ = k;
    return true;
}

} // namespace sound
