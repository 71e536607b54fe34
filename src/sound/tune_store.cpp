#include "sound/tune_store.h"

#include "sound/format.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <sndfile.h>
#include <vector>

namespace sound {

// A file in memory, in blocks: it grows without moving what it holds, and FLAC's header is
// written again at the start when the encoding ends.
struct TuneMemory {
    static constexpr sf_count_t BlockBytes = 64 * 1024;

    std::vector<std::unique_ptr<std::array<char, BlockBytes>>> blocks;
    sf_count_t size = 0, at = 0;
    std::size_t cap;
    bool full = false;

    explicit TuneMemory(std::size_t capBytes) : cap(capBytes) {}

    // Copies between the file at `at` and `data`, one block at a time.
    template <class Copy> sf_count_t span(sf_count_t n, Copy copy)
    {
        for (sf_count_t done = 0; done < n;) {
            const sf_count_t in = at % BlockBytes, k = std::min(n - done, BlockBytes - in);
            copy(blocks[std::size_t(at / BlockBytes)]->data() + in, done, k);
            done += k;
            at += k;
        }
        return n;
    }

    sf_count_t write(const void* data, sf_count_t n)
    {
        if (full || std::size_t(at + n) > cap) {
            full = true; // past the cap: the encoding fails
            return 0;
        }
        while (sf_count_t(blocks.size()) * BlockBytes < at + n) {
            auto block = std::unique_ptr<std::array<char, BlockBytes>>(new (std::nothrow) std::array<char, BlockBytes>);
            if (!block) {
                full = true;
                return 0;
            }
            blocks.push_back(std::move(block));
        }
        const auto* from = static_cast<const char*>(data);
        span(n, [&](char* block, sf_count_t done, sf_count_t k) { std::memcpy(block, from + done, std::size_t(k)); });
        size = std::max(size, at);
        return n;
    }

    sf_count_t read(void* data, sf_count_t n)
    {
        auto* to = static_cast<char*>(data);
        return span(std::clamp<sf_count_t>(n, 0, size - at),
                    [&](char* block, sf_count_t done, sf_count_t k) { std::memcpy(to + done, block, std::size_t(k)); });
    }

    sf_count_t seek(sf_count_t offset, int whence)
    {
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? at : size;
        at = std::clamp<sf_count_t>(base + offset, 0, size);
        return at;
    }
};

namespace {

TuneMemory& memory(void* user)
{
    return *static_cast<TuneMemory*>(user);
}

SF_VIRTUAL_IO memoryIo()
{
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* u) { return memory(u).size; };
    io.seek = [](sf_count_t offset, int whence, void* u) { return memory(u).seek(offset, whence); };
    io.read = [](void* to, sf_count_t n, void* u) { return memory(u).read(to, n); };
    io.write = [](const void* from, sf_count_t n, void* u) { return memory(u).write(from, n); };
    io.tell = [](void* u) { return memory(u).at; };
    return io;
}

SNDFILE* open(TuneMemory& m, int mode)
{
    SF_VIRTUAL_IO io = memoryIo();
    SF_INFO info{};
    if (mode == SFM_WRITE) {
        info.samplerate = MixerRate;
        info.channels = 2;
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    }
    m.at = 0;
    return sf_open_virtual(&io, mode, &info, &m);
}

} // namespace

TuneStore::TuneStore(std::size_t capBytes) : memory_(std::make_unique<TuneMemory>(capBytes))
{
    file_ = open(*memory_, SFM_WRITE);
}

TuneStore::~TuneStore()
{
    if (file_)
        sf_close(file_);
}

bool TuneStore::append(const std::int16_t* frames, int n)
{
    if (!file_ || memory_->full || !writing_)
        return false;
    return sf_writef_short(file_, frames, n) == n && !memory_->full;
}

bool TuneStore::finish()
{
    if (!file_ || !writing_)
        return false;
    writing_ = false;
    // The encoder writes its last frames and its header as it closes.
    const bool written = sf_close(file_) == 0 && !memory_->full;
    file_ = nullptr;
    return written && (file_ = open(*memory_, SFM_READ)) != nullptr;
}

bool TuneStore::seek(std::int64_t at)
{
    return file_ && !writing_ && sf_seek(file_, at, SEEK_SET) == at;
}

int TuneStore::read(std::int16_t* to, int n)
{
    if (!file_ || writing_)
        return 0;
    return int(sf_readf_short(file_, to, n));
}

std::size_t TuneStore::bytes() const
{
    return memory_->blocks.size() * std::size_t(TuneMemory::BlockBytes);
}

} // namespace sound
