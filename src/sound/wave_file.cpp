#include "sound/wave_file.h"

#include "game/error.h"
#include "sound/sound_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <sndfile.h>

namespace sound {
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

using Gains = std::vector<std::array<float, 2>>;

// A channel's share of left and right by its place, as common players fold surround to
// stereo; nothing for a place that has no side (Ambisonic components, unknown places).
std::optional<std::array<float, 2>> stereoGain(int place)
{
    constexpr float Half = 0.70710678f; // -3 dB: the power of one channel spread over two
    switch (place) {
    case SF_CHANNEL_MAP_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT:
        return std::array{1.0f, 0.0f};
    case SF_CHANNEL_MAP_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT:
        return std::array{0.0f, 1.0f};
    case SF_CHANNEL_MAP_LFE:
        return std::array{0.0f, 0.0f};
    case SF_CHANNEL_MAP_MONO:
    case SF_CHANNEL_MAP_CENTER:
    case SF_CHANNEL_MAP_FRONT_CENTER:
    case SF_CHANNEL_MAP_REAR_CENTER:
    case SF_CHANNEL_MAP_TOP_CENTER:
    case SF_CHANNEL_MAP_TOP_FRONT_CENTER:
    case SF_CHANNEL_MAP_TOP_REAR_CENTER:
        return std::array{Half, Half};
    case SF_CHANNEL_MAP_REAR_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
    case SF_CHANNEL_MAP_SIDE_LEFT:
    case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
    case SF_CHANNEL_MAP_TOP_REAR_LEFT:
        return std::array{Half, 0.0f};
    case SF_CHANNEL_MAP_REAR_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
    case SF_CHANNEL_MAP_SIDE_RIGHT:
    case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
    case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
        return std::array{0.0f, Half};
    default:
        return std::nullopt;
    }
}

// The places of a file's channels from its extensible header's speaker mask, as libsndfile
// reads it; without one (or with places that have no side), the usual layout for the count.
Gains stereoGains(SNDFILE* file, int channels)
{
    if (channels == 1)
        return {{1.0f, 1.0f}};
    std::vector<int> places(std::size_t(channels), SF_CHANNEL_MAP_INVALID);
    if (channels > 2 && sf_command(file, SFC_GET_CHANNEL_MAP_INFO, places.data(), int(places.size() * sizeof(int)))) {
        Gains gains;
        for (const int place : places)
            if (const auto gain = stereoGain(place))
                gains.push_back(*gain);
        if (gains.size() == places.size())
            return gains;
    }
    // In the WAVE order of speakers: the common layouts of 2 to 8 channels.
    static const std::vector<int> usual[] = {
        {SF_CHANNEL_MAP_FRONT_LEFT, SF_CHANNEL_MAP_FRONT_RIGHT},
        {SF_CHANNEL_MAP_FRONT_LEFT, SF_CHANNEL_MAP_FRONT_RIGHT, SF_CHANNEL_MAP_FRONT_CENTER},
        {SF_CHANNEL_MAP_FRONT_LEFT, SF_CHANNEL_MAP_FRONT_RIGHT, SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT},
        {SF_CHANNEL_MAP_FRONT_LEFT, SF_CHANNEL_MAP_FRONT_RIGHT, SF_CHANNEL_MAP_FRONT_CENTER, SF_CHANNEL_MAP_REAR_LEFT,
         SF_CHANNEL_MAP_REAR_RIGHT},
        {SF_CHANNEL_MAP_FRONT_LEFT, SF_CHANNEL_MAP_FRONT_RIGHT, SF_CHANNEL_MAP_FRONT_CENTER, SF_CHANNEL_MAP_LFE,
         SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT},
        {SF_CHANNEL_MAP_FRONT_LEFT, SF_CHANNEL_MAP_FRONT_RIGHT, SF_CHANNEL_MAP_FRONT_CENTER, SF_CHANNEL_MAP_LFE,
         SF_CHANNEL_MAP_REAR_CENTER, SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT},
        {SF_CHANNEL_MAP_FRONT_LEFT, SF_CHANNEL_MAP_FRONT_RIGHT, SF_CHANNEL_MAP_FRONT_CENTER, SF_CHANNEL_MAP_LFE,
         SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT, SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT},
    };
    Gains gains;
    for (const int place : usual[channels - 2])
        gains.push_back(*stereoGain(place));
    return gains;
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

// A valid file is not called invalid: only what is over the bound is named.
void WaveReader::overBound(const std::string& what) const
{
    throw game::GameError("The sound file \"" + name_ + "\" cannot be played as an effect: " + what);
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
    if (channels_ < 1)
        fail("no channels");
    if (channels_ > MaxWaveChannels)
        overBound("it has " + num(channels_) + " channels; an effect may have at most " + num(MaxWaveChannels));
    if (rate_ < MinWaveRate || rate_ > MaxWaveRate)
        overBound("its sample rate is " + num(rate_) + " Hz; an effect's may be " + num(MinWaveRate) + " to " +
                  num(MaxWaveRate) + " Hz");
    if (const std::size_t size = bytes.size() + std::size_t(mixerFrames()) * MixerFrameBytes; size > MaxEffectBytes) {
        // File and sound grow with the length: the longest effect of this format, in tenths of a
        // second, rounded down, and this one's length rounded up, so that the two never meet.
        const double tenths = double(frames_) * 10 / rate_;
        const auto seconds = [](std::int64_t tenths) {
            return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "");
        };
        overBound("it lasts " + seconds(std::int64_t(std::ceil(tenths))) +
                  " s; an effect of its format may last at most " +
                  seconds(std::int64_t(tenths * double(MaxEffectBytes) / double(size))) + " s");
    }
    toStereo_ = stereoGains(open_->file.get(), channels_);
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

void WaveReader::rewind()
{
    if (sf_seek(open_->file.get(), 0, SEEK_SET) != 0)
        fail(sf_strerror(open_->file.get()));
}

std::int64_t WaveReader::readStereo(float* to, std::int64_t n)
{
    if (channels_ == 2)
        return read(to, n);
    if (channels_ == 1) { // read into the second half, then spread from the front
        const std::int64_t got = read(to + n, n);
        for (std::int64_t i = 0; i < got; ++i)
            to[2 * i] = to[2 * i + 1] = to[n + i];
        return got;
    }
    block_.resize(std::size_t(n) * std::size_t(channels_));
    const std::int64_t got = read(block_.data(), n);
    const float* from = block_.data();
    for (std::int64_t i = 0; i < got; ++i, to += 2) {
        float left = 0, right = 0;
        for (const auto& [l, r] : toStereo_) {
            left += l * *from;
            right += r * *from++;
        }
        to[0] = left;
        to[1] = right;
    }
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

} // namespace sound
