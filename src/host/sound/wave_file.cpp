#include "host/sound/wave_file.h"

#include "game/error.h"
#include "host/sound/sound_file.h"

#include <algorithm>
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

Wave readWave(std::span<const std::uint8_t> bytes, const std::string& name)
{
    const auto bad = [&](const std::string& why) {
        throw game::GameError("The sound file \"" + name + "\" is not a wave file that can be played: " + why);
    };
    // Only libsndfile's wave reader sees the file: a file of another kind is named as such.
    if (const std::string kind = soundKind(bytes); kind != "a wave file")
        bad(kind.empty() ? "no RIFF/WAVE header" : "it is " + kind);
    Memory m{bytes};
    SF_VIRTUAL_IO io = memoryIo();
    SF_INFO info{};
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open_virtual(&io, SFM_READ, &info, &m), sf_close);
    if (!file) {
        // libsndfile's own words, without its heading: the report names the file already.
        std::string why = sf_strerror(nullptr);
        for (const char* heading : {"Error in WAV file. ", "Error in WAV/W64/RF64 file. "})
            if (why.starts_with(heading))
                why.erase(0, std::strlen(heading));
        bad(why);
    }
    const auto num = [](auto v) { return std::to_string(v); };
    if (info.frames <= 0)
        bad("no sound data");
    if (info.channels < 1 || info.channels > MaxWaveChannels)
        bad("more than " + num(MaxWaveChannels) + " channels (" + num(info.channels) + ")");
    if (info.samplerate < MinWaveRate || info.samplerate > MaxWaveRate)
        bad("unusable sample rate (" + num(info.samplerate) + " Hz)");
    if (info.frames / info.samplerate >= MaxWaveSeconds)
        bad("it lasts more than " + num(MaxWaveSeconds / 60) + " minutes");
    // Float files may hold values past full scale: they are clipped, not wrapped around.
    sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);

    Wave wave{info.samplerate, info.channels, {}};
    wave.samples.resize(std::size_t(info.frames) * std::size_t(info.channels));
    const sf_count_t got = sf_readf_short(file.get(), wave.samples.data(), info.frames);
    if (got <= 0)
        bad(sf_strerror(file.get()));
    wave.samples.resize(std::size_t(got) * std::size_t(info.channels));
    return wave;
}

} // namespace host
