// The compressed tune store gives back every frame it was given, from any frame on, as often
// as asked, compressed or expanded, and refuses a tune past its bound.
#include "sound/tune_store.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <vector>

namespace {

using Frames = std::vector<std::int16_t>; // interleaved stereo
constexpr int Chunk = sound::TuneStore::ChunkFrames;

// The signals that stress the coding: nothing at all, the channels at opposite full scale
// swapping at every frame (the largest steps, and a side channel that wraps), noise over the
// whole range, and a tone.
Frames signal(int kind, int frames)
{
    Frames s(std::size_t(2 * frames));
    std::mt19937 random(7);
    for (int i = 0; i < frames; ++i) {
        std::int16_t left = 0, right = 0;
        if (kind == 1) {
            left = i % 2 ? std::int16_t(32767) : std::int16_t(-32768);
            right = i % 2 ? std::int16_t(-32768) : std::int16_t(32767);
        } else if (kind == 2) {
            left = std::int16_t(random());
            right = std::int16_t(random());
        } else if (kind == 3) {
            left = std::int16_t(std::lround(20000 * std::sin(2 * std::numbers::pi * 1000 * i / 44100.0)));
            right = std::int16_t(-left / 2);
        }
        s[std::size_t(2 * i)] = left;
        s[std::size_t(2 * i + 1)] = right;
    }
    return s;
}

// Appended in uneven pieces, so that chunks end inside them.
void fill(sound::TuneStore& store, const Frames& s)
{
    const int frames = int(s.size() / 2), pieces[] = {1, 700, 4093, 9000};
    for (int at = 0, k = 0; at < frames; ++k) {
        const int n = std::min(pieces[k % 4], frames - at);
        ASSERT_TRUE(store.append(&s[std::size_t(2 * at)], n)) << "at frame " << at;
        at += n;
    }
}

Frames readAll(sound::TuneStore& store, int pieceFrames)
{
    Frames got, piece(std::size_t(2 * pieceFrames));
    while (const int n = store.read(piece.data(), pieceFrames))
        got.insert(got.end(), piece.begin(), piece.begin() + 2 * n);
    return got;
}

TEST(TuneStore, GivesBackEveryFrameExactly)
{
    for (const int kind : {0, 1, 2, 3})
        for (const int frames : {0, 1, Chunk - 1, Chunk, Chunk + 1, 3 * Chunk + 5}) {
            SCOPED_TRACE(testing::Message() << "signal " << kind << ", " << frames << " frames");
            const Frames s = signal(kind, frames);
            sound::TuneStore store(64u << 20);
            fill(store, s);
            ASSERT_TRUE(store.finish());
            EXPECT_EQ(readAll(store, 1000), s);
            // Another play, read in other pieces.
            ASSERT_TRUE(store.seek(0));
            EXPECT_EQ(readAll(store, Chunk + 3), s);
            // And as frames, from wherever the last play was.
            ASSERT_TRUE(store.expand());
            EXPECT_EQ(store.bytes(), s.size() * 2);
            EXPECT_EQ(readAll(store, 1000), Frames{});
            ASSERT_TRUE(store.seek(frames / 2));
            EXPECT_EQ(readAll(store, 999), Frames(s.begin() + frames / 2 * 2, s.end()));
            ASSERT_TRUE(store.seek(0));
            EXPECT_EQ(readAll(store, Chunk), s);
            EXPECT_FALSE(store.expand()) << "expanded once only";
        }
}

TEST(TuneStore, ReadsOnFromAnyFrame)
{
    const int frames = 3 * Chunk + 5;
    const Frames s = signal(3, frames);
    sound::TuneStore store(64u << 20);
    fill(store, s);
    ASSERT_TRUE(store.finish());
    for (const int at : {0, 1, Chunk - 1, Chunk, Chunk + 1, 2 * Chunk + 17, frames - 1, frames}) {
        SCOPED_TRACE(at);
        ASSERT_TRUE(store.seek(at));
        EXPECT_EQ(readAll(store, 777), Frames(s.begin() + 2 * at, s.end()));
    }
    EXPECT_FALSE(store.seek(frames + 1));
    EXPECT_FALSE(store.seek(-1));
}

TEST(TuneStore, CompressesWhatItCan)
{
    // A minute of silence is next to nothing; noise over the whole range cannot be made smaller.
    sound::TuneStore quiet(64u << 20), noise(64u << 20);
    fill(quiet, signal(0, 60 * 44100));
    fill(noise, signal(2, 10 * 44100));
    ASSERT_TRUE(quiet.finish());
    ASSERT_TRUE(noise.finish());
    EXPECT_LT(quiet.bytes(), 64u << 10);
    EXPECT_GT(noise.bytes(), 10u * 44100 * 4 * 9 / 10);
}

TEST(TuneStore, RefusesATunePastItsBound)
{
    const Frames s = signal(2, 4 * Chunk);
    sound::TuneStore store(2 * Chunk * 4); // room for half of it, were noise compressible
    bool taken = true;
    for (int at = 0; at < 4 * Chunk && taken; at += 1000)
        taken = store.append(&s[std::size_t(2 * at)], std::min(1000, 4 * Chunk - at));
    EXPECT_FALSE(taken);
    EXPECT_LE(store.bytes(), std::size_t(2 * Chunk * 4));
    EXPECT_FALSE(store.append(s.data(), 1)) << "once refused, always refused";
    EXPECT_FALSE(store.finish());
    EXPECT_FALSE(store.seek(0));
    Frames to(2);
    EXPECT_EQ(store.read(to.data(), 1), 0);
}

// Worked by hand: a store of 4 MiB, a tune judged from its 10th second on, dropped once its
// rate so far would take it past 6 MiB.
TEST(TuneStore, JudgesEarlyWhetherATuneWillFit)
{
    constexpr std::size_t MiB = 1u << 20, Cap = 4 * MiB;
    constexpr std::int64_t S = 44100;
    const struct {
        double mib;
        std::int64_t soFar, frames;
        bool fits;
    } rows[] = {
        {3.0, 5 * S, 600 * S, true},    // too little of it to judge
        {4.1, 5 * S, 600 * S, false},   // past the cap already
        {1.0, 10 * S, 41 * S, true},    // 4.1 MiB expected
        {1.0, 10 * S, 59 * S, true},    // 5.9 MiB expected
        {1.0, 10 * S, 61 * S, false},   // 6.1 MiB expected
        {0.8, 14 * S, 600 * S, false},  // 34 MiB expected
        {3.9, 170 * S, 170 * S, true},  // whole, within the cap
        {0.01, 100 * S, 600 * S, true}, // mostly silence
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.mib << " MiB for " << row.soFar / S << " s of " << row.frames / S);
        EXPECT_EQ(sound::TuneStore::mayFit(std::size_t(row.mib * MiB), row.soFar, row.frames, Cap), row.fits);
    }
}

TEST(TuneStore, KeepsItsOrderOfCalls)
{
    const Frames s = signal(3, 100);
    sound::TuneStore store(1u << 20);
    Frames to(200);
    ASSERT_TRUE(store.append(s.data(), 100));
    EXPECT_FALSE(store.seek(0)) << "no reading while writing";
    EXPECT_EQ(store.read(to.data(), 100), 0);
    EXPECT_FALSE(store.expand()) << "nothing to expand while writing";
    ASSERT_TRUE(store.finish());
    EXPECT_FALSE(store.finish());
    EXPECT_FALSE(store.append(s.data(), 100)) << "no writing after the end";
    EXPECT_EQ(store.read(to.data(), 100), 100);
    EXPECT_EQ(to, s);
}

} // namespace
