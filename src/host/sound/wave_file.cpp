#include "host/sound/wave_file.h"

#include "game/error.h"
#include "host/sound/sound_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <sndfile.h>

namespace host {
namespace {

// The bytes as a file to libsndfile.
struct Memory {
    std::span<const std::uint8_t> bytes;
    sf_count_t at = 0;
};

Memory& memory(void* user)
{
    return *static_cast<Memory*>(user);
}

SF_VIRTUAL_IO memoryIo()
{
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* u) -> sf_count_t { return sf_count_t(memory(u).bytes.size()); };
    io.seek = [](sf_count_t offset, int whence, void* u) -> sf_count_t {
        Memory& m = memory(u);
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m.at : sf_count_t(m.bytes.size());
        m.at = std::clamp<sf_count_t>(base + offset, 0, sf_count_t(m.bytes.size()));
        return m.at;
    };
    io.read = [](void* to, sf_count_t n, void* u) -> sf_count_t {
        Memory& m = memory(u);
        n = std::clamp<sf_count_t>(n, 0, sf_count_t(m.bytes.size()) - m.at);
        std::memcpy(to, m.bytes.data() + m.at, std::size_t(n));
        m.at += n;
        return n;
    };
    io.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
    io.tell = [](void* u) -> sf_count_t { return memory(u).at; };
    return io;
}

} // namespace

struct WaveReader::Open {
    Memory memory;
    SF_VIRTUAL_IO io = memoryIo();
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file{nullptr, sf_close};
};

void WaveReader::fail(const std::string& why) const
{
    throw game::GameError("The sound file \"" + name_ + "\" is not a wave file that can be played: " + why);
}

WaveReader::WaveReader(std::span<const std::uint8_t> bytes, const std::string& name)
    : open_(std::make_unique<Open>()), name_(name)
{
    // Only libsndfile's wave reader sees the file: a file of another kind is named as such.
    if (const std::string kind = soundKind(bytes); kind != "a wave file")
        fail(kind.empty() ? "no RIFF/WAVE header" : "it is " + kind);
    open_->memory.bytes = bytes;
    SF_INFO info{};
    open_->file.reset(sf_open_virtual(&open_->io, SFM_READ, &info, &open_->memory));
    if (!open_->file) {
        // libsndfile's own words, without its heading: the report names the file already.
        std::string why = sf_strerror(nullptr);
        for (const char* heading : {"Error in WAV file. ", "Error in WAV/W64/RF64 file. "})
            if (why.starts_with(heading))
                why.erase(0, std::strlen(heading));
        fail(why);
    }
    rate_ = info.samplerate;
    channels_ = info.channels;
    frames_ = info.frames;
    const auto num = [](auto v) { return std::to_string(v); };
    if (frames_ <= 0)
        fail("no sound data");
    if (channels_ < 1 || channels_ > MaxWaveChannels)
        fail("more than " + num(MaxWaveChannels) + " channels (" + num(channels_) + ")");
    if (rate_ < MinWaveRate || rate_ > MaxWaveRate)
        fail("unusable sample rate (" + num(rate_) + " Hz)");
    if (bytes.size() + std::size_t(mixerFrames()) * MixerFrameBytes > MaxEffectBytes)
        fail("it lasts " + num(frames_ / rate_) + " seconds, more than an effect's " + num(MaxEffectBytes >> 20) +
             " MiB of memory can hold");
}

WaveReader::~WaveReader() = default;

std::int64_t WaveReader::mixerFrames() const
{
    // libsndfile counts at most a few frames for each byte of the file: no overflow.
    return (frames_ * MixerRate + rate_ - 1) / rate_;
}

std::int64_t WaveReader::read(float* to, std::int64_t n)
{
    // Integer samples come scaled to [-1, 1), float samples as the file holds them: never scaled
    // to the file's own peak, never rounded to whole numbers.
    const sf_count_t got = sf_readf_float(open_->file.get(), to, n);
    if (got <= 0 && read_ == 0)
        fail(sf_strerror(open_->file.get()));
    if (got <= 0)
        return 0;
    read_ += got;
    // Float files may hold values past full scale, or no number at all: clipped, not wrapped.
    for (float& s : std::span(to, std::size_t(got) * std::size_t(channels_)))
        s = std::isnan(s) ? 0.0f : std::clamp(s, -1.0f, 1.0f);
    return got;
}

Wave readWave(std::span<const std::uint8_t> bytes, const std::string& name)
{
    WaveReader reader(bytes, name);
    Wave wave{reader.rate(), reader.channels(), {}};
    wave.samples.resize(std::size_t(reader.frames()) * std::size_t(reader.channels()));
    const std::int64_t got = reader.read(wave.samples.data(), reader.frames());
    wave.samples.resize(std::size_t(got) * std::size_t(reader.channels()));
    return wave;
}

} // namespace host
