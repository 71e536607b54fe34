/*
 * Reads a named file whole into memory, and tells from leading bytes what kind of file they are.
 * The reader opens first and then asks the descriptor, not the path, what it holds, so the file
 * checked is the file read. Its refusals leave through one throwing helper, and the descriptor's
 * guard closes the file on that way out too. The two public functions share no state.
 */
#include "sound/sound_file.h"

#include "game/error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sound {
namespace {

std::string quoted(const std::string& name)
{
    return "\"" + name + "\"";
}

[[noreturn]] void fail(const std::string& message)
{
    throw game::GameError(message);
}

// Owns one descriptor. Copying is barred because two owners would close the same number twice; the
// negative result of a failed open is left alone.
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

// The size test comes first, so short input is a mismatch, not a read past the end: "WAVE" at 8
// needs 12 bytes.
bool startsWith(std::span<const std::uint8_t> b, std::size_t at, const char* magic)
{
    const std::size_t n = std::strlen(magic);
    return b.size() >= at + n && std::memcmp(b.data() + at, magic, n) == 0;
}

std::string sizeText(std::size_t bytes)
{
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

} // namespace

// WaveReader compares the result with "a wave file" word for word, so rewording that one makes it
// refuse every wave file. A RIFF file of another form matches neither RIFF test and falls through.
std::string soundKind(std::span<const std::uint8_t> b)
{
    if (startsWith(b, 0, "RIFF") && startsWith(b, 8, "WAVE"))
        return "a wave file";
    if (startsWith(b, 0, "RIFF") && startsWith(b, 8, "RMID"))
        return "a MIDI file in a RIFF wrapper";
    if (startsWith(b, 0, "MThd"))
        return "a MIDI file";
    if (startsWith(b, 0, "OggS"))
        return "an Ogg file";
    // Without an ID3 tag, eleven set bits mark an MPEG frame: 0xff, then for instance 0xfb, as
    // 0xfb & 0xe0 is 0xe0.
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
    // Bytes from 0x80 up pass, so accented text counts; one NUL among the first 512 rules it out.
    const std::size_t n = std::min<std::size_t>(b.size(), 512);
    if (n >= 16 && std::all_of(b.begin(), b.begin() + std::ptrdiff_t(n),
                               [](std::uint8_t c) { return c >= 0x20 || c == '\t' || c == '\n' || c == '\r'; }))
        return "text";
    return "";
}

Bytes readSoundFile(const std::filesystem::path& folder, const std::string& name, std::size_t cap)
{
    // Bare names only: nothing outside the sound folder can reach the decoders.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        fail("There is no sound file named " + quoted(name));
    const auto path = folder / name;
    // O_NONBLOCK: opening a FIFO with no writer would otherwise wait for ever.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        // Saved before lstat can overwrite it.
        const int error = errno;
        struct stat link {};
        if (error == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            fail("The sound file " + quoted(name) + " is a link to a file that does not exist");
        fail("Cannot open the sound file " + quoted(name) + ": " + std::strerror(error));
    }
    struct stat st {};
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
    // Checked before the buffer is allocated; a size equal to the cap passes.
    if (static_cast<std::uintmax_t>(st.st_size) > cap)
        fail(tooLarge);
    // One byte more than the cap tells a file that grew since fstat.
    Bytes bytes(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    // A read may give less than asked. With a cap of 100 and a file of 100, the buffer holds 101,
    // and a 101st byte is refused.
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
    // Drops the spare byte, and more if the file shrank.
    bytes.resize(got);
    return bytes;
}

} // namespace sound
