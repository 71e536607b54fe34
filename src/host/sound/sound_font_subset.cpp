/*
 * Presents FluidSynth with a soundfont reduced to the presets a tune uses, without copying the
 * samples. midiPresets collects the bank and program pairs, SoundFontTable indexes the original
 * file, and cutDown writes new preset lists and returns a name that carries the table's address. A
 * synthesizer prepared by addCutDownLoader opens that name and reads the start of the original,
 * its samples and the new lists as one file. The table must therefore stay alive, in place and not
 * be cut again while such a file is open, and the original must stay readable.
 */
#include "host/sound/sound_font_subset.h"

#include "game/error.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fluidsynth.h>
#include <map>
#include <unistd.h>

namespace host {
namespace {

[[noreturn]] void fail(const std::string& why)
{
    throw game::GameError(why);
}

std::uint32_t le32(const std::uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}
// Stores the low 16 bits and drops the rest, which put32 relies on for its lower half.
void put16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

// Opens the path itself; failure leaves a negative descriptor, which the users test before
// reading.
class Fd {
public:
    explicit Fd(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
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

// True only when all n bytes were read: short reads are continued, while an error or the end of
// the file gives false. pread takes its own offset, so the descriptor's position does not matter.
bool readAt(int fd, std::uint8_t* to, std::size_t n, std::size_t at)
{
    while (n > 0) {
        const ssize_t got = ::pread(fd, to, n, off_t(at));
        if (got <= 0)
            return false;
        to += got;
        at += std::size_t(got);
        n -= std::size_t(got);
    }
    return true;
}

// Moves at past the number. It stops quietly at the end of the data or after four bytes, so
// callers must compare at with their own limit. The bytes 83 60 give 3 * 128 + 96 = 480.
std::uint32_t varLength(std::span<const std::uint8_t> m, std::size_t& at)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4 && at < m.size(); ++i) {
        const std::uint8_t b = m[at++];
        v = v << 7 | (b & 0x7f);
        if (!(b & 0x80))
            break;
    }
    return v;
}

// Channels count from 0 here, so this is General MIDI's channel 10; soundfonts keep their drum
// kits in bank 128.
constexpr int DrumChannel = 9, DrumBank = 128;
// The generator in a preset's zone whose value is an instrument index.
constexpr std::uint16_t InstrumentGen = 41;
// Tells a name made by cutDown from an ordinary path; CutDownFile::open expects the address right
// behind it.
constexpr const char* Prefix = "kvarnbol-cut-down:";

// Record sizes of the preset data's nine chunks, in their required order.
constexpr std::array<std::pair<const char*, std::size_t>, 9> Pdta{{{"phdr", 38},
                                                                   {"pbag", 4},
                                                                   {"pmod", 10},
                                                                   {"pgen", 4},
                                                                   {"inst", 22},
                                                                   {"ibag", 4},
                                                                   {"imod", 10},
                                                                   {"igen", 4},
                                                                   {"shdr", 46}}};

} // namespace

// The pairs are bank first, then program. A program change counts even if no note follows it, so
// the result may hold more than is heard, and also presets that the soundfont lacks.
Presets midiPresets(std::span<const std::uint8_t> m)
{
    Presets used{{0, 0}, {DrumBank, 0}}; // every channel starts on these
    // Big-endian length of the chunk at the given offset; the caller makes sure that its 8 byte
    // header is there.
    const auto length = [&m](std::size_t at) {
        return std::size_t(m[at + 4]) << 24 | m[at + 5] << 16 | m[at + 6] << 8 | m[at + 7];
    };
    std::size_t at = m.size() >= 8 ? 8 + length(0) : m.size(); // past the header chunk
    while (at + 8 <= m.size()) {
        // Clamped to the data, so a chunk that claims too much cannot lead the loop below past the
        // end.
        const std::size_t end = std::min(m.size(), at + 8 + length(at));
        const bool track = std::memcmp(m.data() + at, "MTrk", 4) == 0;
        at += 8;
        std::array<int, 16> bank{};
        std::uint8_t status = 0;
        while (track && at < end) {
            // The delta time is only stepped over, as the moment of a program change does not
            // matter here.
            varLength(m, at);
            if (at >= end)
                break;
            if (m[at] & 0x80)
                status = m[at++];
            if (status < 0x80)
                break; // data without a status: not a file that passed the checks
            if (status == 0xff) {
                ++at; // the meta event's type
                const std::uint32_t n = varLength(m, at);
                at += n;
                // No running status after these events: a data byte that follows them ends the
                // scan of this track.
                status = 0;
            } else if (status == 0xf0 || status == 0xf7) {
                const std::uint32_t n = varLength(m, at);
                at += n;
                status = 0;
            } else {
                const int kind = status >> 4, channel = status & 0x0f;
                const int data = kind == 0xc || kind == 0xd ? 1 : 2;
                if (at + std::size_t(data) > end)
                    break;
                // Controller 0 selects the bank. It is only remembered here and takes effect with
                // the channel's next program change.
                if (kind == 0xb && m[at] == 0)
                    bank[std::size_t(channel)] = m[at + 1];
                if (kind == 0xc) {
                    const int program = m[at];
                    // The drum channel ignores bank selection. Elsewhere, program 24 after bank 8
                    // adds both {8, 24} and {0, 24}.
                    if (channel == DrumChannel) {
                        used.insert({DrumBank, program});
                    } else {
                        used.insert({bank[std::size_t(channel)], program});
                        used.insert({0, program}); // the fallback for a missing bank
                    }
                }
                at += std::size_t(data);
            }
        }
        at = end;
    }
    return used;
}

// Finds the samples and the nine preset lists and throws game::GameError if the layout is not the
// expected one. The samples stay on disk; only their place is kept.
SoundFontTable::SoundFontTable(std::filesystem::path file) : file_(std::move(file))
{
    const std::string name = file_.string();
    Fd fd(file_);
    std::uint8_t riff[12];
    if (fd.get() < 0 || !readAt(fd.get(), riff, 12, 0) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "sfbk", 4) != 0)
        fail(name + " is no SF2 soundfont");
    const off_t fileSize = ::lseek(fd.get(), 0, SEEK_END);
    const std::size_t riffEnd = std::min<std::size_t>(8 + std::size_t(le32(riff + 4)), std::size_t(fileSize));
    Chunk pdta;
    // Twelve bytes are read per chunk: id, size and, for a LIST, its type. The type is part of the
    // chunk's contents, hence the minimum size of 4.
    for (std::size_t at = 12; at + 12 <= riffEnd;) {
        std::uint8_t h[12];
        if (!readAt(fd.get(), h, 12, at))
            fail(name + " is cut short");
        const std::size_t size = le32(h + 4);
        if (size < 4 || at + 8 + size > riffEnd)
            fail(name + " has a chunk past its end");
        if (std::memcmp(h, "LIST", 4) == 0 && std::memcmp(h + 8, "sdta", 4) == 0)
            samples_ = {at + 12, size - 4};
        if (std::memcmp(h, "LIST", 4) == 0 && std::memcmp(h + 8, "pdta", 4) == 0)
            pdta = {at + 12, size - 4};
        at += 8 + size + (size & 1);
    }
    // The cut-down file is put together as head, samples, presets, so the original must have the
    // last two in that order. Whatever lies between or behind them is left out.
    if (samples_.size == 0 || pdta.size == 0 || pdta.offset < samples_.offset + samples_.size)
        fail(name + " lacks its samples or presets where a reader expects them");
    // The head is all that comes before the samples' contents, including the header of their own
    // list.
    head_.resize(samples_.offset);
    pdta_.resize(pdta.size);
    if (!readAt(fd.get(), head_.data(), head_.size(), 0) || !readAt(fd.get(), pdta_.data(), pdta_.size(), pdta.offset))
        fail(name + " is cut short");
    // In the order of Pdta, since one index picks both the name and the member. These offsets
    // count from the start of pdta_, not of the file.
    std::array<Chunk*, 9> chunks{&phdr_, &pbag_, &pmod_, &pgen_, &inst_, &ibag_, &imod_, &igen_, &shdr_};
    std::size_t at = 0;
    for (std::size_t i = 0; i < Pdta.size(); ++i) {
        if (at + 8 > pdta_.size() || std::memcmp(pdta_.data() + at, Pdta[i].first, 4) != 0)
            fail(name + ": no " + Pdta[i].first + " where it belongs");
        const std::size_t size = le32(pdta_.data() + at + 4);
        // Whole records, and at least one: cutDown takes the last record of a list as its terminal
        // one and subtracts 1 from the count without asking.
        if (size % Pdta[i].second != 0 || size < Pdta[i].second || at + 8 + size > pdta_.size())
            fail(name + ": a broken " + Pdta[i].first);
        *chunks[i] = {at + 8, size};
        // No padding to step over, because every record size is even.
        at += 8 + size;
    }
}

// Keeps the wanted presets, the instruments they use and the zones of both, and renumbers the
// indexes between them. Presets that the soundfont lacks are passed over. Each call replaces the
// result of the one before, while pdta_ stays as read, so the table can be cut again for another
// tune.
std::string SoundFontTable::cutDown(const Presets& presets)
{
    const std::uint8_t* p = pdta_.data();
    const auto count = [](const Chunk& c, std::size_t record) { return c.size / record; };
    const auto rec = [p](const Chunk& c, std::size_t record, std::size_t i) { return p + c.offset + i * record; };
    const std::size_t nPhdr = count(phdr_, 38), nPbag = count(pbag_, 4), nPmod = count(pmod_, 10),
                      nPgen = count(pgen_, 4), nInst = count(inst_, 22), nIbag = count(ibag_, 4),
                      nImod = count(imod_, 10), nIgen = count(igen_, 4);
    std::vector<std::uint8_t> phdr, pbag, pmod, pgen, inst, ibag, imod, igen;
    const auto append = [](std::vector<std::uint8_t>& to, const std::uint8_t* from, std::size_t n) {
        to.insert(to.end(), from, from + n);
    };
    const auto bad = [this] { fail(file_.string() + ": an index out of range"); };

    // Copies zones [b0, b1) of a bag list with their generators and modulators.
    const auto copyZones = [&](const Chunk& bags, std::size_t nBags, const Chunk& gens, std::size_t nGens,
                               const Chunk& mods, std::size_t nMods, std::size_t b0, std::size_t b1,
                               std::vector<std::uint8_t>& bagOut, std::vector<std::uint8_t>& genOut,
                               std::vector<std::uint8_t>& modOut, auto&& onGen) {
        // A zone ends where the next bag's begins, so bag b1 is read too and must exist. An empty
        // range copies nothing.
        if (b0 > b1 || b1 >= nBags)
            bad();
        for (std::size_t b = b0; b < b1; ++b) {
            const std::size_t g0 = le16(rec(bags, 4, b)), g1 = le16(rec(bags, 4, b + 1));
            const std::size_t m0 = le16(rec(bags, 4, b) + 2), m1 = le16(rec(bags, 4, b + 1) + 2);
            // The upper bounds must lie inside the lists, at most on the terminal record, which is
            // thus never copied as part of a zone.
            if (g0 > g1 || g1 >= nGens || m0 > m1 || m1 >= nMods)
                bad();
            std::uint8_t bag[4];
            // Written before the zone's own records are appended, since a bag holds the index of
            // its first generator and modulator in the new lists. Sizes are divided by the record
            // lengths, 4 and 10.
            put16(bag, std::uint32_t(genOut.size() / 4));
            put16(bag + 2, std::uint32_t(modOut.size() / 10));
            append(bagOut, bag, 4);
            for (std::size_t g = g0; g < g1; ++g) {
                // Changed in a copy, so that onGen can renumber it without touching the original
                // lists.
                std::uint8_t gen[4];
                std::memcpy(gen, rec(gens, 4, g), 4);
                onGen(gen);
                append(genOut, gen, 4);
            }
            append(modOut, rec(mods, 10, m0), (m1 - m0) * 10);
        }
    };

    std::map<std::uint16_t, std::uint16_t> instruments; // old index → new
    std::vector<std::uint16_t> order;
    // Stops before the terminal header, which also makes the following header readable for the end
    // of the bag range.
    for (std::size_t i = 0; i + 1 < nPhdr; ++i) {
        const std::uint8_t* h = rec(phdr_, 38, i);
        // A preset header holds the program at byte 20 and the bank at 22.
        if (!presets.contains({le16(h + 22), le16(h + 20)}))
            continue;
        std::uint8_t header[38];
        std::memcpy(header, h, 38);
        put16(header + 24, std::uint32_t(pbag.size() / 4));
        append(phdr, header, 38);
        copyZones(pbag_, nPbag, pgen_, nPgen, pmod_, nPmod, le16(h + 24), le16(h + 38 + 24), pbag, pgen, pmod,
                  [&](std::uint8_t* gen) {
                      if (le16(gen) != InstrumentGen)
                          return;
                      const std::uint16_t old = le16(gen + 2);
                      // Refuses the terminal instrument too, because the copying below reads the
                      // header after this one.
                      if (old + 1u >= nInst)
                          bad();
                      // Numbers instruments by first use and only once: uses of 57, 12 and 57
                      // become 0, 1 and 0, with 57 and 12 in order.
                      const auto [it, added] = instruments.emplace(old, std::uint16_t(order.size()));
                      if (added)
                          order.push_back(old);
                      put16(gen + 2, it->second);
                  });
    }
    // Copied in the order of their new numbers, so that each one's position is its index.
    for (const std::uint16_t old : order) {
        const std::uint8_t* h = rec(inst_, 22, old);
        std::uint8_t header[22];
        std::memcpy(header, h, 22);
        put16(header + 20, std::uint32_t(ibag.size() / 4));
        append(inst, header, 22);
        // Nothing to renumber here: instruments refer to samples by index, and the sample headers
        // are kept complete below.
        copyZones(ibag_, nIbag, igen_, nIgen, imod_, nImod, le16(h + 20), le16(h + 22 + 20), ibag, igen, imod,
                  [](std::uint8_t*) {});
    }
    // The terminal records: the originals, pointing past the new lists' ends.
    std::uint8_t end[38];
    std::memcpy(end, rec(phdr_, 38, nPhdr - 1), 38);
    put16(end + 24, std::uint32_t(pbag.size() / 4));
    append(phdr, end, 38);
    std::memcpy(end, rec(inst_, 22, nInst - 1), 22);
    put16(end + 20, std::uint32_t(ibag.size() / 4));
    append(inst, end, 22);
    // Has to run before the terminal generators and modulators are appended, as these bags must
    // hold the number of real records.
    for (auto [bags, gens, mods] : {std::tuple{&pbag, &pgen, &pmod}, std::tuple{&ibag, &igen, &imod}}) {
        put16(end, std::uint32_t(gens->size() / 4));
        put16(end + 2, std::uint32_t(mods->size() / 10));
        append(*bags, end, 4);
    }
    append(pmod, rec(pmod_, 10, nPmod - 1), 10);
    append(pgen, rec(pgen_, 4, nPgen - 1), 4);
    append(imod, rec(imod_, 10, nImod - 1), 10);
    append(igen, rec(igen_, 4, nIgen - 1), 4);

    // The size stays 0 until the lists are in place.
    cut_.assign({'L', 'I', 'S', 'T', 0, 0, 0, 0, 'p', 'd', 't', 'a'});
    const std::array<const std::vector<std::uint8_t>*, 8> lists{&phdr, &pbag, &pmod, &pgen, &inst, &ibag, &imod, &igen};
    for (std::size_t i = 0; i < lists.size(); ++i) {
        std::uint8_t h[8];
        std::memcpy(h, Pdta[i].first, 4);
        put32(h + 4, std::uint32_t(lists[i]->size()));
        append(cut_, h, 8);
        append(cut_, lists[i]->data(), lists[i]->size());
    }
    // Starts 8 bytes early to take the chunk's own header along.
    append(cut_, p + shdr_.offset - 8, shdr_.size + 8); // every sample header, as it was
    put32(cut_.data() + 4, std::uint32_t(cut_.size() - 8));
    // The RIFF size in the head must match the shortened file, again without the first 8 bytes.
    put32(head_.data() + 4, std::uint32_t(head_.size() + samples_.size + cut_.size() - 8));

    char address[32];
    // Printed with %p because CutDownFile::open reads it back with %p.
    std::snprintf(address, sizeof address, "%p", static_cast<void*>(this));
    return Prefix + std::string(address);
}

// An open cut-down soundfont: the original's head and samples, then the new preset data.
struct CutDownFile {
    // Not owned. Sizes and contents are taken from it at each call, so it must not change while
    // the file is open.
    const SoundFontTable* table;
    Fd fd;
    std::size_t at = 0;

    std::size_t size() const { return table->head_.size() + table->samples_.size + table->cut_.size(); }

    static void* open(const char* name)
    {
        void* address = nullptr;
        // A name without the prefix gives null, which tells FluidSynth that this loader cannot
        // open it.
        if (std::strncmp(name, Prefix, std::strlen(Prefix)) != 0 ||
            std::sscanf(name + std::strlen(Prefix), "%p", &address) != 1)
            return nullptr;
        const auto* t = static_cast<const SoundFontTable*>(address);
        // Each open file has its own descriptor and position. Fd cannot be copied; the temporary
        // initializes the member in place.
        auto* file = new CutDownFile{t, Fd(t->file_)};
        if (file->fd.get() < 0) {
            delete file;
            return nullptr;
        }
        return file;
    }

    // All or nothing: a request that reaches past the end is refused before a byte is copied. One
    // that crosses a border is served in parts: with a head of 100 bytes, 50 bytes from position
    // 80 take 20 from the head and 30 from the samples.
    bool read(std::uint8_t* to, std::size_t n)
    {
        if (at + n > size())
            return false;
        const std::size_t head = table->head_.size(), samplesEnd = head + table->samples_.size;
        while (n > 0) {
            std::size_t part = 0;
            if (at < head) {
                part = std::min(n, head - at);
                std::memcpy(to, table->head_.data() + at, part);
            } else if (at < samplesEnd) {
                part = std::min(n, samplesEnd - at);
                if (!readAt(fd.get(), to, part, table->samples_.offset + (at - head)))
                    return false;
            } else {
                part = n;
                std::memcpy(to, table->cut_.data() + (at - samplesEnd), part);
            }
            to += part;
            at += part;
            n -= part;
        }
        return true;
    }
};

void addCutDownLoader(_fluid_synth_t* synth, _fluid_hashtable_t* settings)
{
    // FluidSynth's own loader does the parsing; only its file access is replaced by the callbacks
    // below.
    fluid_sfloader_t* loader = new_fluid_defsfloader(settings);
    if (!loader)
        throw std::bad_alloc();
    fluid_sfloader_set_callbacks(
        loader, [](const char* name) { return CutDownFile::open(name); },
        [](void* buf, fluid_long_long_t count, void* handle) -> int {
            // A negative count is refused before the conversion, which would make it huge.
            return count >= 0 &&
                           static_cast<CutDownFile*>(handle)->read(static_cast<std::uint8_t*>(buf), std::size_t(count))
                       ? FLUID_OK
                       : FLUID_FAILED;
        },
        [](void* handle, fluid_long_long_t offset, int origin) -> int {
            auto* f = static_cast<CutDownFile*>(handle);
            const fluid_long_long_t base = origin == SEEK_SET   ? 0
                                           : origin == SEEK_CUR ? fluid_long_long_t(f->at)
                                                                : fluid_long_long_t(f->size());
            // Only positions before the start are refused. One past the end is accepted, and the
            // next read of any bytes fails there.
            if (base + offset < 0)
                return FLUID_FAILED;
            f->at = std::size_t(base + offset);
            return FLUID_OK;
        },
        [](void* handle) -> fluid_long_long_t { return fluid_long_long_t(static_cast<CutDownFile*>(handle)->at); },
        [](void* handle) -> int {
            delete static_cast<CutDownFile*>(handle);
            return FLUID_OK;
        });
    // From here on the synthesizer owns the loader and frees it.
    fluid_synth_add_sfloader(synth, loader);
}

} // namespace host
