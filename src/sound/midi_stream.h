// MIDI music through FluidSynth, as 16-bit stereo frames at the mixer's rate, rendered ahead
// of the play by a thread of its own; the audio thread only copies what is rendered.
#pragma once

#include "sound/format.h"
#include "sound/midi_reader.h"
#include "sound/synthesizer.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sound {

// A tune rendered ahead by a thread of its own into a bounded buffer of 16-bit stereo frames,
// which the audio thread reads without waiting. A tune that fits the buffer is rendered once
// and stays whole for the next play. A longer one is rendered at once, not waiting for the
// buffer, into a store that keeps it losslessly compressed in memory up to a bound
// (TuneStore): once it is whole there, the synthesizer is freed, and what the buffer lacks is
// decoded from the store ahead of the play, at every play. A tune past that bound is rendered
// as it plays, again at every play. After the
// last event the notes are released and the tune goes on until its sound falls below -60 dB,
// at most TailMs: the end of that tail is learned as it is rendered.
//
// The tune plays at one gain from its own peak: as loud as FluidSynth at a gain of 1.2 where
// that peak stays below the mix's limiter, else lowered in steps of StepDb until it does, so
// the music never drives the limiter. A louder passage met while rendering lowers the gain of
// the frames rendered before it too, as they are read: the gain only ever falls, once for each
// louder passage of the first play, and a tune that is not whole keeps it for its next plays.
class MidiStream {
public:
    static constexpr std::int64_t TailMs = MidiTailMs;
    // FluidSynth's own gain is its default, 0.2: six times that is the loudest the tune plays.
    static constexpr float Loudest = 6, StepDb = 0.25f;
    static constexpr int Steps = 256; // down to 64 dB below Loudest
    // Called on the rendering thread with the description of a synthesizer that could not be
    // had; the tune is silence then.
    using Failed = std::function<void(const std::string& message)>;

    // Starts rendering `midi`, `midiFrames` long to its last event, as soon as the synthesizer
    // is there, into a buffer of at most `capacity` frames, keeping it compressed in at most
    // `storeBytes` (none: rendered at every play). Throws game::GameError when the memory or
    // the thread cannot be had.
    MidiStream(PendingSynth synth, std::vector<std::uint8_t> midi, std::int64_t midiFrames, std::int64_t capacity,
               Failed failed = {}, std::size_t storeBytes = 0);
    ~MidiStream(); // stops the rendering first
    MidiStream(const MidiStream&) = delete;
    MidiStream& operator=(const MidiStream&) = delete;

    // The tune's frames with its tail; until the rendering has reached its end, the most it can be.
    std::int64_t frames() const { return frames_.load(); }
    bool whole() const { return capacity_ >= bound_; }
    // Writes the frames from `at` on, at most `n`, into `to`; gives how many it wrote, fewer than
    // asked only while the rendering has not got that far. Never waits.
    int read(std::int64_t at, std::int16_t* to, int n);
    // Before a play from the beginning, while the audio thread does not read: a tune that is
    // not whole is rendered again from its beginning.
    void rewind();
    // Until the rendering rests: the tune rendered to its end, or the buffer full.
    void waitUntilRendered();
    // The same for at most `limit`; gives whether it rests.
    bool waitUntilRendered(std::chrono::milliseconds limit);
    std::int64_t rendered() const { return written_.load(); }
    // Whether the tune is kept compressed, its synthesizer freed, and decoded at each play.
    bool stored() const;

private:
    struct Render;
    void render(PendingSynth pending, std::vector<std::uint8_t> midi, Failed failed);
    unsigned currentPass();
    // One pass over the tune; false when the synthesizer's player cannot start.
    bool renderPass(Render& r, unsigned pass);
    // After a pass rendered to its end: a tune the store holds whole needs no synthesizer.
    // Gives whether it is stored now.
    bool keepStored(Render& r);
    // The pass decoded from the store, from the first frame the ring lacks; false when it
    // cannot be decoded.
    bool decodePass(Render& r, unsigned pass);
    // A rendered block to the store and the ring; false when the pass stops.
    bool handBlock(Render& r, unsigned pass, std::int64_t from, int n);
    // One block of the pass at `at`, `end` learnt as the tail is; false when a rewind or the
    // end has made the pass useless.
    bool renderBlock(Render& r, unsigned pass, std::int64_t& at, std::int64_t& end);
    enum class Handed { Taken, Full, Useless, Stopped };
    Handed publish(const std::int16_t* frames, int n, unsigned pass, int step, std::int64_t at, bool wait);
    // After a pass: whether another is wanted, waiting for a rewind if the tune is not whole.
    // Decided under the lock: a rewind just after the last frame was read asks for it too.
    bool nextPass(unsigned pass);
    // Wakes the rendering thread's wait for room; takes no lock.
    void ring();
    // Tells the waiters the rendering rests for good.
    void rest();
    // Frames of `to` rendered at a louder step than the tune's now are brought down to it.
    void lower(std::int64_t at, std::int16_t* to, int n);

    const std::int64_t midiFrames_, bound_, capacity_;
    const std::size_t storeBytes_;
    std::unique_ptr<std::int16_t[]> samples_; // a ring of `capacity_` frames, touched as rendered
    std::atomic<std::int64_t> frames_;
    std::atomic<std::int64_t> written_{0};  // frames of this play that may be read
    std::atomic<std::int64_t> consumed_{0}; // frames of this play the audio thread has read
    std::atomic<bool> silent_{false};       // no synthesizer: the tune plays as silence
    std::atomic<int> step_{0};              // the gain the frames are read at
    // The first frame of this pass rendered at each step or a lower gain; past the end if none.
    std::array<std::atomic<std::int64_t>, Steps> storedFrom_;
    std::array<std::int64_t, Steps> passFrom_{}; // the same for the last pass rendered
    bool stored_ = false;                        // the passes after it decode the store
    std::atomic<bool> hungry_{false};            // the rendering thread waits for room
    std::atomic<std::uint32_t> drained_{0};      // rung when it may look again
    mutable std::mutex mutex_;                   // the rendering thread against rewind and the waiters
    std::condition_variable changed_;
    unsigned pass_ = 0; // a rewind starts another
    bool stop_ = false, resting_ = false;
    std::thread thread_;
};

} // namespace sound
