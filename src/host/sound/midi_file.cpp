/*
 * Turns a standard MIDI file, bare or wrapped in RIFF, into a checked and rewritten copy plus its
 * playing time, and throws a game error for anything it cannot accept. readMidi makes one pass
 * over the input: it parses each event and hands what it keeps to Writer, which appends to the
 * result's bytes and adds the waits of dropped events to the next one written. Tempo changes are
 * collected on the way, and the length is worked out from them after the last track.
 */
#include "host/sound/midi_file.h"

#include "game/error.h"
#include "host/sound/sound_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace host {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The first byte is widened before its shift, because a byte of 0x80 or more shifted by 24 would
// not fit a signed int.
std::uint32_t be32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
std::uint16_t be16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] << 8 | p[1]);
}
std::uint32_t le32(const std::uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}
void putBe(Bytes& b, std::uint32_t v, int n)
{
    for (int i = n - 1; i >= 0; --i)
        b.push_back(std::uint8_t(v >> (8 * i)));
}

// A delta time of at most four bytes, the longest a reader takes.
constexpr std::uint32_t MaxDelta = 0x0fffffff;

// `v` must not exceed MaxDelta, since `digits` has room for four groups of seven bits. Groups are
// collected lowest first and written highest first, with the top bit set on all but the last: 200
// gives 0x48 and 1, written as 0x81 0x48.
void putVlq(Bytes& b, std::uint32_t v)
{
    std::uint8_t digits[4];
    int n = 0;
    do {
        digits[n++] = std::uint8_t(v & 0x7f);
        v >>= 7;
    } while (v);
    while (n--)
        b.push_back(std::uint8_t(digits[n] | (n ? 0x80 : 0)));
}

struct Tempo {
    std::uint64_t tick;
    std::uint32_t usPerQuarter;
};

// Writes the tracks out as it reads them, with the delta times of dropped events carried on.
class Writer {
public:
    // Keeps a reference, so the vector must outlive the writer. readMidi also appends to that
    // vector itself, between calls.
    explicit Writer(Bytes& out) : out_(out) {}
    void beginTrack()
    {
        putBe(out_, 0x4d54726b, 4); // MTrk
        // An offset, not a pointer: the vector may move as it grows. endTrack fills in the four
        // zero bytes written here.
        sizeAt_ = out_.size();
        putBe(out_, 0, 4);
        pending_ = 0;
    }
    void wait(std::uint64_t ticks) { pending_ += ticks; }
    // Writes the pending delta, then `head`, then `data`. For an event with a length field, the
    // caller passes the head alone and must append the length and payload before the next call.
    void event(std::initializer_list<std::uint8_t> head, const std::uint8_t* data = nullptr, std::size_t n = 0)
    {
        // A text event of no text takes what one delta cannot.
        while (pending_ > MaxDelta) {
            putVlq(out_, MaxDelta);
            out_.insert(out_.end(), {0xff, 0x01, 0x00});
            pending_ -= MaxDelta;
        }
        putVlq(out_, std::uint32_t(pending_));
        pending_ = 0;
        out_.insert(out_.end(), head);
        if (n)
            out_.insert(out_.end(), data, data + n);
    }
    void endTrack()
    {
        // The end event takes the wait still pending, so silence at the end of a track keeps its
        // duration.
        event({0xff, 0x2f, 0x00});
        // The four bytes of the size field itself are not counted.
        const auto size = std::uint32_t(out_.size() - sizeAt_ - 4);
        for (int i = 0; i < 4; ++i)
            out_[sizeAt_ + std::size_t(i)] = std::uint8_t(size >> (8 * (3 - i)));
    }

private:
    Bytes& out_;
    std::size_t sizeAt_ = 0;
    std::uint64_t pending_ = 0;
};

} // namespace

MidiFile readMidi(std::span<const std::uint8_t> b, const std::string& name)
{
    const auto bad = [&](const std::string& why) {
        throw game::GameError("The sound file \"" + name + "\" is not a standard MIDI file: " + why);
    };
    // A valid file, only over one of the game's bounds for music.
    const auto overBound = [&](const std::string& what) {
        throw game::GameError("The sound file \"" + name + "\" cannot be played as music: " + what);
    };
    const auto num = [](auto v) { return std::to_string(v); };
    // A RIFF MIDI file holds a standard one in its data chunk.
    if (b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "RMID", 4) == 0) {
        std::span<const std::uint8_t> body;
        // Stops at the first data chunk that is not empty. The size check below keeps `at` from
        // running more than a padding byte past the end.
        for (std::size_t at = 12; at + 8 <= b.size() && body.empty();) {
            const std::size_t size = le32(b.data() + at + 4);
            if (size > b.size() - at - 8)
                bad("a chunk runs past the end of the file");
            if (std::memcmp(b.data() + at, "data", 4) == 0)
                body = b.subspan(at + 8, size);
            // RIFF chunks are padded to an even length: one of 5 bytes moves `at` on by 14.
            at += 8 + size + (size & 1);
        }
        if (body.empty())
            bad("a RIFF MIDI file without its data chunk");
        b = body;
    }
    if (b.size() < 14 || std::memcmp(b.data(), "MThd", 4) != 0) {
        const std::string kind = soundKind(b);
        bad(kind == "a MIDI file" ? "damaged header" : kind.empty() ? "no MThd header" : "it is " + kind);
    }
    // A header longer than 6 bytes is accepted; its extra bytes are passed over when `at` is set
    // to the first track.
    const std::uint32_t headerSize = be32(b.data() + 4);
    if (headerSize < 6 || headerSize > b.size() - 8)
        bad("damaged header");
    const std::uint16_t format = be16(b.data() + 8), tracks = be16(b.data() + 10), division = be16(b.data() + 12);
    if (format > 2)
        bad("format " + num(format) + " is not a MIDI file format (0, 1 or 2)");
    if (tracks == 0)
        bad("no tracks");
    // Format 2 is exempt, as its tracks are merged into one.
    if (format != 2 && tracks > MaxMidiTracks)
        overBound("it has " + num(tracks) + " tracks; music may have at most " + num(MaxMidiTracks));

    // SMPTE time becomes ticks per quarter note at a fixed tempo: a second a quarter note,
    // 1.001 s at 29.97 frames a second.
    const bool smpte = division & 0x8000;
    std::uint16_t ticksPerQuarter = division;
    std::uint32_t smpteTempo = 0;
    if (smpte) {
        // The high byte is the negated frame rate. For 0xe728, 0xe7 is -25 and 0x28 is 40, giving
        // 25 * 40 = 1000 ticks a quarter note, or 1 ms a tick at the fixed tempo.
        const int fps = -static_cast<std::int8_t>(division >> 8), perFrame = division & 0xff;
        if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || perFrame == 0)
            bad("a broken SMPTE time division");
        ticksPerQuarter = std::uint16_t((fps == 29 ? 30 : fps) * perFrame);
        smpteTempo = fps == 29 ? 1001000 : 1000000;
    } else if (division == 0) {
        bad("no time division");
    }
    // Format 2 patterns play one after the other: one track in sequence.
    const bool sequence = format == 2;

    MidiFile midi;
    Bytes& out = midi.bytes;
    putBe(out, 0x4d546864, 4); // MThd
    putBe(out, 6, 4);
    putBe(out, sequence || tracks == 1 ? 0 : 1, 2);
    putBe(out, sequence ? 1 : tracks, 2);
    putBe(out, ticksPerQuarter, 2);
    Writer write(out);

    std::vector<Tempo> tempi;
    std::uint64_t lastTick = 0, tick = 0;
    std::size_t at = 8 + headerSize;
    for (unsigned track = 0; track < tracks;) {
        // `at` never passes the end of the input here, so the subtraction cannot wrap.
        if (b.size() - at < 8)
            bad("fewer tracks than the header says");
        const std::uint8_t* chunk = b.data() + at;
        const std::size_t size = be32(chunk + 4);
        if (size > b.size() - at - 8)
            bad("a chunk runs past the end of the file");
        at += 8;
        const std::size_t end = at + size;
        // Unknown chunks are skipped, as the format asks of a reader; FluidSynth stops at one.
        if (std::memcmp(chunk, "MTrk", 4) != 0) {
            at = end;
            continue;
        }
        // In format 2 only the first track opens a chunk and only the last closes it; `tick` runs
        // on between them, so each pattern starts where the one before ended.
        if (!sequence || track == 0)
            write.beginTrack();
        if (!sequence)
            tick = 0;
        ++track;
        if (track == 1 && smpte) {
            const std::uint8_t t[3] = {std::uint8_t(smpteTempo >> 16), std::uint8_t(smpteTempo >> 8),
                                       std::uint8_t(smpteTempo)};
            write.event({0xff, 0x51, 0x03}, t, 3);
        }
        std::uint8_t running = 0;
        bool splitSysex = false; // a system exclusive message goes on in escape events
        const auto vlq = [&] {
            std::uint32_t v = 0;
            for (int i = 0; i < 4; ++i) {
                if (at >= end)
                    bad("a track runs past its chunk");
                const std::uint8_t c = b[at++];
                v = v << 7 | (c & 0x7f);
                if (!(c & 0x80))
                    return v;
            }
            bad("a number is too long");
            return v;
        };
        // Compares with what is left instead of adding to `at`, and gives a pointer into the
        // input, not a copy.
        const auto body = [&](std::size_t n) {
            if (n > end - at)
                bad("a track runs past its chunk");
            const std::uint8_t* p = b.data() + at;
            at += n;
            return p;
        };
        // A track may end with its chunk, without its end event.
        while (at < end) {
            const std::uint32_t delta = vlq();
            tick += delta;
            write.wait(delta);
            if (at >= end)
                bad("a track runs past its chunk");
            // A byte below 0x80 is already the event's first data byte, so `at` stays on it and it
            // is read again as data.
            std::uint8_t status = b[at];
            if (status & 0x80)
                ++at;
            else if (running)
                status = running; // kept across meta events too, as players do
            else
                bad("data without a status byte");

            if (status == 0xff) {
                const std::uint8_t type = *body(1);
                const std::uint32_t n = vlq();
                const std::uint8_t* data = body(n);
                // Whatever follows in the chunk is ignored. The event is not copied, because
                // endTrack writes one of its own.
                if (type == 0x2f)
                    break;
                if (type == 0x51) {
                    // A tempo event whose length is not 3 counts as 0 and is dropped too; its
                    // delta is already pending.
                    const std::uint32_t us = n == 3 ? std::uint32_t(data[0] << 16 | data[1] << 8 | data[2]) : 0;
                    // A tempo of 0 would run the player's clock without end; SMPTE time has none.
                    if (us == 0 || smpte)
                        continue;
                    tempi.push_back({tick, us});
                }
                write.event({0xff, type}, nullptr, 0);
                putVlq(out, n);
                out.insert(out.end(), data, data + n);
            } else if (status == 0xf0 || status == 0xf7) {
                const std::uint32_t n = vlq();
                const std::uint8_t* data = body(n);
                const bool closed = n > 0 && data[n - 1] == 0xf7;
                // FluidSynth plays whole messages only: escapes and split messages are dropped.
                if (status == 0xf0 && closed && !splitSysex) {
                    write.event({0xf0}, nullptr, 0);
                    putVlq(out, n);
                    out.insert(out.end(), data, data + n);
                } else {
                    // An opening message without a final 0xf7 sets this, and it holds until an
                    // escape ending in 0xf7 clears it. Escapes outside a split message leave it
                    // false.
                    splitSysex = status == 0xf0 ? !closed : splitSysex && !closed;
                }
            } else if (status > 0xf0) {
                bad("a system message inside a track, which a MIDI file cannot hold");
            } else {
                running = status;
                // The mask drops the bit that tells 0xc0 from 0xd0, so both match: 0xd5 gives
                // 0xc0, while 0x95 gives 0x80 and takes two bytes.
                const std::size_t n = (status & 0xe0) == 0xc0 ? 1 : 2; // program and pressure take one
                const std::uint8_t* data = body(n);
                for (std::size_t i = 0; i < n; ++i)
                    if (data[i] & 0x80)
                        bad("a broken channel message");
                // The status is written out even where the input left it implied, so dropping
                // events in between cannot change its meaning.
                write.event({status}, data, n);
            }
        }
        lastTick = std::max(lastTick, tick);
        if (!sequence || track == tracks)
            write.endTrack();
        at = end;
    }

    // Tracks are read one after another, so their ticks interleave. Stability keeps file order at
    // equal ticks, where the last tempo read wins, since those before it span no ticks.
    std::stable_sort(tempi.begin(), tempi.end(), [](const Tempo& x, const Tempo& y) { return x.tick < y.tick; });
    double us = 0;
    tick = 0;
    std::uint32_t tempo = smpte ? smpteTempo : 500000; // 120 beats a minute until the first tempo event
    for (const Tempo& t : tempi) {
        if (t.tick >= lastTick)
            break;
        // Adds the stretch since the last change at the tempo in force: 960 ticks at 480 a quarter
        // note and 500000 us make 1000000 us.
        us += double(t.tick - tick) * tempo / ticksPerQuarter;
        tick = t.tick;
        tempo = t.usPerQuarter;
    }
    // The stretch from the last tempo change to the end of the longest track, or the whole tune if
    // there was no change.
    us += double(lastTick - tick) * tempo / ticksPerQuarter;
    if (us > MaxMidiMinutes * 60e6)
        overBound("it lasts " + num(std::int64_t(std::ceil(us / 60e6))) + " minutes; music may last at most " +
                  num(MaxMidiMinutes) + " minutes");
    midi.lengthMs = std::llround(us / 1000);
    return midi;
}

} // namespace host
