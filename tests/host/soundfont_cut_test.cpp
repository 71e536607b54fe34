// The soundfont cut to a tune's presets: which presets a tune keeps, worked out by hand against
// TimGM6mb (bank 0 holds programs 0-127, the percussion bank 128 programs 0, 8, 16, 24, 25,
// 32, 40 and 48), and which of their samples its notes sound (worked out by a reader of our own
// of TimGM6mb's zones); that FluidSynth reads the cut as holding just those and plays them as
// from the whole file; and that preset data that do not hold together are never cut but loaded
// whole.
#include "failure.h"
#include "malformed_sounds.h"
#include "sound/format.h"
#include "sound/midi_reader.h"
#include "sound/soundfont_cut.h"
#include "sound/synthesizer.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <fluidsynth.h>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using sound::PresetId;
using testing_support::afterTicks;
using testing_support::Bytes;
using testing_support::cat;

const fs::path Font = "/usr/share/sounds/sf2/TimGM6mb.sf2";

Bytes note(std::uint8_t ch, std::uint8_t key, std::uint32_t after = 0, std::uint8_t velocity = 100,
           std::uint32_t ticks = 240)
{
    return cat({afterTicks(after, {std::uint8_t(0x90 | ch), key, velocity}),
                afterTicks(ticks, {std::uint8_t(0x80 | ch), key, 0})});
}
Bytes program(std::uint8_t ch, std::uint8_t p, std::uint32_t after = 0)
{
    return afterTicks(after, {std::uint8_t(0xc0 | ch), p});
}
Bytes bank(std::uint8_t ch, std::uint8_t msb, std::uint32_t after = 0)
{
    return afterTicks(after, {std::uint8_t(0xb0 | ch), 0, msb});
}

// A tune through the game's reader, as the synthesizer is given it.
Bytes plain(const Bytes& file)
{
    return sound::readMidi(file, "m.mid").bytes;
}

// A tune that changes programs and banks as it plays, on four channels and the drums: what
// the soundfont lacks falls back to bank 0, or to the standard kit.
Bytes changingTune()
{
    const Bytes lead = cat({program(0, 19), note(0, 60), note(0, 64), bank(0, 8), program(0, 4), note(0, 67),
                            bank(0, 0), program(0, 73, 120), note(0, 72), note(0, 76)});
    const Bytes bass = cat({note(1, 36), program(1, 33), note(1, 40), note(1, 43, 480)});
    const Bytes drums = cat({note(9, 36), note(9, 38), program(9, 25), note(9, 36), note(9, 42), program(9, 3),
                             note(9, 38), bank(9, 5), program(9, 40), note(9, 40)});
    const Bytes strings = cat({program(2, 48, 960), note(2, 55), program(2, 49), note(2, 59)});
    return testing_support::midiFile(1, 480, {lead, bass, drums, strings});
}

std::set<PresetId> kept(const Bytes& file)
{
    const auto index = sound::readSoundFontIndex(Font);
    EXPECT_TRUE(index) << "TimGM6mb read as a soundfont that cannot be cut";
    if (!index)
        return {};
    const auto presets = sound::keptPresets(*index, sound::tunePresets(plain(file)));
    return {presets.begin(), presets.end()};
}

TEST(SoundFontCut, ATuneKeepsThePresetsItCanSelect)
{
    const auto one = [](Bytes events) { return testing_support::midiFile(0, 480, {std::move(events)}); };
    const struct {
        std::string label;
        Bytes file;
        std::set<PresetId> presets;
    } rows[] = {
        {"programs changed before their notes, drums of the standard kit",
         testing_support::midiFile(
             1, 480,
             {cat({program(0, 56), note(0, 60)}), cat({program(1, 60), note(1, 55)}), cat({note(9, 36), note(9, 38)})}),
         {{0, 56}, {0, 60}, {128, 0}}},
        {"a note before the channel's first change",
         one(cat({note(0, 60), program(0, 40), note(0, 62)})),
         {{0, 0}, {0, 40}}},
        {"a change on another track at the note's own tick",
         testing_support::midiFile(1, 480, {note(3, 60), program(3, 40)}),
         {{0, 0}, {0, 40}}},
        {"a change on another track a beat before the note",
         testing_support::midiFile(1, 480, {note(3, 60, 480), program(3, 40)}),
         {{0, 40}}},
        {"a bank the soundfont lacks falls back to bank 0",
         one(cat({bank(0, 8), program(0, 10), note(0, 60)})),
         {{0, 10}}},
        {"a bank's LSB is not followed",
         one(cat({afterTicks(0, {0xb0, 32, 8}), program(0, 10), note(0, 60)})),
         {{0, 10}}},
        {"drum kits, one the soundfont lacks, a bank select on the drum channel ignored",
         one(cat({program(9, 25), note(9, 36), bank(9, 0), program(9, 7), note(9, 36), program(9, 48)})),
         {{128, 25}, {128, 0}, {128, 48}}},
        {"a change without a note still selects its preset",
         one(cat({program(4, 100), note(5, 60)})),
         {{0, 100}, {0, 0}}},
        {"changes and banks mid-tune, and drums",
         changingTune(),
         {{0, 0}, {0, 19}, {0, 4}, {0, 73}, {0, 33}, {0, 48}, {0, 49}, {128, 0}, {128, 25}, {128, 40}}},
        {"no notes, no changes", one(afterTicks(0, {0xff, 0x01, 0x00})), {}},
    };
    for (const auto& [label, file, presets] : rows) {
        SCOPED_TRACE(label);
        EXPECT_EQ(kept(file), presets);
    }
}

// System exclusive messages may reset the synthesizer or move a channel to the drums, and a
// second MIDI port has channels past 16: such tunes keep the whole soundfont.
TEST(SoundFontCut, WhatCannotBeFollowedKeepsEveryPreset)
{
    const Bytes notes = cat({program(0, 10), note(0, 60)});
    const Bytes rows[] = {
        testing_support::midiFile(0, 480, {cat({afterTicks(0, {0xf0, 0x05, 0x7e, 0x7f, 0x09, 0x01, 0xf7}), notes})}),
        testing_support::midiFile(0, 480, {cat({afterTicks(0, {0xff, 0x21, 0x01, 0x01}), notes})}),
    };
    for (const Bytes& file : rows)
        EXPECT_TRUE(sound::tunePresets(plain(file)).whole);
    EXPECT_TRUE(sound::tunePresets(Bytes{'M', 'T', 'h', 'd'}).whole);
    const auto index = sound::readSoundFontIndex(Font);
    ASSERT_TRUE(index);
    EXPECT_FALSE(sound::cutSoundFont(*index, sound::TunePresets{}));
}

// The presets FluidSynth lists of a soundfont it was given.
std::set<PresetId> listed(fluid_synth_t* synth)
{
    std::set<PresetId> found;
    fluid_sfont_t* font = fluid_synth_get_sfont(synth, 0);
    if (!font)
        return found;
    fluid_sfont_iteration_start(font);
    while (fluid_preset_t* p = fluid_sfont_iteration_next(font))
        found.insert({fluid_preset_get_banknum(p), fluid_preset_get_num(p)});
    return found;
}

// FluidSynth's player on a synthesizer with the whole soundfont or the cut, raw.
std::vector<float> played(sound::MidiSynth& synth, const Bytes& file, int frames)
{
    fluid_player_t* player = new_fluid_player(synth.get());
    EXPECT_EQ(fluid_player_add_mem(player, file.data(), file.size()), FLUID_OK);
    fluid_player_play(player);
    std::vector<float> left(static_cast<std::size_t>(frames)), right(static_cast<std::size_t>(frames));
    fluid_synth_write_float(synth.get(), frames, left.data(), 0, 1, right.data(), 0, 1);
    delete_fluid_player(player);
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// Trumpet, horns and the standard kit over their ranges of keys, each note at another velocity.
Bytes widelyPlayed()
{
    const std::uint8_t velocities[] = {10, 64, 127};
    Bytes brass = cat({program(0, 56), program(1, 60)}), drums;
    for (std::uint8_t k = 28, i = 0; k < 100; k += 5, ++i)
        brass = cat({brass, note(std::uint8_t(i % 2), k, 0, velocities[i % 3], 120)});
    for (std::uint8_t k = 35, i = 0; k < 82; k += 3, ++i)
        drums = cat({drums, note(9, k, 0, velocities[i % 3], 120)});
    return testing_support::midiFile(1, 480, {brass, drums});
}

// The cut holds the presets kept and nothing else, and sounds as the whole file does, to the
// sample: the same zones the notes sound, generators, modulators and sample data.
TEST(SoundFontCut, FluidSynthPlaysTheCutAsTheWholeFile)
{
    for (const Bytes& tune : {changingTune(), widelyPlayed()}) {
        const Bytes file = plain(tune);
        sound::MidiSynth whole(Font);
        auto cut = sound::MidiSynth::prepared(Font, sound::synthSettings());
        cut->load(sound::tunePresets(file));
        EXPECT_EQ(listed(cut->get()), kept(tune));
        EXPECT_EQ(listed(whole.get()).size(), 136u);
        const int frames = 5 * sound::MixerRate;
        const std::vector<float> theirs = played(whole, file, frames), ours = played(*cut, file, frames);
        EXPECT_GT(*std::max_element(theirs.begin(), theirs.end()), 0.05f) << "silence";
        EXPECT_TRUE(ours == theirs) << "not the whole file's sound";
    }
}

// Sample headers in a cut, the terminal one left out.
std::size_t samplesIn(const sound::SoundFontCut& cut)
{
    const auto& p = cut.presets;
    for (std::size_t at = 12; at + 8 <= p.size(); at += 8 + (p[at + 4] | p[at + 5] << 8 | p[at + 6] << 16))
        if (std::memcmp(&p[at], "shdr", 4) == 0)
            return (p[at + 4] | p[at + 5] << 8 | p[at + 6] << 16) / 46 - 1;
    return 0;
}

// A zone only notes outside its keys or velocities would sound is left out, and its sample with
// it: TimGM6mb's trumpet and standard kit have 53 samples, two of which sound key 60 on the
// trumpet and key 36 of the kit at velocity 100 (counted from the file's zones by hand).
TEST(SoundFontCut, OnlyTheSamplesTheNotesSoundAreKept)
{
    const auto index = sound::readSoundFontIndex(Font);
    ASSERT_TRUE(index);
    const auto cutFor = [&](const Bytes& trumpet, const Bytes& kit) {
        return sound::cutSoundFont(
            *index,
            sound::tunePresets(plain(testing_support::midiFile(1, 480, {cat({program(0, 56), trumpet}), kit}))));
    };
    const auto two = cutFor(note(0, 60), note(9, 36));
    ASSERT_TRUE(two);
    EXPECT_EQ(samplesIn(*two), 2u);
    Bytes everyTrumpet, everyKit; // every key at every velocity
    for (int k = 0; k < 128; ++k)
        for (int v = 1; v < 128; ++v) {
            everyTrumpet = cat({everyTrumpet, afterTicks(0, {0x90, std::uint8_t(k), std::uint8_t(v)})});
            everyKit = cat({everyKit, afterTicks(0, {0x99, std::uint8_t(k), std::uint8_t(v)})});
        }
    const auto all = cutFor(everyTrumpet, everyKit);
    ASSERT_TRUE(all);
    EXPECT_EQ(samplesIn(*all), 53u);
}

Bytes load(const fs::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

std::uint32_t le32(const Bytes& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}
void put16(Bytes& b, std::size_t at, std::uint16_t v)
{
    b[at] = std::uint8_t(v), b[at + 1] = std::uint8_t(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// Where a sub-chunk of the preset data starts (its header), found by walking the chunks.
std::size_t part(const Bytes& sf, const char* id)
{
    std::size_t at = 12;
    while (std::memcmp(&sf[at + 8], "pdta", 4) != 0)
        at += 8 + le32(sf, at + 4);
    for (at += 12; std::memcmp(&sf[at], id, 4) != 0;)
        at += 8 + le32(sf, at + 4);
    return at;
}

// Soundfonts whose preset data do not hold together, each made from TimGM6mb: none is cut, and
// each is loaded as the whole file is, by FluidSynth, which also loads or refuses the file.
TEST(SoundFontCut, InconsistentPresetDataAreLoadedWhole)
{
    const Bytes sf = load(Font);
    ASSERT_GT(sf.size(), 1000u);
    const std::size_t pdta = part(sf, "phdr") - 12, pbag = part(sf, "pbag"), pgen = part(sf, "pgen");
    const std::size_t inst = part(sf, "inst"), igen = part(sf, "igen"), shdr = part(sf, "shdr");
    const auto changed = [&](auto change) {
        Bytes b = sf;
        change(b);
        return b;
    };
    const auto cutAt = [&](std::size_t n) {
        Bytes b(sf.begin(), sf.begin() + std::ptrdiff_t(n));
        put32(b, 4, std::uint32_t(n - 8));
        return b;
    };
    const struct {
        std::string label;
        Bytes bytes;
        bool loaded = true; // given to FluidSynth too
    } rows[] = {
        {"cut off in the preset headers", cutAt(part(sf, "phdr") + 100)},
        {"cut off in the sample headers", cutAt(shdr + 200)},
        {"cut off before the preset data", cutAt(pdta)},
        {"the RIFF size is not the file's", changed([&](Bytes& b) { put32(b, 4, le32(b, 4) + 2); })},
        {"the preset data's size runs past the end",
         changed([&](Bytes& b) { put32(b, pdta + 4, le32(b, pdta + 4) + 8); })},
        {"a part of the wrong size", changed([&](Bytes& b) { put32(b, pbag + 4, le32(b, pbag + 4) - 2); })},
        {"a part in the wrong place", changed([&](Bytes& b) { std::memcpy(&b[pgen], "pmod", 4); })},
        {"zones that go back", changed([&](Bytes& b) { put16(b, part(b, "phdr") + 8 + 24 + 38, 0xffff); })},
        {"a zone's generators past the end", changed([&](Bytes& b) { put16(b, pbag + 8 + 4, 0xfff0); })},
        {"an instrument that does not exist", changed([&](Bytes& b) {
             for (std::size_t g = pgen + 8; g < pgen + 8 + le32(b, pgen + 4); g += 4)
                 if (b[g] == 41)
                     put16(b, g + 2, 0x7fff);
         })},
        {"a sample that does not exist", changed([&](Bytes& b) {
             for (std::size_t g = igen + 8; g < igen + 8 + le32(b, igen + 4); g += 4)
                 if (b[g] == 53) {
                     put16(b, g + 2, std::uint16_t(le32(b, shdr + 4) / 46 - 1));
                     break;
                 }
         }),
         false}, // FluidSynth 2.3 refuses it, leaking what it had parsed
        {"the instruments' terminal record missing",
         changed([&](Bytes& b) { put32(b, inst + 4, le32(b, inst + 4) - 22); })},
        {"no preset data at all", changed([&](Bytes& b) { std::memcpy(&b[pdta + 8], "xdta", 4); })},
    };
    const fs::path dir = fs::temp_directory_path() / ("soundfont_cut_test." + std::to_string(::getpid()));
    fs::create_directories(dir);
    const Bytes tune = plain(changingTune());
    for (const auto& [label, bytes, loaded] : rows) {
        SCOPED_TRACE(label);
        const fs::path path = dir / "font.sf2";
        testing_support::writeFile(path, bytes);
        EXPECT_FALSE(sound::readSoundFontIndex(path));
        if (!loaded)
            continue;
        // As the whole file is loaded, refused with the words of any soundfont FluidSynth refuses.
        std::string whole = testing_support::failure([&] { sound::MidiSynth synth(path); });
        std::string made = testing_support::failure([&] {
            auto synth = sound::MidiSynth::prepared(path, sound::synthSettings());
            synth->load(sound::tunePresets(tune));
        });
        EXPECT_EQ(made, whole);
        if (!whole.empty()) {
            EXPECT_EQ(whole, "MIDI music cannot be played: the soundfont " + path.string() + " cannot be loaded");
        }
    }
    fs::remove_all(dir);
}

// Random damage to the preset data, a few bytes at a time: the reader refuses it or cuts a
// soundfont whose every reference is in bounds (the sanitizers' build checks each read).
TEST(SoundFontCut, DamagedPresetDataAreNeverReadOutOfBounds)
{
    const Bytes sf = load(Font);
    const std::size_t pdta = part(sf, "phdr") - 20;
    const fs::path path = fs::temp_directory_path() / ("soundfont_damage." + std::to_string(::getpid()) + ".sf2");
    testing_support::writeFile(path, sf);
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const sound::TunePresets tune = sound::tunePresets(plain(changingTune()));
    sound::TunePresets everyProgram = tune;
    for (int p = 0; p < 128; ++p)
        everyProgram.melodic.insert({0, p}), everyProgram.drums.insert(p);
    std::mt19937 random(31);
    int refused = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<std::pair<std::size_t, std::uint8_t>> damage;
        for (int k = 0; k < 1 + round % 4; ++k) {
            const std::size_t at = pdta + random() % (sf.size() - pdta);
            damage.emplace_back(at, std::uint8_t(random()));
        }
        for (const auto& [at, b] : damage)
            ASSERT_EQ(::pwrite(fd, &b, 1, off_t(at)), 1);
        if (const auto index = sound::readSoundFontIndex(path)) {
            for (const sound::TunePresets& t : {tune, everyProgram}) {
                const auto cut = sound::cutSoundFont(*index, t);
                ASSERT_TRUE(cut);
                std::uint8_t tail[8];
                EXPECT_TRUE(cut->read(cut->size() - 8, tail, 8, fd));
            }
        } else {
            ++refused;
        }
        for (const auto& [at, b] : damage)
            ASSERT_EQ(::pwrite(fd, &sf[at], 1, off_t(at)), 1);
    }
    EXPECT_GT(refused, 0) << "no damage found";
    EXPECT_LT(refused, 400) << "nothing cut";
    ::close(fd);
    fs::remove(path);
}

// The cut reads as one file: the new header, the file's own sample data, the new preset data;
// never past its end.
TEST(SoundFontCut, TheCutReadsAsOneFile)
{
    const auto index = sound::readSoundFontIndex(Font);
    ASSERT_TRUE(index);
    const auto cut = sound::cutSoundFont(*index, sound::tunePresets(plain(changingTune())));
    ASSERT_TRUE(cut);
    const Bytes sf = load(Font);
    const int fd = ::open(Font.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    Bytes whole(cut->size());
    EXPECT_TRUE(cut->read(0, whole.data(), whole.size(), fd));
    EXPECT_EQ(le32(whole, 4) + 8u, whole.size());
    EXPECT_TRUE(std::equal(whole.begin() + 8, whole.begin() + std::ptrdiff_t(cut->kept), sf.begin() + 8))
        << "the sample data are not the file's own";
    EXPECT_TRUE(std::equal(whole.begin() + std::ptrdiff_t(cut->kept), whole.end(), cut->presets.begin()));
    EXPECT_LT(cut->presets.size(), sf.size() - cut->kept);
    std::uint8_t b[16];
    EXPECT_TRUE(cut->read(cut->size() - 16, b, 16, fd));
    EXPECT_FALSE(cut->read(cut->size() - 15, b, 16, fd));
    EXPECT_FALSE(cut->read(cut->size() + 1, b, 0, fd));
    ::close(fd);
}

} // namespace
