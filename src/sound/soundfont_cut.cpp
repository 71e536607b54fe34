#include "sound/soundfont_cut.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <unistd.h>

namespace sound {
namespace {

// The preset data's sub-chunks in the order a soundfont must hold them.
enum Part { Phdr, Pbag, Pmod, Pgen, Inst, Ibag, Imod, Igen, Shdr, Parts };
constexpr std::array<const char*, Parts> PartIds = {"phdr", "pbag", "pmod", "pgen", "inst",
                                                    "ibag", "imod", "igen", "shdr"};
constexpr std::array<std::size_t, Parts> RecordSizes = {38, 4, 10, 4, 22, 4, 10, 4, 46};
// Generators naming an instrument (in a preset zone) and a sample (in an instrument zone), and
// those of a zone's keys and velocities, each a low and a high byte.
constexpr std::uint16_t InstrumentGen = 41, SampleGen = 53, KeyRangeGen = 43, VelocityRangeGen = 44;
constexpr int DrumBank = 128;
// A preset data chunk larger than this is not read: FluidSynth may have the whole file.
constexpr std::uint64_t MaxPresetData = 16u << 20;

std::uint16_t le16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}
std::uint32_t le32(const std::uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}
void put16(std::uint8_t* p, std::size_t v)
{
    p[0] = std::uint8_t(v), p[1] = std::uint8_t(v >> 8);
}
void put32(std::vector<std::uint8_t>& b, std::uint64_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(v >> (8 * i)));
}

// The two levels of a soundfont, alike: headers with their first zone, zones ("bags") with
// their first generator and modulator, and the generator naming what the level below holds.
struct Level {
    Part head, bag, mod, gen;
    std::size_t bagField; // where a header holds its first zone
    std::uint16_t refers; // the generator naming a record of the level below
};
constexpr Level PresetLevel{Phdr, Pbag, Pmod, Pgen, 24, InstrumentGen};
constexpr Level InstrumentLevel{Inst, Ibag, Imod, Igen, 20, SampleGen};

} // namespace

struct SoundFontIndex {
    std::filesystem::path file;
    std::uint64_t fileSize = 0, presetsAt = 0;    // where the preset data's LIST chunk starts
    std::vector<std::uint8_t> data;               // the preset data, its LIST header left out
    std::array<std::size_t, Parts> at{}, count{}; // each part's records, the terminal one included

    const std::uint8_t* record(Part p, std::size_t i) const { return data.data() + at[p] + i * RecordSizes[p]; }
    // The first zone of header `i`, the first generator or modulator of zone `i`.
    std::size_t firstBag(const Level& l, std::size_t i) const { return le16(record(l.head, i) + l.bagField); }
    std::size_t firstGen(const Level& l, std::size_t i) const { return le16(record(l.bag, i)); }
    std::size_t firstMod(const Level& l, std::size_t i) const { return le16(record(l.bag, i) + 2); }
};

namespace {

// Each part in its place and a whole number of records, a terminal one at least.
bool readParts(SoundFontIndex& x)
{
    std::size_t at = 0;
    for (int p = 0; p < Parts; ++p) {
        if (x.data.size() - at < 8 || std::memcmp(x.data.data() + at, PartIds[std::size_t(p)], 4) != 0)
            return false;
        const std::size_t size = le32(x.data.data() + at + 4), record = RecordSizes[std::size_t(p)];
        if (size > x.data.size() - at - 8 || size % record != 0 || size < record)
            return false;
        x.at[std::size_t(p)] = at + 8;
        x.count[std::size_t(p)] = size / record;
        at += 8 + size;
    }
    return at == x.data.size();
}

// Indices that never go back and end where the next part does, as FluidSynth reads them.
bool levelConsistent(const SoundFontIndex& x, const Level& l)
{
    const std::size_t heads = x.count[l.head], bags = x.count[l.bag];
    for (std::size_t i = 0; i + 1 < heads; ++i)
        if (x.firstBag(l, i) > x.firstBag(l, i + 1))
            return false;
    if (x.firstBag(l, heads - 1) != bags - 1)
        return false;
    for (std::size_t i = 0; i + 1 < bags; ++i)
        if (x.firstGen(l, i) > x.firstGen(l, i + 1) || x.firstMod(l, i) > x.firstMod(l, i + 1))
            return false;
    if (x.firstGen(l, bags - 1) != x.count[l.gen] - 1 || x.firstMod(l, bags - 1) != x.count[l.mod] - 1)
        return false;
    // Every record the level refers to exists, the terminal one left out.
    const std::size_t below = x.count[l.refers == InstrumentGen ? Inst : Shdr] - 1;
    for (std::size_t g = 0; g + 1 < x.count[l.gen]; ++g)
        if (le16(x.record(l.gen, g)) == l.refers && le16(x.record(l.gen, g) + 2) >= below)
            return false;
    return true;
}

// The top chunks from the RIFF header on, to the preset data, which must come last.
bool findPresetData(std::ifstream& f, SoundFontIndex& x)
{
    std::uint8_t h[12];
    if (!f.read(reinterpret_cast<char*>(h), 12) || std::memcmp(h, "RIFF", 4) != 0 ||
        std::memcmp(h + 8, "sfbk", 4) != 0 || le32(h + 4) + std::uint64_t(8) != x.fileSize)
        return false;
    for (std::uint64_t at = 12; x.fileSize - at >= 12;) {
        if (!f.seekg(std::streamoff(at)) || !f.read(reinterpret_cast<char*>(h), 12) || std::memcmp(h, "LIST", 4) != 0)
            return false;
        const std::uint64_t size = le32(h + 4);
        if (size < 4 || size > x.fileSize - at - 8)
            return false;
        if (std::memcmp(h + 8, "pdta", 4) == 0) {
            if (at + 8 + size != x.fileSize || size - 4 > MaxPresetData)
                return false;
            x.presetsAt = at;
            x.data.resize(size - 4);
            return bool(f.read(reinterpret_cast<char*>(x.data.data()), std::streamsize(x.data.size())));
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

} // namespace

std::shared_ptr<const SoundFontIndex> readSoundFontIndex(const std::filesystem::path& file)
{
    auto x = std::make_shared<SoundFontIndex>();
    x->file = file;
    std::error_code ec;
    x->fileSize = std::filesystem::file_size(file, ec);
    std::ifstream f(file, std::ios::binary);
    if (ec || !f || !findPresetData(f, *x) || !readParts(*x) || !levelConsistent(*x, PresetLevel) ||
        !levelConsistent(*x, InstrumentLevel))
        return nullptr;
    return x;
}

namespace {

// The headers FluidSynth would select for the tune (every one of a bank and program, should
// the file hold two), by its fallbacks: a melodic program to bank 0, then to bank 0 program 0;
// a percussion one to program 0 of the percussion bank.
std::vector<std::size_t> chosenPresets(const SoundFontIndex& x, const TunePresets& tune)
{
    std::map<PresetId, std::vector<std::size_t>> held;
    for (std::size_t i = 0; i + 1 < x.count[Phdr]; ++i)
        held[{le16(x.record(Phdr, i) + 22), le16(x.record(Phdr, i) + 20)}].push_back(i);
    std::vector<std::size_t> chosen;
    const auto choose = [&](std::initializer_list<PresetId> tries) {
        for (const PresetId& id : tries)
            if (const auto h = held.find(id); h != held.end()) {
                chosen.insert(chosen.end(), h->second.begin(), h->second.end());
                return;
            }
    };
    for (const PresetId& id : tune.melodic)
        choose({id, {0, id.program}, {0, 0}});
    for (const int program : tune.drums)
        choose({{DrumBank, program}, {DrumBank, 0}});
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    return chosen;
}

// The keys and velocities a zone plays.
struct Range {
    int keyLo = 0, keyHi = 127, velocityLo = 0, velocityHi = 127;

    Range within(const Range& o) const
    {
        return {std::max(keyLo, o.keyLo), std::min(keyHi, o.keyHi), std::max(velocityLo, o.velocityLo),
                std::min(velocityHi, o.velocityHi)};
    }
    bool sounds(const Notes& notes) const
    {
        for (int k = keyLo; k <= keyHi; ++k)
            for (int v = std::max(velocityLo, 1); v <= velocityHi; ++v)
                if (notes[std::size_t(k * 128 + v)])
                    return true;
        return false;
    }
};

// A zone's range, and the record of the level below it names: none for a global zone (or one
// FluidSynth passes over), which every note uses.
struct Zone {
    std::optional<std::size_t> names;
    Range range;
};

Zone zoneOf(const SoundFontIndex& x, const Level& l, std::size_t z)
{
    Zone zone;
    for (std::size_t g = x.firstGen(l, z); g < x.firstGen(l, z + 1); ++g) {
        const std::uint8_t* r = x.record(l.gen, g);
        const int lo = std::min<int>(r[2], 127), hi = std::min<int>(r[3], 127);
        if (le16(r) == l.refers)
            zone.names = le16(r + 2);
        else if (le16(r) == KeyRangeGen)
            zone.range.keyLo = lo, zone.range.keyHi = hi;
        else if (le16(r) == VelocityRangeGen)
            zone.range.velocityLo = lo, zone.range.velocityHi = hi;
    }
    return zone;
}

// The records of the level below that the headers' kept zones name.
std::vector<std::size_t> referred(const SoundFontIndex& x, const Level& l, const std::vector<std::size_t>& heads,
                                  const std::vector<bool>& kept)
{
    std::vector<std::size_t> found;
    for (const std::size_t h : heads)
        for (std::size_t z = x.firstBag(l, h); z < x.firstBag(l, h + 1); ++z)
            if (const Zone zone = zoneOf(x, l, z); kept[z] && zone.names)
                found.push_back(*zone.names);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// The zones of either level a note of the tune can sound: a preset's by the notes of the
// channels that may select it, an instrument's within the range of a kept preset zone naming it.
// Global zones are kept. A note takes the zones whose ranges hold its key and velocity, in
// their order, so leaving out the others leaves every voice as it was.
struct KeptZones {
    std::vector<bool> presets, instruments;
};

KeptZones keptZones(const SoundFontIndex& x, const std::vector<std::size_t>& presets, const TunePresets& tune)
{
    KeptZones kept{std::vector<bool>(x.count[Pbag]), std::vector<bool>(x.count[Ibag])};
    std::map<std::size_t, std::vector<std::pair<Range, const Notes*>>> asked; // of each instrument
    for (const std::size_t p : presets) {
        const Notes& notes = le16(x.record(Phdr, p) + 22) == DrumBank ? tune.drumNotes : tune.melodicNotes;
        for (std::size_t z = x.firstBag(PresetLevel, p); z < x.firstBag(PresetLevel, p + 1); ++z) {
            const Zone zone = zoneOf(x, PresetLevel, z);
            kept.presets[z] = !zone.names || zone.range.sounds(notes);
            if (zone.names && kept.presets[z])
                asked[*zone.names].push_back({zone.range, &notes});
        }
    }
    for (const auto& [i, ranges] : asked)
        for (std::size_t z = x.firstBag(InstrumentLevel, i); z < x.firstBag(InstrumentLevel, i + 1); ++z) {
            const Zone zone = zoneOf(x, InstrumentLevel, z);
            kept.instruments[z] = !zone.names || std::any_of(ranges.begin(), ranges.end(), [&](const auto& r) {
                return zone.range.within(r.first).sounds(*r.second);
            });
        }
    return kept;
}

// A kept record's new number: its place among the kept.
std::size_t renumbered(const std::vector<std::size_t>& kept, std::size_t old)
{
    return std::size_t(std::lower_bound(kept.begin(), kept.end(), old) - kept.begin());
}

using Chunk = std::vector<std::uint8_t>;

void append(Chunk& to, const std::uint8_t* record, std::size_t n)
{
    to.insert(to.end(), record, record + n);
}

// One level of the cut: its kept headers with their zones, generators and modulators, each
// record as the file holds it but for the numbers of zones and of what the zones name.
void writeLevel(const SoundFontIndex& x, const Level& l, const std::vector<std::size_t>& heads,
                const std::vector<bool>& kept, const std::vector<std::size_t>& below, std::array<Chunk, Parts>& out)
{
    Chunk &hs = out[l.head], &bs = out[l.bag], &ms = out[l.mod], &gs = out[l.gen];
    const auto bag = [&](std::size_t gens, std::size_t mods) {
        bs.resize(bs.size() + 4);
        put16(&bs[bs.size() - 4], gens), put16(&bs[bs.size() - 2], mods);
    };
    const auto head = [&](std::size_t h) {
        append(hs, x.record(l.head, h), RecordSizes[l.head]);
        put16(&hs[hs.size() - RecordSizes[l.head] + l.bagField], bs.size() / 4);
    };
    for (const std::size_t h : heads) {
        head(h);
        for (std::size_t z = x.firstBag(l, h); z < x.firstBag(l, h + 1); ++z) {
            if (!kept[z])
                continue;
            bag(gs.size() / 4, ms.size() / 10);
            for (std::size_t m = x.firstMod(l, z); m < x.firstMod(l, z + 1); ++m)
                append(ms, x.record(l.mod, m), 10);
            for (std::size_t g = x.firstGen(l, z); g < x.firstGen(l, z + 1); ++g) {
                append(gs, x.record(l.gen, g), 4);
                if (le16(x.record(l.gen, g)) == l.refers)
                    put16(&gs[gs.size() - 2], renumbered(below, le16(x.record(l.gen, g) + 2)));
            }
        }
    }
    // The terminal records, as the file has them, with the new counts.
    head(x.count[l.head] - 1);
    bag(gs.size() / 4, ms.size() / 10);
    append(ms, x.record(l.mod, x.count[l.mod] - 1), 10);
    append(gs, x.record(l.gen, x.count[l.gen] - 1), 4);
}

// The sample headers kept, with the stereo partners of those kept: a partner is named by number.
void writeSamples(const SoundFontIndex& x, std::vector<std::size_t>& samples, Chunk& out)
{
    const std::size_t n = x.count[Shdr] - 1;
    const auto partner = [&](std::size_t s) -> std::size_t {
        const std::uint8_t* r = x.record(Shdr, s);
        return (le16(r + 44) & 0x0e) && le16(r + 42) < n ? le16(r + 42) : n;
    };
    for (std::size_t i = 0; i < samples.size(); ++i) // grows as partners are found
        if (const std::size_t p = partner(samples[i]); p < n && !std::binary_search(samples.begin(), samples.end(), p))
            samples.insert(std::lower_bound(samples.begin(), samples.end(), p), p), i = std::size_t(-1);
    for (const std::size_t s : samples) {
        append(out, x.record(Shdr, s), 46);
        const std::size_t p = partner(s);
        put16(&out[out.size() - 4], p < n ? renumbered(samples, p) : 0);
    }
    append(out, x.record(Shdr, n), 46);
}

} // namespace

std::vector<PresetId> keptPresets(const SoundFontIndex& index, const TunePresets& tune)
{
    std::vector<PresetId> kept;
    for (const std::size_t p : chosenPresets(index, tune))
        kept.push_back({le16(index.record(Phdr, p) + 22), le16(index.record(Phdr, p) + 20)});
    return kept;
}

std::optional<SoundFontCut> cutSoundFont(const SoundFontIndex& x, const TunePresets& tune)
{
    if (tune.whole)
        return std::nullopt;
    const std::vector<std::size_t> presets = chosenPresets(x, tune);
    const KeptZones zones = keptZones(x, presets, tune);
    const std::vector<std::size_t> instruments = referred(x, PresetLevel, presets, zones.presets);
    std::vector<std::size_t> samples = referred(x, InstrumentLevel, instruments, zones.instruments);
    std::array<Chunk, Parts> parts;
    writeLevel(x, PresetLevel, presets, zones.presets, instruments, parts);
    writeSamples(x, samples, parts[Shdr]);
    writeLevel(x, InstrumentLevel, instruments, zones.instruments, samples, parts);
    SoundFontCut cut;
    cut.file = x.file;
    cut.fileSize = x.fileSize;
    cut.kept = x.presetsAt;
    std::size_t size = 4;
    for (const Chunk& c : parts)
        size += 8 + c.size();
    cut.presets.reserve(8 + size);
    cut.presets.insert(cut.presets.end(), {'L', 'I', 'S', 'T'});
    put32(cut.presets, size);
    cut.presets.insert(cut.presets.end(), {'p', 'd', 't', 'a'});
    for (int p = 0; p < Parts; ++p) {
        cut.presets.insert(cut.presets.end(), PartIds[std::size_t(p)], PartIds[std::size_t(p)] + 4);
        put32(cut.presets, parts[std::size_t(p)].size());
        cut.presets.insert(cut.presets.end(), parts[std::size_t(p)].begin(), parts[std::size_t(p)].end());
    }
    cut.head = {'R', 'I', 'F', 'F'};
    put32(cut.head, cut.size() - 8);
    cut.head.insert(cut.head.end(), {'s', 'f', 'b', 'k'});
    return cut;
}

bool SoundFontCut::read(std::uint64_t at, std::uint8_t* out, std::uint64_t n, int fd) const
{
    if (at > size() || n > size() - at)
        return false;
    for (std::uint64_t step = 0; n > 0; at += step, out += step, n -= step) {
        if (at < head.size()) {
            step = std::min<std::uint64_t>(n, head.size() - at);
            std::memcpy(out, head.data() + at, step);
        } else if (at < kept) {
            const ssize_t got = ::pread(fd, out, std::min<std::uint64_t>(n, kept - at), off_t(at));
            if (got <= 0)
                return false;
            step = std::uint64_t(got);
        } else {
            step = n;
            std::memcpy(out, presets.data() + (at - kept), step);
        }
    }
    return true;
}

} // namespace sound
