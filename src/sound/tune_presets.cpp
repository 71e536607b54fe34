// What a tune in the reader's plain form asks of the soundfont, by FluidSynth's rules at its
// defaults: bank selects in its "gs" style (the MSB on a melodic channel only), the drum channel
// in the percussion bank, every channel at bank 0 program 0 (drums: 128 and 0) after a reset.
#include "sound/soundfont_cut.h"

#include <algorithm>
#include <array>
#include <limits>

namespace sound {
namespace {

constexpr int DrumChannel = 9;
constexpr int DrumBank = 128;
// FluidSynth's player sends the events of one track after the other at each of its steps (a
// block of 64 frames): a note on another track may sound before a program change this much
// earlier. Taken long, at the fastest tempo of the tune.
constexpr std::int64_t UnsureUs = 50000;
constexpr std::int64_t Never = std::numeric_limits<std::int64_t>::max() / 4;

struct Bytes {
    const std::uint8_t* p;
    std::size_t n, at = 0;
    bool ok = true;
    std::uint8_t byte()
    {
        if (at >= n) {
            ok = false;
            return 0;
        }
        return p[at++];
    }
    std::uint32_t number()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t b = byte();
            v = v << 7 | (b & 0x7f);
            if (!(b & 0x80))
                return v;
        }
        ok = false;
        return 0;
    }
    void skip(std::uint32_t k)
    {
        ok = ok && k <= n - at;
        at = ok ? at + k : n;
    }
};

struct Channel {
    std::set<int> banks{0}, programs;
    std::int64_t firstChange = Never; // tick of its first program change, in any track
    std::int64_t firstUnsure = Never; // of a note no change of its own track came before
};

struct Scan {
    std::array<Channel, 16> channels;
    Notes melodicNotes, drumNotes;
    std::uint32_t fastestTempo = 500000; // µs a quarter note: FluidSynth's default
    bool followed = true;
};

// A meta event; false for one the scan cannot follow.
bool meta(Bytes& b, Scan& scan)
{
    const std::uint8_t type = b.byte();
    const std::uint32_t n = b.number();
    if (!b.ok || n > b.n - b.at)
        return false;
    const std::uint8_t* d = b.p + b.at;
    if (type == 0x51 && n == 3) {
        const std::uint32_t us = std::uint32_t(d[0]) << 16 | d[1] << 8 | d[2];
        if (us == 0)
            return false;
        scan.fastestTempo = std::min(scan.fastestTempo, us);
    } else if (type == 0x21 && (n != 1 || d[0] != 0)) {
        return false; // a MIDI port beyond the first: channels past 16
    }
    b.skip(n);
    return true;
}

// A channel message, its status read; `changed` tells whether its track changed the program.
bool message(Bytes& b, Scan& scan, std::uint8_t status, std::int64_t tick, std::array<bool, 16>& changed)
{
    const int kind = status >> 4, ch = status & 0x0f;
    const std::uint8_t d0 = b.byte(), d1 = kind == 0xc || kind == 0xd ? 0 : b.byte();
    if (!b.ok || d0 > 0x7f || d1 > 0x7f)
        return false;
    Channel& c = scan.channels[std::size_t(ch)];
    if (kind == 0xc) {
        c.programs.insert(d0);
        c.firstChange = std::min(c.firstChange, tick);
        changed[std::size_t(ch)] = true;
    } else if (kind == 0xb && d0 == 0 && ch != DrumChannel) {
        c.banks.insert(d1);
    } else if (kind == 0x9 && d1 > 0) {
        (ch == DrumChannel ? scan.drumNotes : scan.melodicNotes).set(std::size_t(d0) * 128 + d1);
        if (!changed[std::size_t(ch)])
            c.firstUnsure = std::min(c.firstUnsure, tick);
    }
    return true;
}

bool track(Bytes b, Scan& scan)
{
    std::array<bool, 16> changed{};
    std::int64_t tick = 0;
    while (b.at < b.n) {
        tick += b.number();
        const std::uint8_t status = b.byte();
        if (!b.ok)
            return false;
        if (status == 0xff) {
            if (!meta(b, scan))
                return false;
        } else if (status < 0x80 || status >= 0xf0) {
            return false; // system exclusive, or what the plain form never holds
        } else if (!message(b, scan, status, tick, changed)) {
            return false;
        }
    }
    return true;
}

// The channels' first notes and changes, read from every track; false for a form not followed.
bool scanTracks(std::span<const std::uint8_t> midi, Scan& scan, std::int64_t& ticksPerQuarter)
{
    if (midi.size() < 14 || midi[0] != 'M' || midi[1] != 'T' || midi[2] != 'h' || midi[3] != 'd')
        return false;
    ticksPerQuarter = midi[12] << 8 | midi[13];
    if (ticksPerQuarter == 0 || ticksPerQuarter & 0x8000)
        return false;
    for (std::size_t at = 14; at < midi.size();) {
        if (midi.size() - at < 8)
            return false;
        const std::uint8_t* h = midi.data() + at;
        const std::size_t size = std::size_t(h[4]) << 24 | h[5] << 16 | h[6] << 8 | h[7];
        if (size > midi.size() - at - 8 || !track(Bytes{h + 8, size}, scan))
            return false;
        at += 8 + size;
    }
    return true;
}

} // namespace

TunePresets tunePresets(std::span<const std::uint8_t> plainMidi)
{
    Scan scan;
    std::int64_t perQuarter = 0;
    if (!scanTracks(plainMidi, scan, perQuarter))
        return {};
    const std::int64_t unsure = (UnsureUs * perQuarter + scan.fastestTempo - 1) / scan.fastestTempo;
    TunePresets tune;
    tune.whole = false;
    tune.melodicNotes = scan.melodicNotes;
    tune.drumNotes = scan.drumNotes;
    for (int ch = 0; ch < 16; ++ch) {
        const Channel& c = scan.channels[std::size_t(ch)];
        // A note that may come before the channel's first change sounds with its reset's preset.
        const bool first = c.firstUnsure != Never && c.firstUnsure <= c.firstChange + unsure;
        if (ch == DrumChannel) {
            tune.drums.insert(c.programs.begin(), c.programs.end());
            if (first)
                tune.drums.insert(0);
            continue;
        }
        for (const int bank : c.banks)
            for (const int program : c.programs)
                tune.melodic.insert({bank, program});
        if (first)
            tune.melodic.insert({0, 0});
    }
    return tune;
}

} // namespace sound
