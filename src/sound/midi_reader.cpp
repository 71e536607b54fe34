#include "sound/midi_reader.h"

#include "game/error.h"
#include "sound/format.h"
#include "sound/sound_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sound {
namespace {

using Bytes = std::vector<std::uint8_t>;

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
    explicit Writer(Bytes& out) : out_(out) {}
    void beginTrack()
    {
        putBe(out_, 0x4d54726b, 4); // MTrk
        sizeAt_ = out_.size();
        putBe(out_, 0, 4);
        pending_ = 0;
    }
    void wait(std::uint64_t ticks) { pending_ += ticks; }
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
        event({0xff, 0x2f, 0x00});
        const auto size = std::uint32_t(out_.size() - sizeAt_ - 4);
        for (int i = 0; i < 4; ++i)
            out_[sizeAt_ + std::size_t(i)] = std::uint8_t(size >> (8 * (3 - i)));
    }

private:
    Bytes& out_;
    std::size_t sizeAt_ = 0;
    std::uint64_t pending_ = 0;
};

// Bounds a file's errors to a description naming it.
[[noreturn]] void bad(const std::string& name, const std::string& why)
{
    throw game::GameError("The sound file \"" + name + "\" is not a standard MIDI file: " + why);
}

// A valid file, only over one of the game's bounds for music.
[[noreturn]] void overBound(const std::string& name, const std::string& what)
{
    throw game::GameError("The sound file \"" + name + "\" cannot be played as music: " + what);
}

std::string num(std::int64_t v)
{
    return std::to_string(v);
}

// A RIFF MIDI file holds a standard one in its data chunk.
std::span<const std::uint8_t> unwrapRiff(std::span<const std::uint8_t> b, const std::string& name)
{
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "RMID", 4) != 0)
        return b;
    std::span<const std::uint8_t> body;
    for (std::size_t at = 12; at + 8 <= b.size() && body.empty();) {
        const std::size_t size = le32(b.data() + at + 4);
        if (size > b.size() - at - 8)
            bad(name, "a chunk runs past the end of the file");
        if (std::memcmp(b.data() + at, "data", 4) == 0)
            body = b.subspan(at + 8, size);
        at += 8 + size + (size & 1);
    }
    if (body.empty())
        bad(name, "a RIFF MIDI file without its data chunk");
    return body;
}

struct Header {
    std::uint32_t size = 0;
    std::uint16_t format = 0, tracks = 0, ticksPerQuarter = 0;
    bool smpte = false;
    std::uint32_t smpteTempo = 0;
    // Format 2 patterns play one after the other: one track in sequence.
    bool sequence() const { return format == 2; }
};

// SMPTE time becomes ticks per quarter note at a fixed tempo: a second a quarter note,
// 1.001 s at 29.97 frames a second.
void readDivision(Header& h, std::uint16_t division, const std::string& name)
{
    h.ticksPerQuarter = division;
    h.smpte = division & 0x8000;
    if (h.smpte) {
        const int fps = -static_cast<std::int8_t>(division >> 8), perFrame = division & 0xff;
        if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || perFrame == 0)
            bad(name, "a broken SMPTE time division");
        h.ticksPerQuarter = std::uint16_t((fps == 29 ? 30 : fps) * perFrame);
        h.smpteTempo = fps == 29 ? 1001000 : 1000000;
    } else if (division == 0) {
        bad(name, "no time division");
    }
}

Header readHeader(std::span<const std::uint8_t> b, const std::string& name)
{
    if (b.size() < 14 || std::memcmp(b.data(), "MThd", 4) != 0) {
        const std::string kind = soundKind(b);
        bad(name, kind == "a MIDI file" ? "damaged header" : kind.empty() ? "no MThd header" : "it is " + kind);
    }
    Header h;
    h.size = be32(b.data() + 4);
    if (h.size < 6 || h.size > b.size() - 8)
        bad(name, "damaged header");
    h.format = be16(b.data() + 8);
    h.tracks = be16(b.data() + 10);
    if (h.format > 2)
        bad(name, "format " + num(h.format) + " is not a MIDI file format (0, 1 or 2)");
    if (h.tracks == 0)
        bad(name, "no tracks");
    if (h.format != 2 && h.tracks > MaxMidiTracks)
        overBound(name, "it has " + num(h.tracks) + " tracks; music may have at most " + num(MaxMidiTracks));
    readDivision(h, be16(b.data() + 12), name);
    return h;
}

void writeHeader(Bytes& out, const Header& h)
{
    putBe(out, 0x4d546864, 4); // MThd
    putBe(out, 6, 4);
    putBe(out, h.sequence() || h.tracks == 1 ? 0 : 1, 2);
    putBe(out, h.sequence() ? 1 : h.tracks, 2);
    putBe(out, h.ticksPerQuarter, 2);
}

// The tracks of a file, read event by event and written out in the plain form.
class TrackReader {
public:
    TrackReader(std::span<const std::uint8_t> b, const Header& h, const std::string& name, Bytes& out)
        : b_(b), h_(h), name_(name), out_(out), write_(out), at_(8 + h.size)
    {
    }

    void readTracks();
    // The length to the last event by the tempo map, in microseconds.
    double lengthUs();

private:
    void readTrack(unsigned track);
    void readEvent();
    void readMeta();
    void readSysex(std::uint8_t status);
    void readChannel(std::uint8_t status);
    std::uint32_t vlq();
    const std::uint8_t* body(std::size_t n);

    std::span<const std::uint8_t> b_;
    const Header& h_;
    const std::string& name_;
    Bytes& out_;
    Writer write_;
    std::vector<Tempo> tempi_;
    std::uint64_t lastTick_ = 0, tick_ = 0;
    std::size_t at_, end_ = 0;
    std::uint8_t running_ = 0;
    bool splitSysex_ = false; // a system exclusive message goes on in escape events
    bool ended_ = false;      // the track's end event was read
};

std::uint32_t TrackReader::vlq()
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        if (at_ >= end_)
            bad(name_, "a track runs past its chunk");
        const std::uint8_t c = b_[at_++];
        v = v << 7 | (c & 0x7f);
        if (!(c & 0x80))
            return v;
    }
    bad(name_, "a number is too long");
}

const std::uint8_t* TrackReader::body(std::size_t n)
{
    if (n > end_ - at_)
        bad(name_, "a track runs past its chunk");
    const std::uint8_t* p = b_.data() + at_;
    at_ += n;
    return p;
}

void TrackReader::readTracks()
{
    for (unsigned track = 0; track < h_.tracks;) {
        if (b_.size() - at_ < 8)
            bad(name_, "fewer tracks than the header says");
        const std::uint8_t* chunk = b_.data() + at_;
        const std::size_t size = be32(chunk + 4);
        if (size > b_.size() - at_ - 8)
            bad(name_, "a chunk runs past the end of the file");
        at_ += 8;
        end_ = at_ + size;
        // Unknown chunks are skipped, as the format asks of a reader; FluidSynth stops at one.
        if (std::memcmp(chunk, "MTrk", 4) == 0)
            readTrack(++track);
        at_ = end_;
    }
}

void TrackReader::readTrack(unsigned track)
{
    if (!h_.sequence() || track == 1)
        write_.beginTrack();
    if (!h_.sequence())
        tick_ = 0;
    if (track == 1 && h_.smpte) {
        const std::uint32_t us = h_.smpteTempo;
        const std::uint8_t t[3] = {std::uint8_t(us >> 16), std::uint8_t(us >> 8), std::uint8_t(us)};
        write_.event({0xff, 0x51, 0x03}, t, 3);
    }
    running_ = 0;
    splitSysex_ = false;
    ended_ = false;
    // A track may end with its chunk, without its end event.
    while (at_ < end_ && !ended_)
        readEvent();
    lastTick_ = std::max(lastTick_, tick_);
    if (!h_.sequence() || track == h_.tracks)
        write_.endTrack();
}

void TrackReader::readEvent()
{
    const std::uint32_t delta = vlq();
    tick_ += delta;
    write_.wait(delta);
    if (at_ >= end_)
        bad(name_, "a track runs past its chunk");
    std::uint8_t status = b_[at_];
    if (status & 0x80)
        ++at_;
    else if (running_)
        status = running_; // kept across meta events too, as players do
    else
        bad(name_, "data without a status byte");
    if (status == 0xff)
        readMeta();
    else if (status == 0xf0 || status == 0xf7)
        readSysex(status);
    else if (status > 0xf0)
        bad(name_, "a system message inside a track, which a MIDI file cannot hold");
    else
        readChannel(status);
}

void TrackReader::readMeta()
{
    const std::uint8_t type = *body(1);
    const std::uint32_t n = vlq();
    const std::uint8_t* data = body(n);
    if (type == 0x2f) {
        ended_ = true;
        return;
    }
    if (type == 0x51) {
        const std::uint32_t us = n == 3 ? std::uint32_t(data[0] << 16 | data[1] << 8 | data[2]) : 0;
        // A tempo of 0 would run the player's clock without end; SMPTE time has none.
        if (us == 0 || h_.smpte)
            return;
        tempi_.push_back({tick_, us});
    }
    write_.event({0xff, type}, nullptr, 0);
    putVlq(out_, n);
    out_.insert(out_.end(), data, data + n);
}

void TrackReader::readSysex(std::uint8_t status)
{
    const std::uint32_t n = vlq();
    const std::uint8_t* data = body(n);
    const bool closed = n > 0 && data[n - 1] == 0xf7;
    // FluidSynth plays whole messages only: escapes and split messages are dropped.
    if (status == 0xf0 && closed && !splitSysex_) {
        write_.event({0xf0}, nullptr, 0);
        putVlq(out_, n);
        out_.insert(out_.end(), data, data + n);
    } else {
        splitSysex_ = status == 0xf0 ? !closed : splitSysex_ && !closed;
    }
}

void TrackReader::readChannel(std::uint8_t status)
{
    running_ = status;
    const std::size_t n = (status & 0xe0) == 0xc0 ? 1 : 2; // program and pressure take one
    const std::uint8_t* data = body(n);
    for (std::size_t i = 0; i < n; ++i)
        if (data[i] & 0x80)
            bad(name_, "a broken channel message");
    write_.event({status}, data, n);
}

double TrackReader::lengthUs()
{
    std::stable_sort(tempi_.begin(), tempi_.end(), [](const Tempo& x, const Tempo& y) { return x.tick < y.tick; });
    double us = 0;
    std::uint64_t tick = 0;
    std::uint32_t tempo = h_.smpte ? h_.smpteTempo : 500000; // 120 beats a minute until the first tempo event
    for (const Tempo& t : tempi_) {
        if (t.tick >= lastTick_)
            break;
        us += double(t.tick - tick) * tempo / h_.ticksPerQuarter;
        tick = t.tick;
        tempo = t.usPerQuarter;
    }
    return us + double(lastTick_ - tick) * tempo / h_.ticksPerQuarter;
}

} // namespace

MidiFile readMidi(std::span<const std::uint8_t> file, const std::string& name)
{
    const std::span<const std::uint8_t> b = unwrapRiff(file, name);
    const Header h = readHeader(b, name);
    MidiFile midi;
    writeHeader(midi.bytes, h);
    TrackReader tracks(b, h, name, midi.bytes);
    tracks.readTracks();
    const double us = tracks.lengthUs();
    if (us > MaxMidiMinutes * 60e6)
        overBound(name, "it lasts " + num(std::int64_t(std::ceil(us / 60e6))) + " minutes; music may last at most " +
                            num(MaxMidiMinutes) + " minutes");
    midi.lengthMs = std::llround(us / 1000);
    return midi;
}

std::int64_t checkMusic(const std::filesystem::path& folder, const std::string& name)
{
    const MidiFile midi = readMidi(readSoundFile(folder, name, MaxMidiBytes), name);
    // In frames, as the rendering counts it.
    const std::int64_t frames = midi.lengthMs * MixerRate / 1000 + MidiTailMs * MixerRate / 1000;
    return frames * 1000 / MixerRate;
}

} // namespace sound
