/*
 * Reads a named sound file into memory under a size cap and proves its structure sound before a
 * decoder gets the bytes. readSoundFile yields the bytes; checkWave then walks the RIFF chunks as
 * far as the sound data, while midiLengthMs walks each track event by event and works out the
 * playing time. A refusal leaves through fail as a game::GameError, so a normal return means that
 * the file passed. No state is kept between calls.
 */
#include "host/sound/sound_file.h"

#include "game/error.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {
namespace {

std::string quoted(const std::string& name)
{
    return "\"" + name + "\"";
}

[[noreturn]] void fail(const std::string& message)
{
    throw game::GameError(message);
}

// Owns a descriptor, so that the throws of fail close it too. A negative value is kept for the
// caller to test. Copying is barred because two owners would close the same number twice, and by
// then it may belong to another file.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The caller makes sure that four bytes are there. The last byte is widened first, because
// shifting 0x80 or more left by 24 does not fit an int. The bytes 10 27 00 00 give 0x2710, or
// 10000.
std::uint32_t le32(const std::uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}
std::uint32_t be32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
std::uint16_t be16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] << 8 | p[1]);
}

bool startsWith(std::span<const std::uint8_t> b, std::size_t at, const char* magic)
{
    const std::size_t n = std::strlen(magic);
    // The length is tested first, so a file too short for the magic gives false and nothing is
    // read past its end.
    return b.size() >= at + n && std::memcmp(b.data() + at, magic, n) == 0;
}

// What a file that is not of the expected kind is, so that its report says so.
std::string kindOf(std::span<const std::uint8_t> b)
{
    if (startsWith(b, 0, "RIFF") && startsWith(b, 8, "WAVE"))
        return "a wave file";
    if (startsWith(b, 0, "RIFF") && startsWith(b, 8, "RMID"))
        return "a MIDI file in a RIFF wrapper";
    if (startsWith(b, 0, "MThd"))
        return "a MIDI file";
    if (startsWith(b, 0, "OggS"))
        return "an Ogg file";
    // Without an ID3 tag, an MP3 file starts with a frame sync of eleven set bits: 0xff and the
    // top three bits of the next byte.
    if (startsWith(b, 0, "ID3") || (b.size() >= 2 && b[0] == 0xff && (b[1] & 0xe0) == 0xe0))
        return "an MP3 file";
    if (startsWith(b, 0, "fLaC"))
        return "a FLAC file";
    if (startsWith(b, 0, "FORM") && (startsWith(b, 8, "AIFF") || startsWith(b, 8, "AIFC")))
        return "an AIFF file";
    if (startsWith(b, 0, "Creative Voice File"))
        return "a VOC file";
    if (b.empty())
        return "empty";
    // Judged by the first 512 bytes, and only from 16 bytes up. Bytes above 0x7f pass, so UTF-8
    // counts as text.
    const std::size_t n = std::min<std::size_t>(b.size(), 512);
    if (n >= 16 && std::all_of(b.begin(), b.begin() + std::ptrdiff_t(n),
                               [](std::uint8_t c) { return c >= 0x20 || c == '\t' || c == '\n' || c == '\r'; }))
        return "text";
    // The empty string means unknown; callers put their own wording in its place.
    return "";
}

// Whole mebibytes are shortened: 4194304 gives "4 MiB", while 1500000 stays "1500000 bytes".
std::string sizeText(std::size_t bytes)
{
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

} // namespace

Bytes readSoundFile(const std::filesystem::path& folder, const std::string& name, std::size_t cap)
{
    // Bare names only: nothing outside the sound folder can reach the decoders.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        fail("There is no sound file named " + quoted(name));
    // An absolute name would replace the folder here instead of extending it; the refusal of
    // slashes above rules that out.
    const auto path = folder / name;
    // O_NONBLOCK: opening a FIFO with no writer would otherwise wait for ever.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        // Saved at once, since the lstat below may overwrite errno.
        const int error = errno;
        struct stat link {};
        // ENOENT comes both from a missing name and from a link whose target is missing. lstat
        // looks at the link itself and so tells them apart.
        if (error == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            fail("The sound file " + quoted(name) + " is a link to a file that does not exist");
        fail("Cannot open the sound file " + quoted(name) + ": " + std::strerror(error));
    }
    struct stat st {};
    // Asks the open descriptor, not the path, so that type and size belong to the file being read
    // even if the name is pointed elsewhere meanwhile.
    if (::fstat(fd.get(), &st) != 0)
        fail("Cannot read the sound file " + quoted(name) + ": " + std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        fail("The sound file " + quoted(name) + " is a folder, not a file");
    if (S_ISFIFO(st.st_mode))
        fail("The sound file " + quoted(name) + " is a pipe, not a file");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        fail("The sound file " + quoted(name) + " is a device, not a file");
    if (!S_ISREG(st.st_mode))
        fail("The sound file " + quoted(name) + " is not a regular file");
    const std::string tooLarge = "The sound file " + quoted(name) + " is too large (over " + sizeText(cap) + ")";
    if (static_cast<std::uintmax_t>(st.st_size) > cap)
        fail(tooLarge);
    // One byte more than the cap tells a file that grew since fstat.
    Bytes bytes(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    // A read may bring fewer bytes than asked for or be interrupted by a signal, so it is repeated
    // until the buffer is full or a read gives 0, the end of the file. Exactly cap bytes pass; one
    // more is refused.
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail("Cannot read the sound file " + quoted(name) + ": " + std::strerror(errno));
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
        if (got > cap)
            fail(tooLarge);
    }
    // Drops the spare byte, and more if the file shrank after fstat.
    bytes.resize(got);
    return bytes;
}

void checkWave(std::span<const std::uint8_t> b, const std::string& name)
{
    const auto bad = [&](const std::string& why) {
        fail("The sound file " + quoted(name) + " is not a PCM wave file: " + why);
    };
    const auto num = [](auto v) { return std::to_string(v); };
    if (b.size() < 12 || !startsWith(b, 0, "RIFF") || !startsWith(b, 8, "WAVE")) {
        const std::string kind = kindOf(b);
        bad(kind.empty() ? "no RIFF/WAVE header" : "it is " + kind);
    }
    // The RIFF size leaves out the first 8 bytes. The smaller of the claimed and the real end
    // counts: bytes behind the RIFF chunk are ignored, and a claim beyond the file gives no access
    // to memory past it.
    const std::size_t end = std::min<std::size_t>(b.size(), std::size_t(le32(b.data() + 4)) + 8);
    std::size_t at = 12;
    // A blockAlign of 0 also means that no format chunk has been seen; an accepted format gives at
    // least 1.
    std::uint32_t blockAlign = 0, rate = 0;
    for (int chunks = 0; at + 8 <= end; ++chunks) {
        // The 65th chunk is refused whatever it is, even if it holds the sound data.
        if (chunks == MaxWaveChunks)
            bad("more than " + num(MaxWaveChunks) + " chunks before the sound data");
        const std::uint8_t* chunk = b.data() + at;
        const std::size_t size = le32(chunk + 4);
        // Written as a subtraction so that a huge size cannot wrap a sum. The loop condition keeps
        // end - at - 8 from going below zero.
        if (size > end - at - 8)
            bad("a chunk runs past the end of the file");
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (blockAlign != 0)
                bad("two format chunks");
            // The fields read below end at byte 24 of the chunk, which is its 8 byte header and 16
            // bytes of format.
            if (size < 16)
                bad("the format chunk is too short");
            const std::uint16_t format = le16(chunk + 8), channels = le16(chunk + 10), bits = le16(chunk + 22);
            const std::uint32_t byteRate = le32(chunk + 16), align = le16(chunk + 20);
            rate = le32(chunk + 12);
            if (format != 1)
                bad("not linear PCM (format " + num(format) + ")");
            if (channels < 1 || channels > 2)
                bad("not mono or stereo (" + num(channels) + " channels)");
            if (rate < 8000 || rate > 192000)
                bad("unusable sample rate (" + num(rate) + " Hz)");
            if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
                bad("unusable sample size (" + num(bits) + " bits)");
            // Both derived fields must agree with the basic ones. 16 bit stereo at 44100 Hz needs
            // an align of 2 * 16 / 8 = 4 and a byte rate of 176400.
            if (align != channels * bits / 8u || byteRate != rate * align)
                bad("inconsistent format");
            blockAlign = align;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (blockAlign == 0)
                bad("no format chunk before the sound data");
            if (size < blockAlign)
                bad("no sound data");
            // Compared in whole frames, so nothing is lost by rounding to seconds: at 44100 Hz,
            // 2646000 frames pass and one more is refused.
            if (size / blockAlign > std::uint64_t(MaxWaveSeconds) * rate)
                bad("it lasts more than " + num(MaxWaveSeconds) + " seconds");
            // Success. Chunks behind the sound data are not looked at.
            return;
        }
        // Chunks start at even distances, and the padding byte is not part of the size: a chunk of
        // 5 bytes advances by 14.
        at += 8 + size + (size & 1);
    }
    bad(blockAlign == 0 ? "no format chunk" : "no data chunk");
}

std::int64_t midiLengthMs(std::span<const std::uint8_t> b, const std::string& name)
{
    const auto bad = [&](const std::string& why) {
        fail("The sound file " + quoted(name) + " is not a standard MIDI file: " + why);
    };
    const auto num = [](auto v) { return std::to_string(v); };
    if (b.size() < 14 || !startsWith(b, 0, "MThd")) {
        const std::string kind = kindOf(b);
        // If kindOf still says MIDI, the magic is there but the file is shorter than the 14 bytes
        // of a full header.
        bad(kind == "a MIDI file" ? "damaged header" : kind.empty() ? "no MThd header" : "it is " + kind);
    }
    const std::uint32_t headerSize = be32(b.data() + 4);
    // A header longer than 6 bytes is accepted, and the first track is looked for behind its
    // stated size.
    if (headerSize < 6 || headerSize > b.size() - 8)
        bad("damaged header");
    const std::uint16_t format = be16(b.data() + 8), tracks = be16(b.data() + 10), division = be16(b.data() + 12);
    if (format > 1)
        bad("format " + num(format) + " is not played, only formats 0 and 1");
    if (tracks == 0)
        bad("no tracks");
    if (format == 0 && tracks != 1)
        bad("format 0 with " + num(tracks) + " tracks");
    if (tracks > MaxMidiTracks)
        bad("too many tracks (" + num(tracks) + ", at most " + num(MaxMidiTracks) + ")");
    // With the top bit set, the division counts ticks per SMPTE frame, which a tempo map cannot
    // turn into time.
    if (division & 0x8000 || division == 0)
        bad("time is not in ticks per quarter note");

    struct Tempo {
        std::uint64_t tick;
        std::uint32_t usPerQuarter;
    };
    // Gathered from all tracks, because a tempo event in one track holds for all of them.
    std::vector<Tempo> tempi;
    std::uint64_t lastTick = 0;
    std::vector<std::uint32_t> sounding(16 * 128); // notes on minus notes off, by channel and key
    std::size_t at = 8 + headerSize;
    for (unsigned track = 0; track < tracks;) {
        // at never exceeds b.size() here: the header size and each chunk size were checked against
        // it, so the subtraction cannot wrap.
        if (b.size() - at < 8)
            bad("fewer tracks than the header says");
        const std::uint8_t* chunk = b.data() + at;
        const std::size_t size = be32(chunk + 4);
        if (size > b.size() - at - 8)
            bad("a chunk runs past the end of the file");
        at += 8;
        const std::size_t end = at + size;
        // The format lets a reader skip other chunks; FluidSynth stops playing at one.
        if (std::memcmp(chunk, "MTrk", 4) != 0)
            bad("a chunk that is not a track");
        ++track;
        // Tracks sound together, so each one counts its ticks from 0.
        std::uint64_t tick = 0;
        std::uint8_t running = 0;
        bool ended = false;
        // Reads a number of seven bits per byte, most significant first, where a set top bit
        // announces another byte. The bytes 81 48 give 1 * 128 + 72 = 200. Four bytes are the
        // limit, so the result fits 28 bits.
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
        const auto skip = [&](std::size_t n) {
            if (n > end - at)
                bad("a track runs past its chunk");
            at += n;
        };
        // Only an end-of-track event leaves this loop normally; running out of bytes first is an
        // error.
        while (!ended) {
            tick += vlq();
            if (at >= end)
                bad("a track runs past its chunk");
            // A byte without the top bit is already data of an event that repeats the last channel
            // status. It is then not consumed, so at still points to it.
            std::uint8_t status = b[at];
            if (status & 0x80)
                ++at;
            else if (running)
                status = running;
            else
                bad("data without a status byte");
            if (status == 0xff) {
                // Meta and system exclusive events cancel the running status, so the next event
                // must bring its own.
                running = 0;
                if (at >= end)
                    bad("a track runs past its chunk");
                const std::uint8_t type = b[at++];
                const std::uint32_t len = vlq();
                if (len > end - at)
                    bad("a track runs past its chunk");
                if (type == 0x51) {
                    // Three bytes of microseconds per quarter note: 07 a1 20 is 500000. A wrong
                    // length becomes 0 and is refused together with a real 0.
                    const std::uint32_t us = len == 3 ? std::uint32_t(b[at] << 16 | b[at + 1] << 8 | b[at + 2]) : 0;
                    if (us == 0)
                        bad("a broken tempo");
                    tempi.push_back({tick, us});
                } else if (type == 0x2f) {
                    ended = true;
                }
                at += len;
            } else if (status == 0xf0 || status == 0xf7) {
                running = 0;
                skip(vlq());
            } else if (status >= 0xf0) {
                bad("a system message inside a track");
            } else {
                running = status;
                const std::size_t n = (status & 0xe0) == 0xc0 ? 1 : 2; // program and pressure take one
                if (n > end - at)
                    bad("a track runs past its chunk");
                // Beyond the format's rule, this keeps the key below 128, so the index into
                // sounding stays at or below 15 * 128 + 127 = 2047.
                for (std::size_t i = 0; i < n; ++i)
                    if (b[at + i] & 0x80)
                        bad("a broken channel message");
                const auto type = status & 0xf0;
                std::uint32_t& note = sounding[(status & 0x0f) * 128u + b[at]];
                // A note-on with velocity 0 counts as a note-off. An off for a note that is not
                // sounding is ignored, since the unsigned count would wrap.
                if (type == 0x90 && b[at + 1] != 0)
                    ++note;
                else if ((type == 0x80 || type == 0x90) && note > 0)
                    --note;
                at += n;
            }
        }
        lastTick = std::max(lastTick, tick);
        // Bytes behind the end-of-track event are skipped.
        at = end;
    }
    // A synthesizer would hold such a note on across every restart of the music.
    if (std::any_of(sounding.begin(), sounding.end(), [](std::uint32_t on) { return on != 0; }))
        bad("a note never ends");

    // Stable, so of several tempi at one tick the last read wins; the earlier ones cover no time.
    std::stable_sort(tempi.begin(), tempi.end(), [](const Tempo& x, const Tempo& y) { return x.tick < y.tick; });
    double us = 0;
    std::uint64_t tick = 0;
    std::uint32_t tempo = 500000; // 120 beats a minute until the first tempo event
    // Adds up the stretches between tempo changes. With 480 ticks per quarter, a change to 250000
    // at tick 960 and the end at 1920, this gives 960 * 500000 / 480 = 1000000 and then 500000
    // microseconds, 1500 ms in all.
    for (const Tempo& t : tempi) {
        if (t.tick >= lastTick)
            break;
        us += double(t.tick - tick) * tempo / division;
        tick = t.tick;
        tempo = t.usPerQuarter;
    }
    us += double(lastTick - tick) * tempo / division;
    if (us > MaxMidiMinutes * 60e6)
        bad("it lasts more than " + num(MaxMidiMinutes) + " minutes");
    return std::llround(us / 1000);
}

} // namespace host
