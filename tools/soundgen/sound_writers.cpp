/*
 * Builds mono 16-bit wave files and multi-track MIDI files byte by byte in memory, then writes
 * each out in one go. Wave fields go through le, low byte first, and MIDI fields through be and
 * vlq, high part first. MIDI events are gathered per track before their chunk is written, because
 * the header needs their size. A file that cannot be opened ends in an exception from save.
 */
#include "sound_writers.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>
#include <tuple>

namespace soundgen {
namespace {

using Bytes = std::vector<std::uint8_t>;

void le(Bytes& out, std::uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

void be(Bytes& out, std::uint32_t v, int n)
{
    for (int i = n - 1; i >= 0; --i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

// Seven bits a byte, gathered lowest first and sent in reverse, with the high bit set on all but
// the last: 240 becomes 0x81 0x70. Zero still takes one byte, and five bytes hold any 32-bit
// value.
void vlq(Bytes& out, std::uint32_t v)
{
    std::uint8_t buf[5];
    int n = 0;
    do {
        buf[n++] = std::uint8_t(v & 0x7f);
        v >>= 7;
    } while (v);
    while (n-- > 0)
        out.push_back(std::uint8_t(buf[n] | (n ? 0x80 : 0)));
}

void save(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace

void writeWave(const std::filesystem::path& path, int rate, const std::vector<double>& samples)
{
    const auto dataSize = std::uint32_t(samples.size() * 2);
    Bytes out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // Counts what follows this field: 4 for WAVE, 24 for the format chunk, 8 for the data header,
    // then the samples.
    le(out, 36 + dataSize, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    le(out, 16, 4);
    le(out, 1, 2); // linear PCM
    le(out, 1, 2); // mono
    le(out, std::uint32_t(rate), 4);
    le(out, std::uint32_t(rate) * 2, 4);
    le(out, 2, 2);
    le(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    le(out, dataSize, 4);
    // Clamped first, as a value beyond full scale would wrap to the other sign in 16 bits; 1.0
    // gives 32767 and -1.0 gives -32767.
    for (double s : samples)
        le(out, std::uint16_t(std::int16_t(std::lround(std::clamp(s, -1.0, 1.0) * 32767))), 2);
    save(path, out);
}

void writeMidi(const std::filesystem::path& path, std::uint16_t ticksPerQuarter, std::uint32_t usPerQuarter,
               const std::vector<Track>& tracks, std::uint32_t endTick)
{
    Bytes out;
    out.insert(out.end(), {'M', 'T', 'h', 'd'});
    be(out, 6, 4);
    be(out, 1, 2);
    // One more than the caller's tracks, for the tempo track.
    be(out, std::uint32_t(tracks.size() + 1), 2);
    be(out, ticksPerQuarter, 2);

    const auto chunk = [&](const Bytes& events) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        be(out, std::uint32_t(events.size()), 4);
        out.insert(out.end(), events.begin(), events.end());
    };
    const auto endOfTrack = [](Bytes& e, std::uint32_t delta) {
        vlq(e, delta);
        e.insert(e.end(), {0xff, 0x2f, 0x00});
    };

    // The tempo track: tempo and a 4/4 time signature.
    Bytes meta;
    vlq(meta, 0);
    meta.insert(meta.end(), {0xff, 0x51, 0x03});
    be(meta, usPerQuarter, 3);
    vlq(meta, 0);
    meta.insert(meta.end(), {0xff, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08});
    endOfTrack(meta, endTick);
    chunk(meta);

    for (const Track& t : tracks) {
        // (tick, off before on, key, velocity): a note-off and a note-on at one tick never swap.
        std::vector<std::tuple<std::uint32_t, int, std::uint8_t, std::uint8_t>> events;
        for (const Note& n : t.notes) {
            // A zero-length note would sort its off before its own on and keep sounding, and a
            // note-on of velocity 0 means note-off in MIDI.
            if (n.length == 0 || n.tick >= endTick || n.velocity == 0)
                continue;
            events.emplace_back(n.tick, 1, n.key, n.velocity);
            // Cut at endTick, so that the closing delta, endTick - now, cannot go below zero.
            events.emplace_back(std::min(n.tick + n.length, endTick), 0, n.key, 0);
        }
        std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) {
            return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
        });
        Bytes e;
        if (t.program >= 0) {
            vlq(e, 0);
            e.push_back(std::uint8_t(0xc0 | t.channel));
            e.push_back(std::uint8_t(t.program));
        }
        // Times are stored as gaps from the previous event: ticks 0, 210 and 240 are written as 0,
        // 210 and 30.
        std::uint32_t now = 0;
        for (const auto& [tick, on, key, velocity] : events) {
            vlq(e, tick - now);
            now = tick;
            e.push_back(std::uint8_t((on ? 0x90 : 0x80) | t.channel));
            e.push_back(key);
            e.push_back(on ? velocity : 64);
        }
        endOfTrack(e, endTick - now);
        chunk(e);
    }
    save(path, out);
}

} // namespace soundgen
